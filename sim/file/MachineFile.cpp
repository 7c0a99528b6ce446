/*
 * Loads a machine-file document (from disk, or the built-in default when no path is given), reads
 * it into a MachineConfig and builds a SimMachine from it: machine-wide settings first, then each
 * PCI device through its kind's factory. While building, every PCI function that is an Adapter is
 * recorded with its index in the "pci" array, its configured ROM status and an address tag.
 * Document() and Write() use those records to carry the state the runs left behind (ROM status,
 * changed ROM contents, resets) back into a copy of the loaded document. Write() stages the image
 * files and the document in a MachineSave and commits them together. Reset() rebuilds from the
 * stored config.
 */
#include "sim/file/MachineFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>

#include <nlohmann/json.hpp>

#include "sim/board/Adapter.h"
#include "sim/file/AtomicFile.h"
#include "sim/file/ConfigReader.h"
#include "sim/pci/NorthBridge.h"
#include "sim/file/MachineSave.h"
#include "sim/images/RomImage.h"
#include "sim/board/DeviceKinds.h"

namespace sim {
namespace {

// Turns the dumped document text into the byte vector that MachineSave::SetMachine takes.
std::vector<uint8_t> Bytes(const std::string& text) { return {text.begin(), text.end()}; }

}  // namespace

// The document is copied so that Document() can always start from the text as loaded, whatever the
// run changes.
MachineFile::MachineFile(const nlohmann::json& document, std::string directory)
    : document_(std::make_unique<nlohmann::json>(document)), directory_(std::move(directory)),
      owned_(std::make_unique<SimMachine>()), machine_(owned_.get()) {
  // JSON type or access errors raised while reading or building reach callers as MachineFileError,
  // like the other load errors.
  try {
    // config_ is kept so that Reset() can build the same devices again without reading the
    // document a second time.
    config_ = ReadMachineConfig(*document_);
    Build(config_);
  } catch (const nlohmann::json::exception& error) {
    throw MachineFileError(error.what());
  }
}

// Build appends to adapters_, so clearing it first keeps exactly one record per adapter of the new
// build.
void MachineFile::Reset() {
  machine_->Reset();
  adapters_.clear();
  Build(config_);
}

MachineFile::~MachineFile() = default;

// After this owned_ is empty, but machine_ still points at the machine, so the caller must keep it
// alive for as long as this MachineFile is used.
std::unique_ptr<SimMachine> MachineFile::TakeMachine() { return std::move(owned_); }

// Only regular files no larger than kMaxFileSize are read. The descriptor is closed before any
// error is thrown, so no path leaks it.
nlohmann::json MachineFile::Read(const std::string& path) {
  // Not blocking: a FIFO is refused below instead of waiting for a writer.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) throw MachineFileError("cannot be opened");
  struct stat info {};
  std::string text;
  const bool regular = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
  // fits is false whenever regular is false, which is why the regular check below comes first and
  // gives the more exact message.
  const bool fits = regular && static_cast<uint64_t>(info.st_size) <= kMaxFileSize;
  if (fits) {
    text.resize(static_cast<size_t>(info.st_size));
    size_t used = 0;
    // used grows only after a positive read; a result of zero (end of file) or -1 (error) breaks
    // before it is added. If the file shrank since fstat, the resize below drops the unread tail.
    for (ssize_t got = 0; used < text.size(); used += static_cast<size_t>(got)) {
      got = ::pread(fd, text.data() + used, text.size() - used, static_cast<off_t>(used));
      if (got <= 0) break;
    }
    text.resize(used);
  }
  ::close(fd);
  if (!regular) throw MachineFileError("is not a regular file");
  // The limit is shown in whole megabytes; a limit of 4194304 bytes, shifted right by 20, reads as
  // "4 MB".
  if (!fits) throw MachineFileError("is larger than " + std::to_string(kMaxFileSize >> 20) + " MB");
  return ParseMachineText(text);
}

std::unique_ptr<MachineFile> MachineFile::Load(const std::string& path, std::string directory) {
  // An empty path selects the built-in default machine instead of reading a file.
  return std::make_unique<MachineFile>(path.empty() ? DefaultDocument() : Read(path), std::move(directory));
}

void MachineFile::Build(const MachineConfig& config) {
  SimMachine& machine = *machine_;
  // Optional settings are applied only when the document gave them, leaving the machine's own
  // values otherwise.
  if (config.start_time) machine.SetStartTime(*config.start_time);
  machine.SetPciBios(config.pci_bios);
  if (config.ecam_base) machine.SetEcamBase(*config.ecam_base);
  if (config.acpi) machine.InstallAcpi(*config.acpi);
  machine.dpmi().RefuseAll(config.dpmi.refuse_all);
  for (uint64_t address : config.dpmi.refuse) machine.dpmi().RefuseAddress(address);
  machine.console().QueueKeys(config.keys);
  BuildDevices(config.devices);
}

void MachineFile::BuildDevices(const std::vector<DeviceConfig>& devices) {
  // Every factory receives the same context, so all devices share the machine's clock, ports,
  // conventional memory and the directory used for relative files.
  DeviceContext context{machine_->clock(), machine_->ports(), machine_->conventional(), directory_};
  for (size_t i = 0; i < devices.size(); ++i) {
    const DeviceConfig& device = devices[i];
    try {
      // Two entries with the same bus and devfn are refused rather than letting the second replace
      // the first.
      if (machine_->pci().Find(device.bus, device.devfn)) throw MachineFileError("address used twice");
      PciFunction& function =
          machine_->pci().Add(device.bus, device.devfn, FindDeviceKind(device.kind)->make(device, context));
      // A north bridge also gets a hidden function at the next devfn: 00:00.0 (devfn 0x00) adds
      // 00:00.1 (devfn 0x01). At function 7 there is no next function in the same device, so none
      // is added.
      if (auto* bridge = dynamic_cast<NorthBridge*>(&function); bridge != nullptr && (device.devfn & 7) != 7) {
        machine_->pci().Add(device.bus, static_cast<uint8_t>(device.devfn + 1), bridge->MakeHiddenFunction());
      }
      if (auto* adapter = dynamic_cast<Adapter*>(&function)) {
        // The configured status is remembered so that Document() writes a status back only when a
        // run changed it; 0 is used when the entry has no rom_part.
        const uint8_t status = device.adapter.rom_part ? device.adapter.rom_part->status : 0;
        char address[16];
        // Gives bus, device and function; 02:01.0 has devfn 0x08 and becomes "02_01_0". The
        // longest form, "ff_1f_7", fits the buffer.
        std::snprintf(address, sizeof address, "%02x_%02x_%x", device.bus, device.devfn >> 3, device.devfn & 7);
        adapters_.push_back({i, adapter, status, address});
      }
    } catch (const std::exception& error) {
      // The index matches the entry's position in the document's "pci" array, so the message
      // points at the faulty entry.
      throw MachineFileError("pci[" + std::to_string(i) + "]: " + error.what());
    }
  }
}

void MachineFile::CheckSavable(const std::string& path) const {
  // Checks every file that a save may replace: the machine file and the image file of each adapter
  // with a ROM part, changed or not.
  if (const auto problem = ReplaceProblem(path)) throw MachineFileError("cannot be saved: " + *problem);
  for (const std::string& image : ImageFiles(path)) {
    if (const auto problem = ReplaceProblem(image)) throw MachineFileError("cannot be saved: " + *problem);
  }
}

// An adapter that already has its own image path keeps it; otherwise the name comes from the
// machine file, so "pc.json" with "02_01_0" gives "pc.json.rom_02_01_0.bin" inside directory_.
std::string MachineFile::ImageFile(const SavedAdapter& saved, const std::string& path) const {
  if (!saved.adapter->image_path().empty()) return saved.adapter->image_path();
  const std::string name = std::filesystem::path(path).filename().string() + ".rom_" + saved.address + ".bin";
  return ConfinedPath(directory_, name, "ROM image").string();
}

std::vector<std::string> MachineFile::ImageFiles(const std::string& path) const {
  std::vector<std::string> files;
  for (const SavedAdapter& saved : adapters_) {
    if (saved.adapter->rom_part() != nullptr) files.push_back(ImageFile(saved, path));
  }
  return files;
}

nlohmann::json MachineFile::Document(const std::string& path) const {
  nlohmann::json document = *document_;
  for (const SavedAdapter& saved : adapters_) {
    const RomPart* part = saved.adapter->rom_part();
    if (part == nullptr) continue;
    auto& entry = document["pci"][saved.entry]["rom_part"];
    // Only a status that now differs from the configured one is written, in hex, so an unchanged
    // file keeps its original text.
    if (const auto status = part->StatusRegister(); status && *status != saved.status) entry["status"] = Hex(*status);
    if (part->Changed() && saved.adapter->image_path().empty()) {
      // From now on the part holds what the runs left in it.
      entry.erase("built_image");
      // Only the file name is stored, so the saved document names its image relative to its own
      // directory.
      entry["image"] = std::filesystem::path(ImageFile(saved, path)).filename().string();
    }
  }
  // Resets are appended to any "resets" array the loaded document already held; without resets the
  // key is not added at all.
  if (!machine_->resets().empty()) {
    auto& resets = document["resets"];
    for (uint64_t at : machine_->resets()) resets.push_back(at);
  }
  return document;
}

void MachineFile::Write(const std::string& path) {
  const nlohmann::json document = Document(path);
  MachineSave save(path, directory_);
  for (const SavedAdapter& saved : adapters_) {
    const RomPart* part = saved.adapter->rom_part();
    // Only changed parts write an image, and the names come from ImageFile, the same as in
    // Document(), so the saved document names the files written with it.
    if (part != nullptr && part->Changed()) save.AddImage(ImageFile(saved, path), part->Contents());
  }
  // The document is staged last with a two-space indent and a final newline, and Commit writes
  // everything staged.
  save.SetMachine(Bytes(document.dump(2) + '\n'));
  save.Commit();
}

// The base platform: a host bridge, a bridge to bus 1 and an ISA bridge, with the ECAM base equal
// to the base in the MCFG table.
nlohmann::json MachineFile::PlatformDocument() {
  return nlohmann::json::parse(R"({
  "pci_bios": "present",
  "ecam_base": "0xE0000000",
  "acpi": { "rsdp": "good", "rsdt": "good", "mcfg": [ { "base": "0xE0000000" } ] },
  "pci": [
    { "kind": "host_bridge", "address": "00:00.0" },
    { "kind": "bridge", "address": "00:01.0", "secondary": 1, "subordinate": 1,
      "io_window": [ "0xE000", "0xEFFF" ],
      "memory_window": [ "0xFD000000", "0xFEBFFFFF" ],
      "prefetch_window": [ "0xC0000000", "0xCFFFFFFF" ],
      "capabilities": [ "pcie" ] },
    { "kind": "isa_bridge", "address": "00:1f.0" }
  ]
})");
}

