/*
 * Models a display adapter as a PCI function whose register BAR maps a register file that the
 * board, the optional chip and the optional ROM part all attach to. MakeAdapter builds it from a
 * device config in a fixed order: common fields, register BAR, straps, preset registers, chip, ROM
 * part and then the boot role. The ROM part takes the chip's pads, and boot shadowing reads the
 * ROM part. After the chip reports its link down, BAR reads return all ones until the chip answers
 * again. Config reads first copy the chip's trained speed and width into the PCIe link status.
 */
#include "sim/board/Adapter.h"

#include <algorithm>

#include "sim/images/BuiltImage.h"
#include "sim/board/ChipKinds.h"
#include "sim/images/RomImage.h"
#include "sim/board/RomPartKinds.h"
#include "sim/bus/PortBus.h"

namespace sim {
namespace {

constexpr uint16_t kMakerVendorId = 0x1F3C;
constexpr uint32_t kDisplayControllerClass = 0x030000;
constexpr uint16_t kOptionRomSignature = 0xAA55;
constexpr uint32_t kOptionRomBlock = 512;

bool IsMemoryBar(const BarDefinition& bar) { return bar.kind == BarKind::Memory32 || bar.kind == BarKind::Memory64; }

// The first memory BAR that is not prefetchable holds the registers; when there is none,
// kNoRegisterBar is returned.
int DefaultRegisterBar(const Adapter& adapter) {
  for (int i = 0; i < PciFunction::kBarCount; ++i) {
    if (IsMemoryBar(adapter.bar(i)) && !adapter.bar(i).prefetchable) return i;
  }
  return Adapter::kNoRegisterBar;
}

void ApplyRegisters(Adapter& adapter, const AdapterConfig& config) {
  for (const auto& [offset, value] : config.registers) {
    // Offsets up to kSize minus 4 are accepted, so a four-byte store stays inside the file.
    if (offset > RegisterFile::kSize - 4) {
      throw MachineFileError("register offset " + Hex(offset) + " is past the register file");
    }
    adapter.registers().Store(offset, value);
  }
}

void ApplyRomPart(Adapter& adapter, const DeviceConfig& config, DeviceContext& context) {
  if (!config.adapter.rom_part) return;
  const RomPartConfig& part = *config.adapter.rom_part;
  std::string path;
  RomImage image;
  // A file image, read relative to the machine file's directory, wins over a built one. Only a
  // file image records a path, and with neither the part gets a default RomImage.
  if (!part.image.empty()) {
    image = RomImage(context.directory, part.image);
    path = image.path();
  } else if (part.built_image) {
    image = RomImage(BuildRomImage(*part.built_image));
  }
  adapter.SetRomPart(MakeRomPart(part, image, context.clock), path);
}

}  // namespace

Adapter::Adapter(uint16_t vendor, uint16_t device, uint32_t class_code) : PciFunction(vendor, device, class_code, 0) {
  board_.Attach(registers_);
}

void Adapter::SetChip(std::unique_ptr<Chip> chip) {
  chip_ = std::move(chip);
  if (!chip_) return;
  chip_->Attach(registers_);
  // The callback only raises the flag and reports that the BAR targets changed; BarRead clears the
  // flag.
  chip_->WatchLink([this] {
    link_down_ = true;
    BarTargetsChanged();
  });
}

void Adapter::SetRomPart(std::unique_ptr<RomPart> part, std::string image_path) {
  rom_part_ = std::move(part);
  image_path_ = std::move(image_path);
  if (!rom_part_) return;
  // The pads come from the chip, so the chip must be set before the ROM part.
  if (chip_ != nullptr && chip_->Pads() != nullptr) rom_part_->UseChipPads(*chip_->Pads());
  rom_part_->Attach(registers_);
}

void Adapter::BecomeBootAdapter(PortBus& ports, std::vector<uint8_t>& conventional) {
  ports.Map(kCrtcIndexPort, 1,
            {[this](uint64_t, int width) {
               ++port_3b4_reads_;
               // The upper bits read as ones and the low byte as the last index written;
               // port_3b4_reads_ counts the reads.
               return (Ones(width) & ~0xFFu) | crtc_index_;
             },
             [this](uint64_t, uint32_t value, int) { crtc_index_ = static_cast<uint8_t>(value); }});
  // Shadows only a ROM whose first two bytes, low byte first, form 0xAA55.
  if (!rom_part_ || (rom_part_->ShadowedByte(0) | rom_part_->ShadowedByte(1) << 8) != kOptionRomSignature) return;
  // Byte 2 counts 512-byte blocks, capped at kLegacyVideoBiosSize: a count of 64 copies 32768
  // bytes.
  const uint32_t size = std::min(rom_part_->ShadowedByte(2) * kOptionRomBlock, kLegacyVideoBiosSize);
  for (uint32_t i = 0; i < size; ++i) conventional[kLegacyVideoBios + i] = rom_part_->ShadowedByte(i);
}

uint32_t Adapter::ConfigRead(uint16_t reg, int width) {
  if (chip_ != nullptr) {
    // A chip that does not answer reads as all ones of the access width. Width 4 is handled apart
    // because shifting 1u by 32 is undefined.
    if (!chip_->AnswersConfigCycles()) return width == 4 ? ~0u : (1u << (8 * width)) - 1;
    // The link status is refreshed before every answered config read.
    FollowLink();
  }
  return PciFunction::ConfigRead(reg, width);
}

void Adapter::FollowLink() {
  constexpr uint16_t kLinkCapabilities = 0x0C;
  constexpr uint16_t kLinkStatus = 0x12;
  constexpr uint32_t kWidth = 0x3F0;
  constexpr uint32_t kSpeed = 0xF;
  const Chip::TrainedLink link = chip_->Trained();
  const uint8_t pcie = pcie_capability();
  // The followed speed updates on every change, even when there is no PCIe capability or the speed
  // is 0; in those cases nothing is written.
  if (link.speed != followed_speed_) {
    followed_speed_ = link.speed;
    if (pcie != 0 && link.speed != 0) {
      const uint32_t speed = std::min(link.speed, Raw(pcie + kLinkCapabilities, 4) & kSpeed);
      SetRaw(pcie + kLinkStatus, (Raw(pcie + kLinkStatus, 2) & ~kSpeed) | speed, 2);
    }
  }
  // The width is copied only when the retrain count has moved.
  if (link.retrains == followed_retrains_) return;
  followed_retrains_ = link.retrains;
  if (pcie == 0 || link.lanes == 0) return;
  // The maximum width sits in capability bits 4 to 9. A field of 0x100 gives 16 lanes, so a
  // trained width of 32 is written as 16 << 4.
  const uint32_t maximum = (Raw(pcie + kLinkCapabilities, 4) & kWidth) >> 4;
  const uint32_t lanes = std::min(link.lanes, maximum);
  SetRaw(pcie + kLinkStatus, (Raw(pcie + kLinkStatus, 2) & ~kWidth) | lanes << 4, 2);
}

uint32_t Adapter::BarRead(int bar, uint64_t offset, int width) {
  if (link_down_) {
    // While the link retrains the chip answers no read.
    if (!chip_->AnswersConfigCycles()) return Ones(width);
    link_down_ = false;
    BarTargetsChanged();
  }
  // Offsets at or past the register file fall through to OtherBarRead, which returns ones on the
  // register BAR.
  if (bar == register_bar_ && offset < RegisterFile::kSize) return registers_.Read(static_cast<uint32_t>(offset), width);
  return OtherBarRead(bar, offset, width);
}

void Adapter::BarWrite(int bar, uint64_t offset, uint32_t value, int width) {
  if (bar == register_bar_ && offset < RegisterFile::kSize) return registers_.Write(static_cast<uint32_t>(offset), value, width);
  OtherBarWrite(bar, offset, value, width);
}

uint32_t Adapter::OtherBarRead(int bar, uint64_t offset, int width) {
  if (bar == register_bar_) return Ones(width);
  if (bar == kRomBar && rom_part_) {
    uint32_t value = 0;
    // ROM bytes are assembled low byte first: 0x55 then 0xAA at width 2 read as 0xAA55.
    for (int i = 0; i < width; ++i) value |= uint32_t{rom_part_->ReadByte(static_cast<uint32_t>(offset + i))} << (8 * i);
    return value;
  }
  return PciFunction::BarRead(bar, offset, width);
}

void Adapter::OtherBarWrite(int bar, uint64_t offset, uint32_t value, int width) {
  // Writes past the register file on the register BAR are dropped.
  if (bar == register_bar_) return;
  if (bar == kRomBar && rom_part_) {
    for (int i = 0; i < width; ++i) rom_part_->WriteByte(static_cast<uint32_t>(offset + i), static_cast<uint8_t>(value >> (8 * i)));
    return;
  }
  PciFunction::BarWrite(bar, offset, value, width);
}

std::unique_ptr<PciFunction> MakeAdapter(const DeviceConfig& config, DeviceContext& context) {
  if (!config.device) throw MachineFileError("missing field \"device\"");
  // The vendor defaults to the maker's ID and the class to the display-controller class.
  auto adapter = std::make_unique<Adapter>(config.vendor.value_or(kMakerVendorId), *config.device,
                                           config.class_code.value_or(kDisplayControllerClass));
  ApplyCommonFields(*adapter, config);
  if (const auto& index = config.adapter.register_bar) {
    // The index must name a memory BAR, which is why ApplyCommonFields runs first to define the
    // BARs.
    if (*index >= PciFunction::kBarCount || !IsMemoryBar(adapter->bar(static_cast<int>(*index)))) {
      throw MachineFileError("register_bar " + std::to_string(*index) + " is not a memory BAR");
    }
    adapter->SetRegisterBar(static_cast<int>(*index));
  } else {
    adapter->SetRegisterBar(DefaultRegisterBar(*adapter));
  }
  adapter->SetStraps(config.adapter.straps);
  ApplyRegisters(*adapter, config.adapter);
  std::unique_ptr<Chip> chip = MakeChip(config.adapter, adapter->device(), context.clock);
  // The north bridge is connected before the chip is handed to the adapter.
  if (chip != nullptr && context.north_bridge != nullptr) chip->ConnectNorthBridge(*context.north_bridge);
  adapter->SetChip(std::move(chip));
  ApplyRomPart(*adapter, config, context);
  if (config.adapter.boot) adapter->BecomeBootAdapter(context.ports, context.conventional);
  return adapter;
}

}  // namespace sim
