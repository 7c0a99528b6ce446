/*
 * Turns a parsed machine-file document into a MachineConfig. ReadMachineConfig walks the top-level
 * fields and hands each section to a reader for devices, adapters, chip blocks, ROM parts, I2C
 * slaves, faults and so on. Every reader reports a problem by throwing MachineFileError with a
 * message that names the field. Numbers pass through NumberValue, which accepts non-negative JSON
 * integers or strings that start with a digit, and bounds them. ParseMachineText applies a nesting
 * limit while parsing, before any reader runs. Optional fields take their defaults here.
 */
#include "sim/file/ConfigReader.h"

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <limits>
#include <map>

#include <nlohmann/json.hpp>

#include "sim/board/DeviceKinds.h"
#include "sim/board/RomPartKinds.h"
#include "sim/pci/PciBus.h"
#include "sim/board/ChipBlockKinds.h"
#include "sim/i2c/I2CSlaveKinds.h"
#include "sim/machine/SimMachine.h"

namespace sim {
namespace {

using json = nlohmann::json;

template <typename T>
T Number(const json& node, const char* field) {
  // A missing field or a non-object node throws, and the value is bounded by T's maximum, so a
  // uint8_t field of 256 is refused rather than wrapped.
  if (!node.is_object() || !node.contains(field))
    throw MachineFileError(std::string("missing field \"") + field + "\"");
  return static_cast<T>(NumberValue(node.at(field), field, std::numeric_limits<T>::max()));
}

template <typename T>
std::optional<T> Optional(const json& node, const char* field) {
  // An absent field gives nullopt, but a present field must still parse and fit in T.
  if (!node.contains(field)) return std::nullopt;
  return Number<T>(node, field);
}

std::optional<std::string> Text(const json& node, const char* field) {
  if (!node.contains(field)) return std::nullopt;
  // A present value must be a JSON string; any other type makes the library's get throw.
  return node.at(field).get<std::string>();
}

template <typename Enum>
Enum ParseChoice(const json& node, const char* field, Enum fallback,
                 std::initializer_list<std::pair<const char*, Enum>> choices) {
  // An absent field takes the fallback. A present one must match a name exactly, case included,
  // and the error lists every name in order, as in: rsdp "x" is not one of good, bad_checksum,
  // lower_case, none.
  if (!node.contains(field)) return fallback;
  const std::string value = node.at(field).get<std::string>();
  std::string names;
  for (const auto& [name, choice] : choices) {
    if (value == name) return choice;
    names += names.empty() ? name : std::string(", ") + name;
  }
  throw MachineFileError(std::string(field) + " \"" + value + "\" is not one of " + names);
}

platform::TimeOfDay ParseTime(const std::string& text) {
  platform::TimeOfDay time;
  // All six fields must convert as integers, and text after the seconds is not examined.
  if (std::sscanf(text.c_str(), "%d-%d-%d %d:%d:%d", &time.year, &time.month, &time.day, &time.hour, &time.minute,
                  &time.second) != 6) {
    throw MachineFileError("start_time \"" + text + "\" is not YYYY-MM-DD hh:mm:ss");
  }
  return time;
}

struct Address {
  uint8_t bus;
  uint8_t devfn;
};

Address ParseAddress(const std::string& text) {
  unsigned bus = 0, device = 0, function = 0;
  char tail = 0;
  // The trailing %c catches extra text: "01:00.0x" converts four items and is refused, while
  // "01:00.0" converts exactly three. Device and function are checked against 31 and 7.
  if (std::sscanf(text.c_str(), "%x:%x.%x%c", &bus, &device, &function, &tail) != 3 || bus > 0xFF || device > 31 ||
      function > 7) {
    throw MachineFileError("address \"" + text + "\" is not bus:device.function (hexadecimal, as 01:00.0)");
  }
  return {static_cast<uint8_t>(bus), DevFn(static_cast<uint8_t>(device), static_cast<uint8_t>(function))};
}

AcpiConfig ReadAcpi(const json& acpi) {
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
  // other_tables is on unless the file sets it to false.
  config.with_other_tables = acpi.value("other_tables", true);
  if (acpi.contains("mcfg")) {
    for (const auto& table : acpi.at("mcfg")) {
      // Each mcfg entry needs a base; its length defaults to 60.
      config.mcfg.push_back({Number<uint64_t>(table, "base"), Optional<uint32_t>(table, "length").value_or(60)});
    }
  }
  try {
    // A std::length_error from CheckAcpiTables is rethrown with "acpi." in front of its message.
    CheckAcpiTables(config);
  } catch (const std::length_error& error) {
    throw MachineFileError(std::string("acpi.") + error.what());
  }
  return config;
}

std::vector<BitFault> ReadBitFaults(const json& list, const char* field) {
  if (!list.is_array()) throw MachineFileError(std::string(field) + " must be a list of {\"address\", \"mask\"}");
  std::vector<BitFault> bits;
  // The address is bounded to 32 bits and the mask to 8. An entry that is not an object fails in
  // Number with "missing field".
  for (const auto& bit : list) bits.push_back({Number<uint32_t>(bit, "address"), Number<uint8_t>(bit, "mask")});
  return bits;
}

// One fault of the vocabulary from its value; false and empty values leave
// it unset.
void ReadFault(FaultConfig& faults, Fault fault, const json& value, const char* name) {
  bool set = false;
  switch (fault) {
    case Fault::kUnprogrammable:
      faults.unprogrammable = ReadBitFaults(value, name);
      // A list fault counts as set only when its list is non-empty, and a number fault only when
      // it is nonzero. The exceptions are cut_after_bytes and smc_silent_after, which are set even
      // at 0.
      set = !faults.unprogrammable.empty();
      break;
    case Fault::kUnerasable:
      faults.unerasable = ReadBitFaults(value, name);
      set = !faults.unerasable.empty();
      break;
    case Fault::kUnstable:
      faults.unstable = ReadBitFaults(value, name);
      set = !faults.unstable.empty();
      break;
    case Fault::kCutAfterBytes:
      faults.cut_after_bytes = static_cast<uint32_t>(NumberValue(value, name, UINT32_MAX));
      set = true;
      break;
    case Fault::kStatusUnsettable:
      faults.status_unsettable = static_cast<uint8_t>(NumberValue(value, name, UINT8_MAX));
      set = faults.status_unsettable != 0;
      break;
    case Fault::kClockStretch:
      faults.clock_stretch_us = NumberValue(value, name, UINT32_MAX);
      set = faults.clock_stretch_us != 0;
      break;
    case Fault::kUnconvertedReads:
      faults.unconverted_reads = static_cast<uint32_t>(NumberValue(value, name, UINT32_MAX));
      set = faults.unconverted_reads != 0;
      break;
    case Fault::kSmcSilentAfter:
      faults.smc_silent_after = static_cast<uint32_t>(NumberValue(value, name, UINT32_MAX));
      set = true;
      break;
    default:  // the faults that are flags
      // A flag fault needs a JSON boolean, and get<bool> throws on any other type.
      set = value.get<bool>();
      break;
  }
  // given gains the fault's bit only when set is true; nothing here clears a bit that is already
  // set.
  if (set) faults.given |= Bit(fault);
}

// Older spellings of faults that a few kinds read beside "kind".
struct FaultAlias {
  const char* name;
  Fault fault;
};
constexpr FaultAlias kFaultAliases[] = {
    {"erase_never_completes", Fault::kEraseHangs},
    {"erase_fails", Fault::kEraseHangs},
    {"unresponsive", Fault::kAbsent},
};

// Faults are read from three places in order. First come top-level keys named after faults, then
// the alias keys; both are read only for faults whose bit is in beside_kind. Last comes the
// "faults" object, which accepts any known name. A later source overwrites an earlier one's value
// for the same fault.
FaultConfig ReadFaults(const json& part, uint32_t beside_kind) {
  FaultConfig faults;
  for (const FaultName& fault : kFaultNames) {
    if ((beside_kind & Bit(fault.fault)) != 0 && part.contains(fault.name)) {
      ReadFault(faults, fault.fault, part.at(fault.name), fault.name);
    }
  }
  for (const FaultAlias& alias : kFaultAliases) {
    if ((beside_kind & Bit(alias.fault)) != 0 && part.contains(alias.name)) {
      ReadFault(faults, alias.fault, part.at(alias.name), alias.name);
    }
  }
  // With beside_kind 0, as for adapters, I2C slaves and host bridges, only the faults object is
  // read.
  if (!part.contains("faults")) return faults;
  const json& given = part.at("faults");
  if (!given.is_object()) throw MachineFileError("faults must be an object of fault: value");
  for (const auto& [name, value] : given.items()) {
    const FaultName* found = nullptr;
    for (const FaultName& fault : kFaultNames) {
      if (name == fault.name) found = &fault;
    }
    // Only names from kFaultNames are accepted here; the alias spellings are not.
    if (found == nullptr) throw MachineFileError("unknown fault \"" + name + "\" (see docs/machine-file.md)");
    ReadFault(faults, found->fault, value, found->name);
  }
  return faults;
}

BuiltImageConfig ReadBuiltImage(const json& fields) {
  BuiltImageConfig config;
  // layout defaults to "qupa" and subsystem_vendor to 0x1F3C; the sizes, IDs and texts stay unset
  // when absent.
  config.layout = fields.value("layout", "qupa");
  config.bios_size = Optional<uint32_t>(fields, "bios_size");
  config.rom_size = Optional<uint32_t>(fields, "rom_size");
  config.device = Optional<uint16_t>(fields, "device");
  config.subsystem = Optional<uint16_t>(fields, "subsystem");
  config.subsystem_vendor = Optional<uint16_t>(fields, "subsystem_vendor").value_or(0x1F3C);
  config.part_number = Text(fields, "part_number");
  config.product = Text(fields, "product");
  config.version = Text(fields, "version");
  config.config = Text(fields, "config");
  config.date = Text(fields, "date");
  return config;
}

RomPartConfig ReadRomPart(const json& part) {
  RomPartConfig config;
  config.kind = part.value("kind", "plain");
  const RomPartKind* kind = FindRomPartKind(config.kind);
  if (kind == nullptr) throw MachineFileError("unknown ROM part kind \"" + config.kind + "\"");
  // A present part must be text, and this check throws a clear message before Text would reach the
  // library's type error.
  if (part.contains("part") && !part.at("part").is_string()) {
    throw MachineFileError("rom_part needs the text field \"part\"");
  }
  config.part = Text(part, "part");
  // image takes precedence when both keys are given, and built_image is then not read at all.
  if (part.contains("image")) {
    config.image = part.at("image").get<std::string>();
  } else if (part.contains("built_image")) {
    config.built_image = ReadBuiltImage(part.at("built_image"));
  }
  // The kind's faults_beside_kind decides which top-level fault keys are read.
  // RefuseDisallowedFaults then gets the kind's fault list together with the faults read.
  config.faults = ReadFaults(part, kind->faults_beside_kind);
  RefuseDisallowedFaults(config.kind + " part", kind->faults, config.faults);
  config.status = Optional<uint8_t>(part, "status").value_or(0);
  config.wp = part.value("wp", false);
  config.straps = Optional<uint32_t>(part, "straps").value_or(0);
  // wiring defaults to "straight"; the pad, line and pin settings that follow stay unset when
  // absent.
  config.wiring = part.value("wiring", "straight");
  config.pads = Optional<uint64_t>(part, "pads");
  config.scl = Optional<uint64_t>(part, "scl");
  config.sda = Optional<uint64_t>(part, "sda");
  config.address_pins = Optional<uint64_t>(part, "address_pins");
  config.write_cycle_us = Optional<uint32_t>(part, "write_cycle_us");
  config.pin_pads = Optional<uint64_t>(part, "pin_pads");
  config.reset = Optional<uint64_t>(part, "reset");
  config.program = Optional<uint64_t>(part, "program");
  config.cs = Optional<uint64_t>(part, "cs");
  return config;
}

// Keys are strings, so they go through NumberValue's string path. "0x10" and "16" both name index
// 16, and when both appear only one value survives in the map.
std::map<uint32_t, uint32_t> ReadBank(const json& entry, const char* field) {
  std::map<uint32_t, uint32_t> bank;
  if (!entry.contains(field)) return bank;
  const auto& node = entry.at(field);
  if (!node.is_object()) throw MachineFileError(std::string(field) + " must be an object of index: value");
  for (const auto& [key, value] : node.items()) {
    bank[static_cast<uint32_t>(NumberValue(key, std::string(field) + " index " + key, UINT32_MAX))] =
        static_cast<uint32_t>(NumberValue(value, key, UINT32_MAX));
  }
  return bank;
}

SettlingConfig ReadSettling(const json& node) {
  SettlingConfig config;
  config.offset = Number<uint32_t>(node, "offset");
  // An offset must be dword-aligned and at most 0x1FFFC, the last dword below 0x20000.
  if (config.offset % 4 != 0 || config.offset > 0x1FFFC) {
    throw MachineFileError("settling offset " + Hex(config.offset) + " is not a register of the register file");
  }
  config.before = Optional<uint32_t>(node, "before").value_or(0);
  config.after = Optional<uint32_t>(node, "after").value_or(0);
  config.after_reads = Optional<uint64_t>(node, "after_reads");
  config.after_us = Optional<uint64_t>(node, "after_us");
  // At least one end condition is required, and both may be given.
  if (!config.after_reads && !config.after_us) {
    throw MachineFileError("settling register " + Hex(config.offset) + " needs after_reads or after_us");
  }
  return config;
}

VipConfig ReadVip(const json& node) {
  if (!node.is_object()) throw MachineFileError("vip must be an object");
  VipConfig config;
  if (!node.contains("devices")) return config;
  const auto& devices = node.at("devices");
  if (!devices.is_object()) throw MachineFileError("vip devices must be an object of device: registers");
  for (const auto& [key, registers] : devices.items()) {
    // The object key is the device number, bounded to 3. ReadBank then looks the same key up in
    // devices again, so each device's value must be an object of register: value.
    const uint64_t device = NumberValue(key, "vip device " + key, 3);
    config.devices[device] = ReadBank(devices, key.c_str());
    // Register numbers are 12 bits, so any register above 0xFFF is refused once the bank has been
    // read.
    for (const auto& [reg, value] : *config.devices[device]) {
      if (reg > 0xFFF) throw MachineFileError("vip register " + Hex(reg) + " is past 0xFFF");
    }
  }
  return config;
}

// A slave entry's fields as a kind's reader takes them.
class JsonSlaveFields : public I2CSlaveFields {
 public:
  explicit JsonSlaveFields(const json& node) : node_(node) {}
  std::optional<std::string> Text(const char* field) const override { return sim::Text(node_, field); }
  std::map<uint32_t, uint32_t> Bank(const char* field, uint32_t limit) const override {
    std::map<uint32_t, uint32_t> bank = ReadBank(node_, field);
    for (const auto& [index, value] : bank) {
      // Only the values are checked against limit; the indexes are bounded to 32 bits by ReadBank.
      if (value > limit) throw MachineFileError(std::string(field) + " " + Hex(index) + " is larger than " + Hex(limit));
    }
    return bank;
  }
  std::vector<uint32_t> Numbers(const char* field, uint32_t limit) const override {
    std::vector<uint32_t> numbers;
    if (!node_.contains(field)) return numbers;
    const json& list = node_.at(field);
    if (!list.is_array()) throw MachineFileError(std::string(field) + " must be a list");
    // Each element is bounded by limit, and a missing field gives an empty list.
    for (const json& value : list) numbers.push_back(static_cast<uint32_t>(NumberValue(value, field, limit)));
    return numbers;
  }
  std::optional<uint32_t> Number(const char* field, uint32_t limit) const override {
    if (!node_.contains(field)) return std::nullopt;
    return static_cast<uint32_t>(NumberValue(node_.at(field), field, limit));
  }
  std::optional<double> Decimal(const char* field) const override {
    if (!node_.contains(field)) return std::nullopt;
    const json& value = node_.at(field);
    // A JSON number is accepted as is. A string must be used up entirely by strtod and be finite:
    // "1.5" and "1e3" pass, while "1.5x", "" and "inf" throw.
    if (value.is_number()) return value.get<double>();
    if (value.is_string()) {
      const std::string text = value.get<std::string>();
      char* end = nullptr;
      const double number = std::strtod(text.c_str(), &end);
      if (!text.empty() && end == text.c_str() + text.size() && std::isfinite(number)) return number;
    }
    throw MachineFileError(std::string(field) + " must be a decimal number");
  }