// The adapters of the default machine, one per ROM path: a TX04 with its SPI
// flash on the TX10 engine behind the root port (the boot adapter), and
// behind a PCI bridge on bus 2 a TX02 with a SEPROM flash, a TX02 with a
// parallel flash, a Kento board with its I2C EEPROM and a Pontil board with
// the flash behind its bridge chip. The flash ROMs hold synthetic video BIOS
// images; the Kento board's EEPROM is blank.
nlohmann::json MachineFile::DefaultDocument() {
  nlohmann::json document = PlatformDocument();
  const nlohmann::json more = nlohmann::json::parse(R"([
    { "kind": "adapter", "address": "01:00.0", "device": "0x9402", "boot": true,
      "subsystem_vendor": "0x1F3C", "subsystem": "0x3010",
      "capabilities": [ "pm", "pcie" ],
      "bars": [ { "index": 0, "kind": "mem64", "size": "0x10000000", "prefetchable": true, "address": "0xC0000000" },
                { "index": 2, "kind": "mem32", "size": "0x20000", "address": "0xFD000000" },
                { "index": 4, "kind": "io", "size": "0x100", "address": "0xE000" } ],
      "rom": { "size": "0x20000" },
      "rom_part": { "kind": "tx10_spi", "part": "W25X10",
                    "built_image": { "layout": "qupa", "bios_size": "0xE000", "rom_size": "0x20000",
                                     "device": "0x9402", "subsystem": "0x3010",
                                     "part_number": "113-A9402-104", "product": "Qel TX04 9402 512MB PCIE",
                                     "version": "010.051.000.002", "config": "C94021.BIN",
                                     "date": "2007/11/08 09:41" } } },
    { "kind": "bridge", "address": "00:1e.0", "secondary": 2, "subordinate": 2,
      "memory_window": [ "0xFC000000", "0xFCFFFFFF" ],
      "prefetch_window": [ "0xB0000000", "0xBFFFFFFF" ] },
    { "kind": "adapter", "address": "02:00.0", "device": "0x5960", "straps": "0xB00000",
      "subsystem_vendor": "0x1F3C", "subsystem": "0x2040",
      "bars": [ { "index": 0, "kind": "mem32", "size": "0x8000000", "prefetchable": true, "address": "0xB0000000" },
                { "index": 2, "kind": "mem32", "size": "0x20000", "address": "0xFC000000" } ],
      "rom": { "size": "0x20000" },
      "rom_part": { "kind": "seprom_spi", "part": "M25P10",
                    "built_image": { "layout": "legacy", "bios_size": "0xC000", "device": "0x5960",
                                     "subsystem": "0x2040", "part_number": "113-B5960-201",
                                     "product": "Qel TX02 128MB", "version": "009.002.000",
                                     "config": "C59602.BIN", "date": "2005/04/17 16:20" } } },
    { "kind": "adapter", "address": "02:01.0", "device": "0x5C61", "straps": "0x800000",
      "subsystem_vendor": "0x1F3C", "subsystem": "0x2050",
      "bars": [ { "index": 0, "kind": "mem32", "size": "0x8000000", "prefetchable": true, "address": "0xB8000000" },
                { "index": 2, "kind": "mem32", "size": "0x20000", "address": "0xFC100000" } ],
      "rom": { "size": "0x20000" },
      "rom_part": { "kind": "parallel", "part": "AT49F001N",
                    "built_image": { "layout": "legacy", "bios_size": "0xA000", "device": "0x5C61",
                                     "subsystem": "0x2050", "part_number": "113-B5C61-100",
                                     "product": "Qel TX02 64MB AGP", "version": "009.001.003",
                                     "config": "C5C610.BIN", "date": "2004/09/02 11:05" } } },
    { "kind": "adapter", "address": "02:02.0", "device": "0x4D52",
      "bars": [ { "index": 2, "kind": "mem32", "size": "0x20000", "address": "0xFC200000" } ],
      "rom": { "size": "0x20000", "address": "0xFC400000" },
      "rom_part": { "kind": "kento_i2c", "part": "24C01" } },
    { "kind": "adapter", "address": "02:03.0", "device": "0x7A7A",
      "subsystem_vendor": "0x1F3C", "subsystem": "0x2060",
      "bars": [ { "index": 2, "kind": "mem32", "size": "0x20000", "address": "0xFC300000" } ],
      "rom": { "size": "0x20000", "address": "0xFC420000" },
      "rom_part": { "kind": "pontil_spi", "part": "M25P10", "straps": 3,
                    "built_image": { "layout": "qupa", "bios_size": "0xD000", "rom_size": "0x20000",
                                     "device": "0x7A7A", "subsystem": "0x2060",
                                     "part_number": "113-C7A7A-300", "product": "Qel Pontil 7A7A",
                                     "version": "012.004.000.001", "config": "C7A7A3.BIN",
                                     "date": "2008/02/21 14:30" } } }
  ])");
  // Entries are appended after the platform's devices, so every entry keeps a fixed position in
  // the "pci" array.
  for (const auto& entry : more) document["pci"].push_back(entry);
  return document;
}

}  // namespace sim
