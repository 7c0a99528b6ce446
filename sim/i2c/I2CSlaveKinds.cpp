/*
 * Turns a machine file's I2C slave entries into device models through a table of kinds. In each
 * row, a reader checks the entry's fields and address and keeps them in a record derived from
 * I2CSlaveRecord, and a factory builds the model from that record. MakeI2CSlave finds the row by
 * name, rejects faults the row does not list, builds the model and then applies the configured
 * faults to it. Each factory casts the record back to the type its own reader made, so a row's
 * reader and factory must stay paired.
 */
#include "sim/i2c/I2CSlaveKinds.h"

#include <array>
#include <bitset>
#include <cmath>
#include <cstdio>
#include <string>

#include "sim/i2c/Adt7473.h"
#include "sim/i2c/Ads1112.h"
#include "sim/i2c/I2CEeprom.h"
#include "sim/i2c/I2CRegisterDevice.h"
#include "sim/i2c/Lm63Sensor.h"
#include "sim/config/MachineConfig.h"

namespace sim {
namespace {

// These are the faults that act through I2CSlave's own state, so any model can show them. Sensors
// add a stopped fan to them.
constexpr FaultBits kBusFaults = Bit(Fault::kAbsent) | Bit(Fault::kClockStretch) | Bit(Fault::kCutAfterBytes);
constexpr FaultBits kSensorFaults = kBusFaults | Bit(Fault::kFanStopped);

// "eeprom": a 24Cxx EEPROM whose address pins give its address.
struct EepromRecord : I2CSlaveRecord {
  const I2CEepromPart* part = nullptr;
};

std::shared_ptr<const I2CSlaveRecord> ReadEeprom(const I2CSlaveFields& fields, uint8_t address) {
  auto record = std::make_shared<EepromRecord>();
  // An entry with no part field is read as a 24C02.
  const std::string name = fields.Text("part").value_or("24C02");
  record->part = FindI2CEepromPart(name);
  if (record->part == nullptr) throw MachineFileError("I2C EEPROM part \"" + name + "\" is not known");
  // The mask accepts 0xA0 through 0xAF; bit 0 is the read flag of the 8-bit form.
  if ((address & 0xF0) != 0xA0) throw MachineFileError("I2C EEPROM address " + Hex(address) + " is not 0xA0-0xAE");
  return record;
}

std::unique_ptr<I2CSlave> MakeEeprom(const Clock& clock, uint8_t address, const I2CSlaveRecord* record) {
  const auto& eeprom = static_cast<const EepromRecord&>(*record);
  // Bits 3-1 of the address byte are the address pins. For example, 0xA6 shifted right is 0x53,
  // and 0x53 & 7 gives pins 3.
  return std::make_unique<I2CEeprom>(clock, *eeprom.part, static_cast<uint8_t>((address >> 1) & 7));
}

// "registers": 256 plain byte registers behind the pointer register.
struct RegistersRecord : I2CSlaveRecord {
  std::map<uint8_t, uint8_t> values;  // power-on values; others 0
  std::bitset<256> refused;           // registers whose pointer byte is not acknowledged
};

std::shared_ptr<const I2CSlaveRecord> ReadRegisters(const I2CSlaveFields& fields, uint8_t) {
  auto record = std::make_shared<RegistersRecord>();
  for (const auto& [index, value] : fields.Bank("registers", UINT32_MAX)) {
    // The bank is read without a limit and checked here, so the message can name the register that
    // does not fit in a byte.
    if (index > 0xFF || value > 0xFF) throw MachineFileError("I2C register " + Hex(index) + " is not a byte register");
    record->values[static_cast<uint8_t>(index)] = static_cast<uint8_t>(value);
  }
  for (uint32_t reg : fields.Numbers("refuse", 0xFF)) record->refused.set(reg);
  return record;
}

std::unique_ptr<I2CSlave> MakeRegisters(const Clock&, uint8_t address, const I2CSlaveRecord* record) {
  const auto& registers = static_cast<const RegistersRecord&>(*record);
  auto device = std::make_unique<I2CPlainRegisters>(address, registers.refused);
  // Power-on values are set after construction because the plain rows all reset to 0.
  for (const auto& [index, value] : registers.values) {
    device->SetRegister(index, value);
  }
  return device;
}

// "nak": acknowledges its address, refuses every byte written.
std::unique_ptr<I2CSlave> MakeRefusing(const Clock&, uint8_t address, const I2CSlaveRecord*) {
  return std::make_unique<I2CRefusingDevice>(address);
}

// "ads1112": the converter, with the count of each input (16-bit two's
// complement) by input number.
struct ConverterRecord : I2CSlaveRecord {
  std::array<int16_t, 4> counts{};
};

std::shared_ptr<const I2CSlaveRecord> ReadConverter(const I2CSlaveFields& fields, uint8_t) {
  auto record = std::make_shared<ConverterRecord>();
  for (const auto& [input, count] : fields.Bank("counts", 0xFFFF)) {
    if (input > 3) throw MachineFileError("ADS1112 input " + std::to_string(input) + " is not 0-3");
    // The value is 16-bit two's complement, so a count of 0xFFFF is stored as -1.
    record->counts[input] = static_cast<int16_t>(count);
  }
  return record;
}

std::unique_ptr<I2CSlave> MakeConverter(const Clock& clock, uint8_t address, const I2CSlaveRecord* record) {
  return std::make_unique<Ads1112>(clock, address, static_cast<const ConverterRecord&>(*record).counts);
}

// A temperature field in degrees, a multiple of 1/steps from low to high, as
// a count of those steps.
int32_t Steps(const I2CSlaveFields& fields, const char* field, int32_t steps, int32_t low, int32_t high) {
  // An absent field reads as 0 degrees, which is in range for both callers.
  const double celsius = fields.Decimal(field).value_or(0.0);
  const double count = celsius * steps;
  // The negated range test also rejects NaN. For example, 25.125 at steps 8 gives 201 and passes,
  // while 25.1 gives 200.8 and throws.
  if (!(count >= low && count <= high) || count != std::floor(count)) {
    char text[160];
    std::snprintf(text, sizeof text, "sensor %s %g is not a multiple of %g from %g to %g", field, celsius,
                  1.0 / steps, double(low) / steps, double(high) / steps);
    throw MachineFileError(text);
  }
  return static_cast<int32_t>(count);
}

uint32_t Pulses(uint32_t pulses) {
  if (pulses < 1 || pulses > 8) throw MachineFileError("fan pulses " + std::to_string(pulses) + " is not 1-8");
  return pulses;
}

// "lm63", "lm64": the remote diode's temperature in degrees (a multiple of
// 1/8), the fan at a fixed speed or the fan on the PWM output, and the
// power-on PWM configuration and value.
struct SensorRecord : I2CSlaveRecord {
  Lm63Board board;
};

std::shared_ptr<const I2CSlaveRecord> ReadSensor(const I2CSlaveFields& fields) {
  auto record = std::make_shared<SensorRecord>();
  // Eighths from -1024 to 1023 are -128 to 127.875 degrees.
  record->board.eighths = Steps(fields, "temperature", 8, -1024, 1023);
  record->board.rpm = fields.Number("rpm", UINT32_MAX).value_or(0);
  record->board.fan.max_rpm = fields.Number("max_rpm", UINT32_MAX).value_or(0);
  // An entry without pulses defaults to 2 per revolution; the value is then checked to be 1-8.
  record->board.fan.pulses = Pulses(fields.Number("pulses", UINT32_MAX).value_or(2));
  // A missing pwm_config defaults to 0x38, the same as Lm63Board's own default.
  record->board.pwm_config = static_cast<uint8_t>(fields.Number("pwm_config", 0xFF).value_or(0x38));
  record->board.pwm = static_cast<uint8_t>(fields.Number("pwm", 0xFF).value_or(0));
  return record;
}

std::shared_ptr<const I2CSlaveRecord> ReadLm63(const I2CSlaveFields& fields, uint8_t address) {
  // Address checks use the 8-bit form, so 0x98 is the 7-bit address 0x4C.
  if (address != 0x98) throw MachineFileError("LM63 address " + Hex(address) + " is not 0x98");
  return ReadSensor(fields);
}

std::shared_ptr<const I2CSlaveRecord> ReadLm64(const I2CSlaveFields& fields, uint8_t address) {
  if (address != 0x30 && address != 0x9C) throw MachineFileError("LM64 address " + Hex(address) + " is not 0x30 or 0x9C");
  return ReadSensor(fields);
}

std::unique_ptr<I2CSlave> MakeLm63(const Clock&, uint8_t address, const I2CSlaveRecord* record) {
  return std::make_unique<Lm63Sensor>(Lm63Sensor::Part::kLm63, address, static_cast<const SensorRecord&>(*record).board);
}

std::unique_ptr<I2CSlave> MakeLm64(const Clock&, uint8_t address, const I2CSlaveRecord* record) {
  return std::make_unique<Lm63Sensor>(Lm63Sensor::Part::kLm64, address, static_cast<const SensorRecord&>(*record).board);
}

// "adt7473": the three temperatures in degrees (multiples of 1/4), the fan
// on each PWM output and the outputs' power-on configuration, by output.
struct MonitorRecord : I2CSlaveRecord {
  Adt7473Board board;
};

std::shared_ptr<const I2CSlaveRecord> ReadMonitor(const I2CSlaveFields& fields, uint8_t address) {
  if (address != 0x58 && address != 0x5A && address != 0x5C) {
    throw MachineFileError("ADT7473 address " + Hex(address) + " is not 0x58, 0x5A or 0x5C");
  }
  auto record = std::make_shared<MonitorRecord>();
  const char* names[] = {"temperature", "local_temperature", "remote2_temperature"};
  for (size_t sensor = 0; sensor < 3; ++sensor) {
    // Quarter degrees become millidegrees at 250 each. For example, 25.25 degrees is 101 steps,
    // which gives 25250.
    record->board.millidegrees[sensor] = Steps(fields, names[sensor], 4, -256, 767) * 250;
  }
  // Checks an output index from a bank key and returns it unchanged, so that it can index the
  // three-element arrays.
  const auto output = [](uint32_t index) {
    if (index > 2) throw MachineFileError("ADT7473 PWM output " + std::to_string(index) + " is not 0-2");
    return index;
  };
  // Outputs left out of a bank keep the defaults of Adt7473Board.
  for (const auto& [index, rpm] : fields.Bank("max_rpm", UINT32_MAX)) record->board.fans[output(index)].max_rpm = rpm;
  for (const auto& [index, pulses] : fields.Bank("pulses", UINT32_MAX)) {
    record->board.fans[output(index)].pulses = Pulses(pulses);
  }
  for (const auto& [index, value] : fields.Bank("pwm_config", 0xFF)) {
    record->board.pwm_config[output(index)] = static_cast<uint8_t>(value);
  }
  return record;
}

std::unique_ptr<I2CSlave> MakeMonitor(const Clock&, uint8_t address, const I2CSlaveRecord* record) {
  return std::make_unique<Adt7473>(address, static_cast<const MonitorRecord&>(*record).board);
}

// This kind has no record, so the factory receives nullptr and must not read it.
std::shared_ptr<const I2CSlaveRecord> NoFields(const I2CSlaveFields&, uint8_t) { return nullptr; }

// Faults are checked against these rows before a model is built, and the messages list the kinds
// in this order.
constexpr I2CSlaveKind kKinds[] = {
    {.name = "eeprom", .faults = kBusFaults, .read = ReadEeprom, .make = MakeEeprom},
    {.name = "registers", .faults = kBusFaults, .read = ReadRegisters, .make = MakeRegisters},
    {.name = "nak", .faults = Bit(Fault::kAbsent) | Bit(Fault::kClockStretch), .read = NoFields, .make = MakeRefusing},
    {.name = "ads1112", .faults = kBusFaults | Bit(Fault::kStuckBusy), .read = ReadConverter, .make = MakeConverter},
    {.name = "lm63", .faults = kSensorFaults | Bit(Fault::kUnconvertedReads), .read = ReadLm63, .make = MakeLm63},
    {.name = "lm64", .faults = kSensorFaults | Bit(Fault::kUnconvertedReads), .read = ReadLm64, .make = MakeLm64},
    {.name = "adt7473", .faults = kSensorFaults, .read = ReadMonitor, .make = MakeMonitor},
};

}  // namespace

std::span<const I2CSlaveKind> I2CSlaveKinds() { return kKinds; }

const I2CSlaveKind* FindI2CSlaveKind(std::string_view name) {
  for (const I2CSlaveKind& kind : kKinds) {
    if (name == kind.name) return &kind;
  }
  return nullptr;
}

std::string I2CSlaveKindNames() {
  std::string names;
  // The separator is added before every name except the first, which gives "eeprom, registers,
  // nak, ads1112, lm63, lm64, adt7473".
  for (const I2CSlaveKind& kind : kKinds) names += (names.empty() ? "" : ", ") + std::string(kind.name);
  return names;
}

const I2CSlaveKind& I2CSlaveKindOf(std::string_view name) {
  const I2CSlaveKind* kind = FindI2CSlaveKind(name);
  if (kind == nullptr) {
    throw MachineFileError("I2C slave kind \"" + std::string(name) + "\" is not one of " + I2CSlaveKindNames());
  }
  return *kind;
}

// Every setting is written, including those that are off, so a fault missing from the
// configuration is cleared. Models without a busy flag, readings or a fan keep the virtual
// defaults, which ignore the settings.
void ApplyI2CSlaveFaults(const FaultConfig& faults, I2CSlave& slave) {
  slave.SetUnresponsive(faults.Has(Fault::kAbsent));
  slave.SetStuckBusy(faults.Has(Fault::kStuckBusy));
  slave.SetUnconvertedReads(faults.unconverted_reads);
  slave.SetFanStopped(faults.Has(Fault::kFanStopped));
  slave.SetClockStretch(Microseconds(faults.clock_stretch_us));
  slave.SetCutAfterBytes(faults.cut_after_bytes);
}

std::unique_ptr<I2CSlave> MakeI2CSlave(const Clock& clock, const I2CSlaveConfig& config) {
  const I2CSlaveKind& kind = I2CSlaveKindOf(config.kind);
  // The fault set is checked before the model is constructed, so a refused fault builds nothing.
  RefuseDisallowedFaults(std::string(kind.name) + " I2C slave", kind.faults, config.faults);
  // The record comes from the same row's reader, which is what makes the downcast in each factory
  // hold.
  std::unique_ptr<I2CSlave> slave = kind.make(clock, config.address, config.record.get());
  ApplyI2CSlaveFaults(config.faults, *slave);
  return slave;
}

}  // namespace sim