 private:
  const json& node_;
};

I2CSlaveConfig ReadI2CSlave(const json& node) {
  I2CSlaveConfig config;
  // A missing kind becomes the empty string before the lookup.
  config.kind = Text(node, "kind").value_or("");
  const I2CSlaveKind& kind = I2CSlaveKindOf(config.kind);
  config.address = Number<uint8_t>(node, "address");
  // Bit 0 is the read bit, so 0xA0 is accepted and 0xA1 refused.
  if (config.address & 1) throw MachineFileError("I2C address " + Hex(config.address) + " has the read bit set");
  config.faults = ReadFaults(node, 0);
  RefuseDisallowedFaults(config.kind + " I2C slave", kind.faults, config.faults);
  // The JsonSlaveFields temporary refers to node and lives only until the kind's reader returns.
  config.record = kind.read(JsonSlaveFields(node), config.address);
  return config;
}

DdcBoardConfig ReadDdcBoard(const json& entry) {
  DdcBoardConfig config;
  if (entry.contains("i2c_lines")) {
    const auto& lines = entry.at("i2c_lines");
    if (!lines.is_array()) throw MachineFileError("i2c_lines must be a list");
    for (const auto& node : lines) {
      DdcLineConfig line;
      line.line = Number<uint32_t>(node, "line");
      // line is required, and pullups defaults to true.
      line.pullups = node.value("pullups", true);
      if (node.contains("slaves")) {
        if (!node.at("slaves").is_array()) throw MachineFileError("slaves must be a list");
        for (const auto& slave : node.at("slaves")) line.slaves.push_back(ReadI2CSlave(slave));
      }
      config.lines.push_back(std::move(line));
    }
  }
  return config;
}

uint32_t RegisterOffset(const json& node, const char* field, const char* what) {
  const auto offset = Number<uint32_t>(node, field);
  // The same alignment and range rule as for settling offsets: a multiple of 4, at most 0x1FFFC.
  if (offset % 4 != 0 || offset > 0x1FFFC) {
    throw MachineFileError(std::string(what) + " " + field + " " + Hex(offset) +
                           " is not a register of the register file");
  }
  return offset;
}

TriggeredStatusConfig ReadTriggered(const json& node) {
  TriggeredStatusConfig config;
  config.trigger = RegisterOffset(node, "trigger", "triggered unit");
  config.status = RegisterOffset(node, "status", "triggered unit");
  // done_bits defaults to 1, and after_us is required.
  config.done_bits = Optional<uint32_t>(node, "done_bits").value_or(1);
  config.after_us = Number<uint64_t>(node, "after_us");
  return config;
}

IndexedBankLayout ReadIndexPair(const json& node) {
  // address_mask defaults to 0xFFFFFFFF and write_enable_mask to 0.
  return {.index_register = RegisterOffset(node, "index", "index pair"),
          .data_register = RegisterOffset(node, "data", "index pair"),
          .address_mask = Optional<uint32_t>(node, "address_mask").value_or(0xFFFFFFFF),
          .write_enable_mask = Optional<uint32_t>(node, "write_enable_mask").value_or(0)};
}

template <typename Config>
std::vector<Config> ReadList(const json& entry, const char* field, Config (*read)(const json&)) {
  std::vector<Config> list;
  if (!entry.contains(field)) return list;
  const auto& node = entry.at(field);
  if (!node.is_array()) throw MachineFileError(std::string(field) + " must be a list");
  for (const auto& item : node) list.push_back(read(item));
  return list;
}

PcieLinkConfig ReadPcieLink(const json& entry) {
  PcieLinkConfig config;
  if (!entry.contains("pcie_link")) return config;
  const auto& node = entry.at("pcie_link");
  if (!node.is_object()) throw MachineFileError("pcie_link must be an object");
  config.port = ReadBank(node, "port");
  config.events = ReadBank(node, "events");
  // retrain_us keeps PcieLinkConfig's own default when absent; frame_buffer_mb and device_control
  // follow the same pattern.
  config.retrain_us = Optional<uint64_t>(node, "retrain_us").value_or(config.retrain_us);
  return config;
}

// The adapter entry's fields as a chip block's reader takes them.
class JsonBlockFields : public ChipBlockFields {
 public:
  explicit JsonBlockFields(const json& node) : node_(node) {}
  std::map<uint32_t, uint32_t> Bank(const char* field) const override { return ReadBank(node_, field); }
  std::optional<uint32_t> Number(const char* field) const override { return Optional<uint32_t>(node_, field); }
  // Decimal reuses the parsing of JsonSlaveFields on the same node.
  std::optional<double> Decimal(const char* field) const override { return JsonSlaveFields(node_).Decimal(field); }
  // An absent field gives nullptr, and a nested object is wrapped so that a block can read its
  // sub-fields the same way.
  std::unique_ptr<ChipBlockFields> Object(const char* field) const override {
    if (!node_.contains(field)) return nullptr;
    const json& node = node_.at(field);
    if (!node.is_object()) throw MachineFileError(std::string(field) + " must be an object");
    return std::make_unique<JsonBlockFields>(node);
  }

