/*
 * Builds a display adapter PCI function from a machine-file entry. It applies common fields, the
 * register BAR, straps, preset register values, the chip and the ROM part. The register BAR is
 * served from the register file and the ROM BAR byte by byte from the ROM part. As boot adapter it
 * maps a CRTC index port and copies an option ROM into the legacy video BIOS area. Save writes
 * back a changed status and changed contents.
 */
#include "sim/chips/Adapter.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "sim/machine/BuiltImage.h"
#include "sim/chips/ChipKinds.h"
#include "sim/machine/MachineFile.h"
#include "sim/rom/RomPartKinds.h"
#include "sim/core/SimMachine.h"

namespace sim {
namespace {

constexpr uint16_t kMakerVendorId = 0x1F3C;
constexpr uint32_t kDisplayControllerClass = 0x030000;
constexpr uint16_t kOptionRomSignature = 0xAA55;
constexpr uint32_t kOptionRomBlock = 512;

bool IsMemoryBar(const BarDefinition& bar) { return bar.kind == BarKind::Memory32 || bar.kind == BarKind::Memory64; }

// Picks the first non-prefetchable memory BAR, or kNoRegisterBar when there is none.
int DefaultRegisterBar(const Adapter& adapter) {
  for (int i = 0; i < PciFunction::kBarCount; ++i) {
    if (IsMemoryBar(adapter.bar(i)) && !adapter.bar(i).prefetchable) return i;
  }
  return Adapter::kNoRegisterBar;
}

std::vector<uint8_t> ReadImage(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw MachineFileError("ROM image " + path.string() + " cannot be read");
  // Reads the whole file as raw bytes; an empty file gives an empty image.
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void ApplyRegisters(Adapter& adapter, const nlohmann::json& entry) {
  if (!entry.contains("registers")) return;
  const auto& registers = entry.at("registers");
  if (!registers.is_object()) throw MachineFileError("registers must be an object of offset: value");
  for (const auto& [key, value] : registers.items()) {
    // JSON object keys are strings, so each offset is parsed from its key.
    const uint64_t offset = NumberValue(key, "register offset " + key);
    // Stopping at kSize - 4 keeps a whole dword inside the file.
    if (offset > RegisterFile::kSize - 4) throw MachineFileError("register offset " + key + " is past the register file");
    adapter.registers().Store(static_cast<uint32_t>(offset), static_cast<uint32_t>(NumberValue(value, key)));
  }
}

// Where the contents of a built image go once a run has changed them:
// "rom_01_00_0.bin" for the adapter at 01:00.0.
std::string BuiltImageFile(const nlohmann::json& entry) {
  // For example, "01:00.0" becomes "rom_01_00_0.bin"; an entry with no address gives "rom_.bin".
  std::string name = entry.value("address", "");
  std::replace_if(name.begin(), name.end(), [](char c) { return c == ':' || c == '.'; }, '_');
  return "rom_" + name + ".bin";
}

void ApplyRomPart(Adapter& adapter, const nlohmann::json& entry, DeviceContext& context) {
  if (!entry.contains("rom_part")) return;
  const auto& part = entry.at("rom_part");
  // Kind defaults to "plain".
  const std::string kind = part.value("kind", "plain");
  const auto factory = RomPartKinds().find(kind);
  if (factory == RomPartKinds().end()) throw MachineFileError("unknown ROM part kind \"" + kind + "\"");
  // With neither image nor built_image, both stay empty, so Save never writes contents for this
  // part.
  std::string path;
  std::vector<uint8_t> image;
  if (part.contains("image")) {
    path = (std::filesystem::path(context.directory) / part.at("image").get<std::string>()).string();
    image = ReadImage(path);
  } else if (part.contains("built_image")) {
    // The path is where Save writes once the built contents change, not where they came from.
    path = (std::filesystem::path(context.directory) / BuiltImageFile(entry)).string();
    image = BuildRomImage(part.at("built_image"));
  }
  adapter.SetRomPart(factory->second(part, std::move(image), context.machine), path);
}

}  // namespace

Adapter::Adapter(uint16_t vendor, uint16_t device, uint32_t class_code) : PciFunction(vendor, device, class_code, 0) {
  // The board's registers are claimed first; the chip and the ROM part attach when they are set.
  board_.Attach(registers_);
}

void Adapter::SetChip(std::unique_ptr<Chip> chip) {
  chip_ = std::move(chip);
  if (chip_) chip_->Attach(registers_);
}

void Adapter::SetRomPart(std::unique_ptr<RomPart> part, std::string image_path) {
  rom_part_ = std::move(part);
  image_path_ = std::move(image_path);
  // A null part leaves nothing attached and the ROM BAR falls back to PciFunction.
  if (rom_part_) rom_part_->Attach(registers_);
}

void Adapter::BecomeBootAdapter(SimMachine& machine) {
  machine.ports().Map(kCrtcIndexPort, 1,
                      {[this](uint64_t, int width) {
                         ++port_3b4_reads_;
                         // The low byte returns the last index written and the rest read as ones:
                         // after writing 0x0E, a 2-byte read gives 0xFF0E.
                         return (Ones(width) & ~0xFFu) | crtc_index_;
                       },
                       [this](uint64_t, uint32_t value, int) { crtc_index_ = static_cast<uint8_t>(value); }});
  // The port is mapped even when no option ROM is copied.
  if (!rom_part_ || rom_part_->ReadWord(0) != kOptionRomSignature) return;
  // Byte 2 counts 512-byte blocks, e.g. 0x40 gives 32768, capped at kLegacyVideoBiosSize.
  const uint32_t size = std::min(rom_part_->ReadByte(2) * kOptionRomBlock, kLegacyVideoBiosSize);
  std::vector<uint8_t>& memory = machine.conventional();
  for (uint32_t i = 0; i < size; ++i) memory[kLegacyVideoBios + i] = rom_part_->ReadByte(i);
}

uint32_t Adapter::BarRead(int bar, uint64_t offset, int width) {
  if (bar == register_bar_) {
    // Offsets past the register file read all ones.
    return offset < RegisterFile::kSize ? registers_.Read(static_cast<uint32_t>(offset), width) : Ones(width);
  }
  if (bar == kRomBar && rom_part_) {
    uint32_t value = 0;
    // Bytes are assembled little-endian, one ReadByte per byte of the access.
    for (int i = 0; i < width; ++i) value |= uint32_t{rom_part_->ReadByte(static_cast<uint32_t>(offset + i))} << (8 * i);
    return value;
  }
  // Other BARs, and the ROM BAR when there is no part, go to PciFunction.
  return PciFunction::BarRead(bar, offset, width);
}

void Adapter::BarWrite(int bar, uint64_t offset, uint32_t value, int width) {
  if (bar == register_bar_) {
    if (offset < RegisterFile::kSize) registers_.Write(static_cast<uint32_t>(offset), value, width);
    return;
  }
  if (bar == kRomBar && rom_part_) {
    for (int i = 0; i < width; ++i) rom_part_->WriteByte(static_cast<uint32_t>(offset + i), static_cast<uint8_t>(value >> (8 * i)));
    return;
  }
  PciFunction::BarWrite(bar, offset, value, width);
}

void Adapter::Save(nlohmann::json& node) const {
  if (!rom_part_) return;
  // The status is written only when it differs from the file's value, taken as 0 when absent.
  if (const auto status = rom_part_->StatusRegister(); status && *status != NumberOr(node["rom_part"], "status", 0)) {
    node["rom_part"]["status"] = Hex(*status);
  }
  // Contents are written only when changed and when there is a path.
  if (!rom_part_->Changed() || image_path_.empty()) return;
  auto& part = node["rom_part"];
  if (part.contains("built_image")) {
    // From now on the part holds what the runs left in it.
    part.erase("built_image");
    // Only the file name is stored; the path was built from the machine file's directory, so it
    // names the same file.
    part["image"] = std::filesystem::path(image_path_).filename().string();
  }
  const std::vector<uint8_t> contents = rom_part_->Contents();
  std::ofstream out(image_path_, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(contents.data()), static_cast<std::streamsize>(contents.size()));
  // Checked after writing, so a failed open and a failed write both throw.
  if (!out) throw MachineFileError("ROM image " + image_path_ + " cannot be written");
}

std::unique_ptr<PciFunction> MakeAdapter(const nlohmann::json& entry, DeviceContext& context) {
  // Vendor and class fall back to the constants; device has no default.
  auto adapter = std::make_unique<Adapter>(static_cast<uint16_t>(NumberOr(entry, "vendor", kMakerVendorId)),
                                           static_cast<uint16_t>(Number(entry, "device")),
                                           static_cast<uint32_t>(NumberOr(entry, "class", kDisplayControllerClass)));
  ApplyCommonFields(*adapter, entry);
  if (entry.contains("register_bar")) {
    const uint64_t index = Number(entry, "register_bar");
    // An explicit register_bar must name an existing memory BAR.
    if (index >= PciFunction::kBarCount || !IsMemoryBar(adapter->bar(static_cast<int>(index)))) {
      throw MachineFileError("register_bar " + std::to_string(index) + " is not a memory BAR");
    }
    adapter->SetRegisterBar(static_cast<int>(index));
  } else {
    adapter->SetRegisterBar(DefaultRegisterBar(*adapter));
  }
  adapter->SetStraps(static_cast<uint32_t>(NumberOr(entry, "straps", 0)));
  ApplyRegisters(*adapter, entry);
  // The ROM part is set before the boot step so that BecomeBootAdapter can copy its option ROM.
  adapter->SetChip(MakeChip(entry, adapter->device()));
  ApplyRomPart(*adapter, entry, context);
  if (entry.value("boot", false)) adapter->BecomeBootAdapter(context.machine);
  return adapter;
}

}  // namespace sim
