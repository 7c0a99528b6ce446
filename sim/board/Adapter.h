#pragma once
// A graphics adapter of the maker as its PCI function: identity and BARs from
// the machine file, a register aperture serving the chip's 128 KB register
// file (the strap register and the chip family's own registers among them), the ROM aperture behind the
// expansion-ROM BAR showing the bytes of its ROM part, and, on the boot
// adapter, the copy of its video BIOS at 0xC0000 and the VGA port 0x3B4.

#include <cstdint>
#include <memory>
#include <string>

#include "sim/board/Chip.h"
#include "sim/board/DeviceKinds.h"
#include "sim/pci/PciFunction.h"
#include "sim/regs/RegisterFile.h"
#include "sim/regs/RegisterTable.h"
#include "sim/board/RomPart.h"

namespace sim {

class Adapter : public PciFunction {
 public:
  static constexpr uint32_t kStrapRegister = 0xE4;
  static constexpr uint16_t kCrtcIndexPort = 0x3B4;
  static constexpr uint32_t kLegacyVideoBios = 0xC0000;
  static constexpr uint32_t kLegacyVideoBiosSize = 0x20000;
  static constexpr int kNoRegisterBar = -1;

  Adapter(uint16_t vendor, uint16_t device, uint32_t class_code);

  RegisterFile& registers() { return registers_; }
  // The BAR whose decode serves the register file.
  void SetRegisterBar(int index) {
    register_bar_ = index;
    BarTargetsChanged();
  }
  int register_bar() const { return register_bar_; }
  // The board's strap pins, read in the strap register; writes leave them.
  void SetStraps(uint32_t value) { board_.SetValue(kStrapRegister, value); }

  // The chip family's model; it claims its registers in the register file.
  void SetChip(std::unique_ptr<Chip> chip);
  Chip* chip() const { return chip_.get(); }

  // Puts the part behind the ROM aperture and lets it claim its registers;
  // image_path is the image file its contents came from (empty: none; the
  // machine file then gives it one when a run changes them).
  void SetRomPart(std::unique_ptr<RomPart> part, std::string image_path);
  RomPart* rom_part() const { return rom_part_.get(); }
  const std::string& image_path() const { return image_path_; }

  // The adapter the system BIOS booted from: its option ROM is copied to
  // 0xC0000 as the power-on self test does, and it answers port 0x3B4.
  void BecomeBootAdapter(PortBus& ports, std::vector<uint8_t>& conventional);
  uint64_t port_3b4_reads() const { return port_3b4_reads_; }

  // After a retrain of the chip's link has ended, the PCI Express
  // capability's Link Status width follows the lanes the link runs at,
  // capped at Link Capabilities' maximum width.
  uint32_t ConfigRead(uint16_t reg, int width) override;
  uint32_t BarRead(int bar, uint64_t offset, int width) override;
  void BarWrite(int bar, uint64_t offset, uint32_t value, int width) override;
  // None while the link is down: reads then give all ones.
  RegisterFile* BarRegisters(int bar) override {
    return bar == register_bar_ && !link_down_ ? &registers_ : nullptr;
  }

 private:
  // The BARs other than the register file's first 128 KB: the rest of the
  // register aperture, and the ROM aperture.
  [[gnu::noinline]] uint32_t OtherBarRead(int bar, uint64_t offset, int width);
  [[gnu::noinline]] void OtherBarWrite(int bar, uint64_t offset, uint32_t value, int width);
  void FollowLink();

  static constexpr RegisterRow kBoardRows[] = {
      {.offset = kStrapRegister, .name = "STRAPS", .read_only = ~0u},
  };

  RegisterFile registers_;
  RegisterBlock board_{kBoardRows};
  int register_bar_ = kNoRegisterBar;
  std::unique_ptr<Chip> chip_;
  std::unique_ptr<RomPart> rom_part_;
  std::string image_path_;
  uint8_t crtc_index_ = 0;
  uint64_t port_3b4_reads_ = 0;
  uint32_t followed_retrains_ = 0;
  uint32_t followed_speed_ = 0;
  bool link_down_ = false;  // a retrain took the link down; the decode goes through BarRead
};

// Builds an adapter from its machine-file record (kind "adapter").
std::unique_ptr<PciFunction> MakeAdapter(const DeviceConfig& config, DeviceContext& context);

}  // namespace sim