 private:
  const json& node_;
};

BlockChipConfig ReadBlockChip(const json& entry) {
  BlockChipConfig config;
  config.pll = ReadBank(entry, "pll");
  config.mc = ReadBank(entry, "mc");
  config.pcie = ReadBank(entry, "pcie");
  config.pcie_link = ReadPcieLink(entry);
  config.reference_clock_khz = Optional<uint32_t>(entry, "reference_clock_khz");
  config.clock_sources_khz = ReadBank(entry, "clock_sources_khz");
  for (const auto& [source, khz] : config.clock_sources_khz) {
    // Clock sources are numbered 0-15. This loop bounds the keys, while the kHz values are bounded
    // only to 32 bits.
    if (source > 15) throw MachineFileError("clock source " + std::to_string(source) + " is not 0-15");
  }
  config.frame_buffer_mb = Optional<uint32_t>(entry, "frame_buffer_mb").value_or(config.frame_buffer_mb);
  // x & (x - 1) clears the lowest set bit, so 256 gives 0 and passes while 384 gives 256 and is
  // refused. 0 is tested separately because it also gives 0.
  if (config.frame_buffer_mb == 0 || config.frame_buffer_mb > 4096 ||
      (config.frame_buffer_mb & (config.frame_buffer_mb - 1)) != 0) {
    throw MachineFileError("frame_buffer_mb " + std::to_string(config.frame_buffer_mb) +
                           " is not a power of two from 1 to 4096");
  }
  if (entry.contains("vip")) config.vip = ReadVip(entry.at("vip"));
  if (entry.contains("settling")) {
    const auto& list = entry.at("settling");
    if (!list.is_array()) throw MachineFileError("settling must be a list");
    for (const auto& node : list) config.settling.push_back(ReadSettling(node));
  }
  config.triggered = ReadList(entry, "triggered", ReadTriggered);
  config.index_pairs = ReadList(entry, "index_pairs", ReadIndexPair);
  config.ddc = ReadDdcBoard(entry);
  // The chip-block kinds read their own fields from the whole adapter entry.
  config.records = ReadChipBlockRecords(JsonBlockFields(entry));
  return config;
}

AdapterConfig ReadAdapter(const json& entry) {
  AdapterConfig config;
  config.register_bar = Optional<uint64_t>(entry, "register_bar");
  config.straps = Optional<uint32_t>(entry, "straps").value_or(0);
  if (entry.contains("registers")) {
    const auto& registers = entry.at("registers");
    if (!registers.is_object()) throw MachineFileError("registers must be an object of offset: value");
    for (const auto& [key, value] : registers.items()) {
      // Pairs are appended in the JSON object's iteration order. Two keys naming the same offset,
      // such as "0x10" and "16", stay as separate pairs.
      const auto offset = static_cast<uint32_t>(NumberValue(key, "register offset " + key, UINT32_MAX));
      config.registers.emplace_back(offset, static_cast<uint32_t>(NumberValue(value, key, UINT32_MAX)));
    }
  }
  config.chip = Text(entry, "chip");
  config.design = Text(entry, "design");
  config.fuses = Optional<uint32_t>(entry, "fuses").value_or(0);
  config.boot = entry.value("boot", false);
  if (entry.contains("rom_part")) config.rom_part = ReadRomPart(entry.at("rom_part"));
  // With beside_kind 0, adapter faults come only from the entry's faults object.
  config.faults = ReadFaults(entry, 0);
  config.blocks = ReadBlockChip(entry);
  return config;
}

Window ReadWindow(const json& entry, const char* field) {
  const auto& pair = entry.at(field);
  // A window must be a two-element array, and each bound is at most 0xFFFFFFFF.
  if (!pair.is_array() || pair.size() != 2) throw MachineFileError(std::string(field) + " must be [base, limit]");
  return {NumberValue(pair[0], field, UINT32_MAX), NumberValue(pair[1], field, UINT32_MAX)};
}

BridgeConfig ReadBridge(const json& entry) {
  BridgeConfig config;
  // primary defaults to 0, secondary is required, and subordinate stays unset when absent.
  config.primary = Optional<uint8_t>(entry, "primary").value_or(0);
  config.secondary = Number<uint8_t>(entry, "secondary");
  config.subordinate = Optional<uint8_t>(entry, "subordinate");
  if (entry.contains("io_window")) config.io_window = ReadWindow(entry, "io_window");
  if (entry.contains("memory_window")) config.memory_window = ReadWindow(entry, "memory_window");
  if (entry.contains("prefetch_window")) config.prefetch_window = ReadWindow(entry, "prefetch_window");
  return config;
}

IsaBridgeConfig ReadIsaBridge(const json& entry) {
  IsaBridgeConfig config;
  if (!entry.contains("pm_base")) return config;
  // An explicit null empties pm_base, while an absent key keeps IsaBridgeConfig's own default.
  if (entry.at("pm_base").is_null()) {
    config.pm_base.reset();
    return config;
  }
  config.pm_base = Number<uint16_t>(entry, "pm_base");
  // The low seven bits must be clear: 0x400 and 0x480 pass, 0x410 is refused.
  if ((*config.pm_base & 0x7F) != 0) throw MachineFileError("pm_base " + Hex(*config.pm_base) + " is not 128-byte aligned");
  return config;
}

template <typename T>
T Bounded(const json& node, const char* field, T fallback, T highest) {
  // The value is first bounded by T through Number and then by highest. For example, max_speed 9
  // is refused as above 7.
  const T value = Optional<T>(node, field).value_or(fallback);
  if (value > highest) throw MachineFileError(std::string(field) + " " + std::to_string(value) + " is above " + std::to_string(highest));
  return value;
}

PcieCapabilityConfig ReadPcie(const json& node) {
  PcieCapabilityConfig config;
  config.max_speed = Bounded<uint8_t>(node, "max_speed", 1, 7);
  config.max_width = Bounded<uint8_t>(node, "max_width", 16, 32);
  // speed and width default to the maxima just read and may not exceed them, so max_width 8 with
  // width 16 is refused.
  config.speed = Bounded<uint8_t>(node, "speed", config.max_speed, config.max_speed);
  config.width = Bounded<uint8_t>(node, "width", config.max_width, config.max_width);
  config.aspm_support = Bounded<uint8_t>(node, "aspm_support", 3, 3);
  config.port_number = Optional<uint8_t>(node, "port_number").value_or(0);
  config.device_capabilities = Optional<uint32_t>(node, "device_capabilities");
  config.link_capabilities = Optional<uint32_t>(node, "link_capabilities");
  config.slot_capabilities = Optional<uint32_t>(node, "slot_capabilities");
  config.device_control = Optional<uint16_t>(node, "device_control").value_or(config.device_control);
  config.device_status = Optional<uint16_t>(node, "device_status").value_or(0);
  config.link_control = Optional<uint16_t>(node, "link_control").value_or(0);
  config.link_status = Optional<uint16_t>(node, "link_status").value_or(0);
  config.slot_control = Optional<uint16_t>(node, "slot_control").value_or(0);
  config.slot_status = Optional<uint16_t>(node, "slot_status").value_or(0);
  return config;
}

PowerManagementConfig ReadPowerManagement(const json& node) {
  PowerManagementConfig config;
  config.d1 = node.value("d1", false);
  config.d2 = node.value("d2", false);
  config.state = Bounded<uint8_t>(node, "state", 0, 3);
  config.pme_support = Optional<uint16_t>(node, "pme_support").value_or(0);
  config.pme_status = node.value("pme_status", false);
  return config;
}

// A capability is its name alone ("pm", "agp", "pcie") or an object with the
// name in "id" and the block's settings.
CapabilityConfig ReadCapability(const json& item) {
  // A bare name reads its settings from a static empty object, so every lookup that follows finds
  // no field and takes its default.
  static const json kNoSettings = json::object();
  const json& settings = item.is_object() ? item : kNoSettings;
  CapabilityConfig config;
  config.name = item.is_object() ? item.at("id").get<std::string>() : item.get<std::string>();
  if (config.name != "pm" && config.name != "agp" && config.name != "pcie") {
    throw MachineFileError("unknown capability \"" + config.name + "\" (pm, agp or pcie)");
  }
  config.at = Optional<uint8_t>(settings, "at").value_or(0);
  // 0 leaves the offset to be chosen elsewhere. Any other value must be a multiple of 4 from 0x40,
  // past the 64-byte standard header: 0x40 and 0x44 pass, 0x3C and 0x42 are refused.
  if (config.at != 0 && (config.at % 4 != 0 || config.at < 0x40)) {
    throw MachineFileError("capability offset " + Hex(config.at) + " is not a dword from 0x40 on");
  }
  if (config.name == "pcie") {
    config.pcie = ReadPcie(settings);
    // Without a port key, pcie_port keeps the value CapabilityConfig gives it.
    if (settings.contains("port")) {
      config.pcie_port = ParseChoice(settings, "port", PciePortType::Endpoint,
                                     {{"endpoint", PciePortType::Endpoint},
                                      {"legacy_endpoint", PciePortType::LegacyEndpoint},
                                      {"root_port", PciePortType::RootPort},
                                      {"upstream_port", PciePortType::UpstreamPort},
                                      {"downstream_port", PciePortType::DownstreamPort},
                                      {"pcie_to_pci", PciePortType::PcieToPciBridge},
                                      {"pci_to_pcie", PciePortType::PciToPcieBridge},
                                      {"integrated_endpoint", PciePortType::IntegratedEndpoint}});
    }
  }
  if (config.name == "pm") config.pm = ReadPowerManagement(settings);
  return config;
}

BarKind ReadBarKind(const std::string& kind) {
  if (kind == "io") return BarKind::Io;
  if (kind == "mem32") return BarKind::Memory32;
  if (kind == "mem64") return BarKind::Memory64;
  // Names match exactly, and the caller passes mem32 when kind is absent.
  throw MachineFileError("unknown BAR kind \"" + kind + "\" (io, mem32 or mem64)");
}

void ReadCommonFields(DeviceConfig& config, const json& entry) {
  config.vendor = Optional<uint16_t>(entry, "vendor");
  config.device = Optional<uint16_t>(entry, "device");
  config.class_code = Optional<uint32_t>(entry, "class");
  if (config.class_code && *config.class_code > 0xFFFFFF) {
    throw MachineFileError("class " + Hex(*config.class_code) + " is wider than 24 bits");
  }
  config.revision = Optional<uint8_t>(entry, "revision");
  config.subsystem_vendor = Optional<uint16_t>(entry, "subsystem_vendor");
  config.subsystem = Optional<uint16_t>(entry, "subsystem");
  if (entry.contains("bars")) {
    for (const auto& bar : entry.at("bars")) {
      BarConfig read;
      read.index = Number<uint64_t>(bar, "index");
      read.definition.kind = ReadBarKind(bar.value("kind", "mem32"));
      read.definition.size = Number<uint64_t>(bar, "size");
      read.definition.prefetchable = bar.value("prefetchable", false);
      // The address defaults to 0, and RefuseWindowsInEcam skips any window at 0.
      read.definition.address = Optional<uint64_t>(bar, "address").value_or(0);
      config.bars.push_back(read);
    }
  }
  if (entry.contains("rom")) {
    const auto& rom = entry.at("rom");
    config.rom = RomBarConfig{Number<uint32_t>(rom, "size"), Optional<uint32_t>(rom, "address").value_or(0)};
  }
  if (entry.contains("capabilities")) {
    for (const auto& item : entry.at("capabilities")) config.capabilities.push_back(ReadCapability(item));
  }
  config.capability_list_fault =
      ParseChoice(entry, "capability_list_fault", CapabilityListFault::None,
                  {{"self_loop", CapabilityListFault::SelfLoop},
                   {"cycle", CapabilityListFault::Cycle},
                   {"into_header", CapabilityListFault::IntoHeader}});
  // A capability_list_fault is refused on a device that lists no capabilities.
  if (config.capability_list_fault != CapabilityListFault::None && config.capabilities.empty()) {
    throw MachineFileError("capability_list_fault needs a capability");
  }
  config.command = Optional<uint16_t>(entry, "command").value_or(0x0007);
  config.status = Optional<uint16_t>(entry, "status").value_or(0);
  // command defaults to 0x0007. status may hold only bits 8 and 11-15, so 0x8000 passes and 0x0010
  // is refused.
  if ((config.status & ~0xF900u) != 0) throw MachineFileError("status may hold only the error bits (0xF900)");
}

DeviceConfig ReadDevice(const json& entry) {
  DeviceConfig config;
  // kind and address are read with at() and get, so a missing or non-string value throws the
  // library's exception, which ReadDevices prefixes with the index.
  config.kind = entry.at("kind").get<std::string>();
  const DeviceKind* kind = FindDeviceKind(config.kind);
  if (kind == nullptr) throw MachineFileError("unknown kind \"" + config.kind + "\"");
  config.address = entry.at("address").get<std::string>();
  const Address address = ParseAddress(config.address);
  config.bus = address.bus;
  config.devfn = address.devfn;
  ReadCommonFields(config, entry);
  // Section fields are read only for the kind's own section; keys that belong to other sections
  // are ignored.
  if (kind->section == DeviceSection::kBridge) config.bridge = ReadBridge(entry);
  if (kind->section == DeviceSection::kAdapter) config.adapter = ReadAdapter(entry);
  if (kind->section == DeviceSection::kIsaBridge) config.isa_bridge = ReadIsaBridge(entry);
  if (kind->section == DeviceSection::kHostBridge) {
    config.host_bridge.mc = ReadBank(entry, "mc");
    config.host_bridge.faults = ReadFaults(entry, 0);
  }
  return config;
}

std::vector<DeviceConfig> ReadDevices(const json& entries) {
  if (!entries.is_array()) throw MachineFileError("pci must be a list of devices");
  std::vector<DeviceConfig> devices;
  for (size_t i = 0; i < entries.size(); ++i) {
    try {
      devices.push_back(ReadDevice(entries[i]));
    } catch (const std::exception& error) {
      // Every exception is prefixed with the device's index, as in: pci[2]: unknown kind "x".
      throw MachineFileError("pci[" + std::to_string(i) + "]: " + error.what());
    }
  }
  return devices;
}

}  // namespace

uint64_t NumberValue(const json& value, const std::string& what, uint64_t limit) {
  std::optional<uint64_t> number;
  if (value.is_number_unsigned()) {
    number = value.get<uint64_t>();
  } else if (value.is_number_integer() && value.get<int64_t>() >= 0) {
    number = value.get<uint64_t>();
  } else if (value.is_string()) {
    const std::string text = value.get<std::string>();
    // A sign or blank would be taken by the conversion ("-1" as the largest
    // number): only digits and the 0x prefix.
    if (!text.empty() && std::isdigit(static_cast<unsigned char>(text[0]))) {
      try {
        size_t used = 0;
        // Base 0 makes stoull read "0x1F" as hex, "010" as octal 8 and "16" as decimal. used must
        // cover the whole text, so "12abc" is refused, and text out of range throws and is caught,
        // leaving number empty.
        const uint64_t converted = std::stoull(text, &used, 0);
        if (used == text.size()) number = converted;
      } catch (const std::exception&) {
      }
    }
  }
  if (!number) throw MachineFileError(what + " must be a non-negative number (or a string such as \"0x1F\")");
  // The bound is applied to the full 64-bit value before any caller narrows it, so "0x100" with
  // limit 0xFF fails here.
  if (*number > limit) throw MachineFileError(what + " " + Hex(*number) + " is larger than " + Hex(limit));
  return *number;
}

nlohmann::json ParseMachineText(std::string_view text) {
  // The callback sees each object or array start together with its depth and throws once that
  // depth reaches kMaxNesting; returning true keeps every value.
  const auto depth_limit = [](int depth, json::parse_event_t event, json&) {
    if ((event == json::parse_event_t::object_start || event == json::parse_event_t::array_start) &&
        depth >= kMaxNesting) {
      throw MachineFileError("nests deeper than " + std::to_string(kMaxNesting) + " levels");
    }
    return true;
  };
  try {
    return json::parse(text.begin(), text.end(), depth_limit);
  } catch (const json::exception& error) {  // a syntax error or a number out of range
    throw MachineFileError(std::string("is not valid JSON: ") + error.what());
  }
}

namespace {

// The chipset decodes its memory-mapped configuration space before any
// window: a BAR or ROM window placed there would read all ones.
void RefuseWindowsInEcam(const MachineConfig& config) {
  const std::optional<uint64_t> base = config.ecam_base.value_or(SimMachine::kDefaultEcamBase);
  if (!base) return;
  // Overlap is tested on last bytes, using size - 1 on each side. For example, a window starting
  // 0x1000 below base with size 0x2000 ends at base + 0xFFF and is refused.
  const uint64_t last = *base + (SimMachine::kEcamSize - 1);
  const auto refuse = [&](const DeviceConfig& device, const std::string& window, uint64_t address, uint64_t size) {
    // An address or size of 0 is skipped, so BARs left at the default address are never refused.
    if (address == 0 || size == 0 || address > last || address + (size - 1) < *base) return;
    throw MachineFileError(device.address + " " + window + " at " + Hex(address) +
                           " lies in the memory-mapped configuration space " + Hex(*base) + "-" + Hex(last) +
                           " (move the window or ecam_base)");
  };
  for (const DeviceConfig& device : config.devices) {
    for (const BarConfig& bar : device.bars) {
      // I/O BARs lie outside memory space and cannot overlap the configuration window.
      if (bar.definition.kind == BarKind::Io) continue;
      refuse(device, "BAR " + std::to_string(bar.index), bar.definition.address, bar.definition.size);
    }
    if (device.rom) refuse(device, "ROM BAR", device.rom->address, device.rom->size);
  }
}

}  // namespace

MachineConfig ReadMachineConfig(const json& document) {
  if (!document.is_object()) throw MachineFileError("the document must be a JSON object");
  MachineConfig config;
  if (document.contains("start_time")) config.start_time = ParseTime(document.at("start_time").get<std::string>());
  config.pci_bios = ParseChoice(document, "pci_bios", PciBiosMode::Present,
                                {{"present", PciBiosMode::Present},
                                 {"absent", PciBiosMode::Absent},
                                 {"ones_at_bus0_dev0", PciBiosMode::OnesAtBus0Dev0}});
  if (document.contains("ecam_base")) {
    const auto& base = document.at("ecam_base");
    // A null and an absent key are kept apart: null stores an empty value, while absence leaves
    // the field as MachineConfig sets it for the default in RefuseWindowsInEcam.
    config.ecam_base = base.is_null() ? std::nullopt : std::optional<uint64_t>(NumberValue(base, "ecam_base"));
  }
  if (document.contains("acpi")) config.acpi = ReadAcpi(document.at("acpi"));
  if (document.contains("dpmi")) {
    const auto& dpmi = document.at("dpmi");
    config.dpmi.refuse_all = dpmi.value("refuse_all", false);
    if (dpmi.contains("refuse")) {
      // Each address goes through NumberValue with that function's default limit.
      for (const auto& address : dpmi.at("refuse")) config.dpmi.refuse.push_back(NumberValue(address, "dpmi.refuse"));
    }
  }
  // A console object without keys gives the empty string.
  if (document.contains("console")) config.keys = document.at("console").value("keys", "");
  if (document.contains("pci")) config.devices = ReadDevices(document.at("pci"));
  // The ECAM check runs last because it needs both the devices and ecam_base.
  RefuseWindowsInEcam(config);
  return config;
}

}  // namespace sim
