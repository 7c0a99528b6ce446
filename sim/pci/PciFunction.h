#pragma once
// One PCI function: its configuration space with real register behaviour
// (read-only identity, writable bits per register, BAR sizing by writing all
// ones and reading the size mask back, the expansion-ROM BAR, a capability
// list) and the decode of its BARs. Device models derive from it and serve
// their BAR regions through BarRead/BarWrite and RomRead.

#include <array>
#include <cstdint>
#include <optional>

namespace sim {

enum class BarKind { None, Io, Memory32, Memory64 };

struct BarDefinition {
  BarKind kind = BarKind::None;
  uint64_t size = 0;  // a power of two; at least 16 for memory, 4 for I/O
  bool prefetchable = false;
  uint64_t address = 0;  // as the BIOS left it
};

// Capability IDs the sim models.
enum CapabilityId : uint8_t { kCapPowerManagement = 0x01, kCapAgp = 0x02, kCapPciExpress = 0x10 };

class PciFunction {
 public:
  static constexpr int kConfigSize = 4096;
  static constexpr int kBarCount = 6;

  PciFunction(uint16_t vendor, uint16_t device, uint32_t class_code, uint8_t header_type);
  virtual ~PciFunction() = default;
  PciFunction(const PciFunction&) = delete;
  PciFunction& operator=(const PciFunction&) = delete;

  // Configuration space as the bus sees it. Registers past the function's
  // space (256 bytes for conventional PCI, 4 KB with a PCI Express
  // capability) read all ones.
  virtual uint32_t ConfigRead(uint16_t reg, int width);
  virtual void ConfigWrite(uint16_t reg, uint32_t value, int width);

  // Building the function.
  void DefineBar(int index, const BarDefinition& bar);
  void DefineRom(uint32_t size, uint32_t address);
  uint8_t AddCapability(uint8_t id, uint8_t length);
  void SetSubsystem(uint16_t vendor, uint16_t device);
  void SetMultiFunction(bool on);
  void SetRevision(uint8_t revision);

  // Raw access for models and tests, bypassing write masks.
  uint32_t Raw(uint16_t reg, int width) const;
  void SetRaw(uint16_t reg, uint32_t value, int width);
  void SetWritable(uint16_t reg, uint32_t mask, int width);

  // Changes with every write to the configuration space, so that the bus can
  // tell when its decode must be worked out again.
  uint64_t version() const { return version_; }

  uint16_t vendor() const { return static_cast<uint16_t>(Raw(0x00, 2)); }
  uint16_t device() const { return static_cast<uint16_t>(Raw(0x02, 2)); }
  uint16_t command() const { return static_cast<uint16_t>(Raw(0x04, 2)); }
  bool IsBridge() const { return (Raw(0x0E, 1) & 0x7F) == 1; }

  // Decode: which BAR (0-5, or kRomBar) claims a memory address or I/O port,
  // and the offset into it. Decoding needs the enable bits of the command
  // register (and of the ROM BAR) and a non-zero address.
  static constexpr int kRomBar = 6;
  std::optional<std::pair<int, uint64_t>> DecodeMemory(uint64_t address) const;
  std::optional<std::pair<int, uint64_t>> DecodeIo(uint16_t port) const;
  uint64_t BarAddress(int index) const;
  const BarDefinition& bar(int index) const { return bars_[index]; }

  // The device behind the BARs. Unclaimed space reads all ones.
  virtual uint32_t BarRead(int bar, uint64_t offset, int width);
  virtual void BarWrite(int bar, uint64_t offset, uint32_t value, int width);

 protected:
  uint16_t RomBarRegister() const { return IsBridge() ? 0x38 : 0x30; }
  int config_limit() const { return config_limit_; }

 private:
  std::array<uint8_t, kConfigSize> config_{};
  std::array<uint8_t, kConfigSize> writable_{};
  std::array<BarDefinition, kBarCount> bars_{};
  uint32_t rom_size_ = 0;
  int config_limit_ = 256;
  uint8_t next_capability_ = 0x40;
  uint8_t last_capability_ = 0;
  uint64_t version_ = 0;
};

}  // namespace sim
