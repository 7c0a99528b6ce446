#pragma once
// One PCI function: its configuration space with real register behaviour
// (read-only identity, writable bits per register, BAR sizing by writing all
// ones and reading the size mask back, the expansion-ROM BAR, a capability
// list) and the decode of its BARs. Device models derive from it and serve
// their BAR regions through BarRead/BarWrite and RomRead.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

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

class PciFunction;
class RegisterFile;

// A block of configuration registers with behaviour beyond their write masks
// (a capability's state): the function tells it of every write that touches
// its bytes, after the masks and the write-one-to-clear bits took effect.
class ConfigBlock {
 public:
  virtual ~ConfigBlock() = default;
  virtual void Written(PciFunction& function, uint16_t reg, uint32_t value, int width) = 0;
};

// What a bus has worked out from configuration spaces and must work out
// again when one of them changes: the routing of configuration cycles (bridge
// bus numbers) and the decode of memory and I/O cycles (command registers,
// BARs, bridge windows). changes counts every change of the decode, so that
// decodes cached further up (the machine's) can tell they are out of date.
struct DecodeWatch {
  bool routing_stale = true;
  bool decode_stale = true;
  uint64_t changes = 0;
};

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
  // Appends a block to the capability list, after the last one or at a
  // given offset past it (0: the next free offset).
  uint8_t AddCapability(uint8_t id, uint8_t length, uint8_t at = 0);
  uint16_t next_capability() const { return next_capability_; }
  // Offset of the first PCI Express capability block (0: none).
  uint8_t pcie_capability() const { return pcie_capability_; }
  void SetSubsystem(uint16_t vendor, uint16_t device);
  void SetMultiFunction(bool on);
  void SetRevision(uint8_t revision);

  // Raw access for models and tests, bypassing write masks.
  uint32_t Raw(uint16_t reg, int width) const;
  void SetRaw(uint16_t reg, uint32_t value, int width);
  void SetWritable(uint16_t reg, uint32_t mask, int width);
  // Status bits that a write of 1 clears and a write of 0 leaves alone.
  void SetWriteOneToClear(uint16_t reg, uint32_t mask, int width);
  void AttachBlock(uint16_t first, uint16_t length, std::unique_ptr<ConfigBlock> block);

  // The bus that decodes the function is told of every change that moves
  // its decode or routing.
  void Watch(DecodeWatch* watch) { watch_ = watch; }

  uint16_t vendor() const { return static_cast<uint16_t>(Raw(0x00, 2)); }
  uint16_t device() const { return static_cast<uint16_t>(Raw(0x02, 2)); }
  uint16_t command() const { return static_cast<uint16_t>(Raw(0x04, 2)); }
  bool IsBridge() const { return (Raw(0x0E, 1) & 0x7F) == 1; }

  // Decode: the address ranges the BARs (0-5, or kRomBar) claim in memory or
  // I/O space. Decoding needs the enable bits of the command register (and
  // of the ROM BAR) and a non-zero address.
  static constexpr int kRomBar = 6;
  struct Decoded {
    int bar;
    uint64_t base;
    uint64_t size;
  };
  std::vector<Decoded> MemoryRanges() const;
  std::vector<Decoded> IoRanges() const;
  uint64_t BarAddress(int index) const;
  const BarDefinition& bar(int index) const { return bars_[index]; }

  // The device behind the BARs. Unclaimed space reads all ones.
  virtual uint32_t BarRead(int bar, uint64_t offset, int width);
  virtual void BarWrite(int bar, uint64_t offset, uint32_t value, int width);
  // The register file that serves the start of a BAR (offsets below its
  // size) exactly as BarRead and BarWrite would, so that a decode may reach
  // it directly; null for BARs without one.
  virtual RegisterFile* BarRegisters(int bar);

 protected:
  uint16_t RomBarRegister() const { return IsBridge() ? 0x38 : 0x30; }
  // Tells the bus that what BarRegisters answers has changed.
  void BarTargetsChanged();
  int config_limit() const { return config_limit_; }

 private:
  void Changed(uint16_t reg, int width);

  std::array<uint8_t, kConfigSize> config_{};
  std::array<uint8_t, kConfigSize> writable_{};
  std::array<uint8_t, kConfigSize> write_one_to_clear_{};
  struct AttachedBlock {
    uint16_t first;
    uint16_t length;
    std::unique_ptr<ConfigBlock> block;
  };
  std::vector<AttachedBlock> blocks_;
  std::array<BarDefinition, kBarCount> bars_{};
  uint32_t rom_size_ = 0;
  int config_limit_ = 256;
  uint16_t next_capability_ = 0x40;
  uint8_t last_capability_ = 0;
  uint8_t pcie_capability_ = 0;
  DecodeWatch* watch_ = nullptr;
};

}  // namespace sim
