/*
 * Reads, builds and writes back machine files. The constructor builds a SimMachine from a parsed
 * JSON object: Build applies the machine-wide settings, then BuildDevices creates each pci entry
 * through the factory named by its kind and records which entry made which function. Document
 * later lets each of those functions save its state into its own entry and adds the reset times,
 * and Write puts that document on disk. PlatformDocument and DefaultDocument give the built-in
 * machine as JSON, so it takes the same path as a file.
 */
#include "sim/machine/MachineFile.h"

#include <cstdio>
#include <fstream>
#include <sstream>

#include "sim/pci/DeviceKinds.h"

namespace sim {
namespace {

struct Address {
  uint8_t bus;
  uint8_t devfn;
};

// The %c catches text after the function number, which makes sscanf return 4 and refuses the
// address: "01:00.0" passes, while "01:00.0x" and "1:20.0" (device 0x20 = 32) do not.
Address ParseAddress(const std::string& text) {
  unsigned bus = 0, device = 0, function = 0;
  char tail = 0;
  if (std::sscanf(text.c_str(), "%x:%x.%x%c", &bus, &device, &function, &tail) != 3 || bus > 0xFF ||
      device > 31 || function > 7) {
    throw MachineFileError("address \"" + text + "\" is not bus:device.function (hexadecimal, as 01:00.0)");
  }
  return {static_cast<uint8_t>(bus), DevFn(static_cast<uint8_t>(device), static_cast<uint8_t>(function))};
}

template <typename Enum>
Enum ParseChoice(const nlohmann::json& node, const char* field, Enum fallback,
                 std::initializer_list<std::pair<const char*, Enum>> choices) {
  // A field left out gives the fallback; a present one must be a string naming one of the choices,
  // and the error lists every name in order.
  if (!node.contains(field)) return fallback;
  const std::string value = node.at(field).get<std::string>();
  std::string names;
  for (const auto& [name, choice] : choices) {
    if (value == name) return choice;
    names += names.empty() ? name : std::string(", ") + name;
  }
  throw MachineFileError(std::string(field) + " \"" + value + "\" is not one of " + names);
}

// Only the count of parsed numbers is checked, here six; their ranges are not.
platform::TimeOfDay ParseTime(const std::string& text) {
  platform::TimeOfDay time;
  if (std::sscanf(text.c_str(), "%d-%d-%d %d:%d:%d", &time.year, &time.month, &time.day, &time.hour, &time.minute,
                  &time.second) != 6) {
    throw MachineFileError("start_time \"" + text + "\" is not YYYY-MM-DD hh:mm:ss");
  }
  return time;
}

}  // namespace

uint64_t NumberValue(const nlohmann::json& value, const std::string& what) {
  // Negative JSON integers and floating-point numbers fall through to the error.
  if (value.is_number_unsigned()) return value.get<uint64_t>();
  if (value.is_number_integer() && value.get<int64_t>() >= 0) return value.get<uint64_t>();
  if (value.is_string()) {
    const std::string text = value.get<std::string>();
    // Base 0 lets a string be decimal, hexadecimal with 0x, or octal with a leading 0. The whole
    // string must be used, so "0x1F " or "12abc" is refused, and stoull's no-digit and
    // out-of-range exceptions are swallowed so they reach the same error.
    try {
      size_t used = 0;
      const uint64_t number = std::stoull(text, &used, 0);
      if (used == text.size()) return number;
    } catch (const std::exception&) {
    }
  }
  throw MachineFileError(what + " must be a non-negative number (or a string such as \"0x1F\")");
}

uint64_t Number(const nlohmann::json& node, const char* field) {
  // A node that is not an object is reported as a missing field, not as a type error.
  if (!node.is_object() || !node.contains(field)) throw MachineFileError(std::string("missing field \"") + field + "\"");
  return NumberValue(node.at(field), field);
}

uint64_t NumberOr(const nlohmann::json& node, const char* field, uint64_t fallback) {
  // The fallback applies only when the field is absent; a present field that is not a number still
  // throws.
  return node.contains(field) ? Number(node, field) : fallback;
}

std::string Hex(uint64_t value) {
  std::ostringstream out;
  out << "0x" << std::uppercase << std::hex << value;
  return out.str();
}

// machine_ keeps pointing at the machine after TakeMachine moves owned_ out, so Document and Write
// still reach it; whoever took the machine must keep it alive while this object is used.
MachineFile::MachineFile(nlohmann::json document, std::string directory)
    : document_(std::move(document)), directory_(std::move(directory)), owned_(std::make_unique<SimMachine>()),
      machine_(owned_.get()) {
  // JSON access errors raised while building, such as a field of the wrong type, come out as
  // MachineFileError.
  try {
    Build();
  } catch (const nlohmann::json::exception& error) {
    throw MachineFileError(error.what());
  }
}

MachineFile::~MachineFile() = default;

std::unique_ptr<SimMachine> MachineFile::TakeMachine() { return std::move(owned_); }

nlohmann::json MachineFile::Read(const std::string& path) {
  std::ifstream in(path);
  if (!in) throw MachineFileError("cannot be opened");
  try {
    // Any JSON value parses here; Build is the step that insists on an object.
    return nlohmann::json::parse(in);
  } catch (const nlohmann::json::exception& error) {  // a syntax error or a number out of range
    throw MachineFileError(std::string("is not valid JSON: ") + error.what());
  }
}

void MachineFile::Build() {
  // The machine-wide settings are applied first, and the pci entries are built last.
  if (!document_.is_object()) throw MachineFileError("the document must be a JSON object");
  SimMachine& machine = *machine_;
  if (document_.contains("start_time")) machine.SetStartTime(ParseTime(document_.at("start_time").get<std::string>()));
  machine.SetPciBios(ParseChoice(document_, "pci_bios", PciBiosMode::Present,
                                 {{"present", PciBiosMode::Present},
                                  {"absent", PciBiosMode::Absent},
                                  {"ones_at_bus0_dev0", PciBiosMode::OnesAtBus0Dev0}}));
  if (document_.contains("ecam_base")) {
    const auto& base = document_.at("ecam_base");
    // An explicit null clears the ECAM base, while leaving the field out never calls SetEcamBase
    // and keeps the machine's current setting.
    machine.SetEcamBase(base.is_null() ? std::nullopt : std::optional<uint64_t>(NumberValue(base, "ecam_base")));
  }
  if (document_.contains("acpi")) {
    const auto& acpi = document_.at("acpi");
    AcpiConfig config;
    config.rsdp = ParseChoice(acpi, "rsdp", AcpiConfig::Rsdp::Good,
                              {{"good", AcpiConfig::Rsdp::Good},
                               {"bad_checksum", AcpiConfig::Rsdp::BadChecksum},
                               {"lower_case", AcpiConfig::Rsdp::LowerCase},
                               {"none", AcpiConfig::Rsdp::None}});
    config.rsdt = ParseChoice(acpi, "rsdt", AcpiConfig::Rsdt::Good,
                              {{"good", AcpiConfig::Rsdt::Good},
                               {"bad_signature", AcpiConfig::Rsdt::BadSignature},
                               {"huge_length", AcpiConfig::Rsdt::HugeLength},
                               {"short", AcpiConfig::Rsdt::Short}});
    config.with_other_tables = acpi.value("other_tables", true);
    if (acpi.contains("mcfg")) {
      for (const auto& table : acpi.at("mcfg")) {
        // Each mcfg entry must give a base; its length defaults to 60 when left out.
        config.mcfg.push_back({Number(table, "base"), static_cast<uint32_t>(NumberOr(table, "length", 60))});
      }
    }
    machine.InstallAcpi(config);
  }
  if (document_.contains("dpmi")) {
    const auto& dpmi = document_.at("dpmi");
    // refuse_all is set to false when the dpmi object leaves it out.
    machine.dpmi().RefuseAll(dpmi.value("refuse_all", false));
    if (dpmi.contains("refuse")) {
      for (const auto& address : dpmi.at("refuse")) machine.dpmi().RefuseAddress(NumberValue(address, "dpmi.refuse"));
    }
  }
  if (document_.contains("console")) machine.console().QueueKeys(document_.at("console").value("keys", ""));
  BuildDevices();
}

void MachineFile::BuildDevices() {
  if (!document_.contains("pci")) return;
  const auto& entries = document_.at("pci");
  // Entries are numbered by their position, so error messages and saved state both refer to the
  // same index.
  if (!entries.is_array()) throw MachineFileError("pci must be a list of devices");
  DeviceContext context{*machine_, directory_};
  for (size_t i = 0; i < entries.size(); ++i) {
    const auto& entry = entries[i];
    const std::string where = "pci[" + std::to_string(i) + "]";
    try {
      const std::string kind = entry.at("kind").get<std::string>();
      const auto factory = DeviceKinds().find(kind);
      // The factory runs only after the kind and the address are valid and the address is free, so
      // a refused entry adds nothing to the bus.
      if (factory == DeviceKinds().end()) throw MachineFileError("unknown kind \"" + kind + "\"");
      const Address address = ParseAddress(entry.at("address").get<std::string>());
      if (machine_->pci().Find(address.bus, address.devfn)) throw MachineFileError("address used twice");
      PciFunction& function =
          machine_->pci().Add(address.bus, address.devfn, factory->second(entry, context));
      // The pair ties the entry's index to its function, so Document can write each function's
      // state back into the entry it came from.
      devices_.emplace_back(i, &function);
    } catch (const std::exception& error) {
      // Every error from an entry, JSON or otherwise, is prefixed with its index, as in "pci[3]:
      // address used twice".
      throw MachineFileError(where + ": " + error.what());
    }
  }
}

nlohmann::json MachineFile::Document() {
  // Each device writes into the same entry it was built from, found by its index.
  for (const auto& [index, function] : devices_) function->Save(document_["pci"][index]);
  if (!machine_->resets().empty()) {
    auto& resets = document_["resets"];
    // Reset times are appended to a "resets" list, which is made when the document has none.
    for (uint64_t at : machine_->resets()) resets.push_back(at);
  }
  return document_;
}

void MachineFile::Write(const std::string& path) {
  const nlohmann::json document = Document();
  // The text goes to a neighbour file that is then renamed over path, so the old file is replaced
  // only after the whole new text has been written.
  const std::string temporary = path + ".tmp";
  {
    std::ofstream out(temporary, std::ios::trunc);
    out << document.dump(2) << '\n';
    if (!out) throw MachineFileError("cannot be written");
  }
  if (std::rename(temporary.c_str(), path.c_str()) != 0) throw MachineFileError("cannot be replaced");
}

nlohmann::json MachineFile::PlatformDocument() {
  // The base platform: ECAM at 0xE0000000 with an MCFG entry naming the same base, a host bridge,
  // a root port 00:01.0 leading to bus 1 with I/O, memory and prefetchable windows, and an ISA
  // bridge at 00:1f.0.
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
  // The adapters go after the platform entries, so the platform entries keep indexes 0 to 2.
  nlohmann::json document = PlatformDocument();
  // Each address lies inside the windows of its bridge: the boot adapter's 0x10000000-byte BAR at
  // 0xC0000000 fills the 0xC0000000-0xCFFFFFFF prefetch window of 00:01.0, and on bus 2 the two
  // 0x8000000-byte BARs at 0xB0000000 and 0xB8000000 fill 0xB0000000-0xBFFFFFFF exactly.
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
  // Appended in order, the adapter at 01:00.0 becomes pci[3] and the Pontil board at 02:03.0
  // becomes pci[8].
  for (const auto& entry : more) document["pci"].push_back(entry);
  return document;
}

}  // namespace sim
