/*
 * Tests the table of I2C slave kinds, the register-device base class and the LM63/LM64 and ADT7473
 * sensor models, all by bus transactions on an I2CByteBus. A kind's read turns the Fields maps
 * into a record, and MakeI2CSlave builds the slave from that record, its kind name, address and
 * faults. Transfer, and the Get, Put and Count helpers built on it, express every register access
 * as START, pointer and data writes, then a repeated START and reads. Every refused field is
 * checked against its exact MachineFileError text.
 */
#include "sim/i2c/I2CSlaveKinds.h"

#include <gtest/gtest.h>

#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "sim/i2c/Adt7473.h"
#include "sim/i2c/I2CByteBus.h"
#include "sim/i2c/I2CRegisterDevice.h"
#include "sim/i2c/Lm63Sensor.h"
#include "sim/config/MachineConfig.h"

namespace sim {
namespace {

// A slave entry's fields as the machine file's reader would hand them over.
class Fields : public I2CSlaveFields {
 public:
  // Each field kind has its own map, looked up by field name; a name not present is absent, never
  // zero.
  std::map<std::string, std::string> text;
  std::map<std::string, std::map<uint32_t, uint32_t>> banks;

  // A missing text field comes back as nullopt rather than an empty string, so a reader can tell
  // "not given" apart from "given empty".
  std::optional<std::string> Text(const char* field) const override {
    const auto it = text.find(field);
    return it == text.end() ? std::nullopt : std::optional<std::string>(it->second);
  }
  std::map<std::string, uint32_t> numbers;
  std::map<std::string, double> decimals;

  // The second argument is ignored here, and a missing bank yields an empty map.
  std::map<uint32_t, uint32_t> Bank(const char* field, uint32_t) const override {
    const auto it = banks.find(field);
    return it == banks.end() ? std::map<uint32_t, uint32_t>() : it->second;
  }
  std::map<std::string, std::vector<uint32_t>> lists;
  // A missing list yields an empty vector, which is how a "registers" slave gets no refused
  // registers.
  std::vector<uint32_t> Numbers(const char* field, uint32_t) const override {
    const auto it = lists.find(field);
    return it == lists.end() ? std::vector<uint32_t>() : it->second;
  }
  // The second argument is ignored here as well; only the map decides whether the number is
  // present.
  std::optional<uint32_t> Number(const char* field, uint32_t) const override {
    const auto it = numbers.find(field);
    return it == numbers.end() ? std::nullopt : std::optional<uint32_t>(it->second);
  }
  std::optional<double> Decimal(const char* field) const override {
    const auto it = decimals.find(field);
    return it == decimals.end() ? std::nullopt : std::optional<double>(it->second);
  }
};

// An address each kind takes: the sensors have fixed ones.
uint8_t AddressOf(const std::string& kind) {
  // The fixed sensor addresses match the ones their readers accept further down (LM63 only 0x98,
  // LM64 0x30 or 0x9C, ADT7473 0x58/0x5A/0x5C); 0xA2 falls in the EEPROM range 0xA0-0xAE.
  if (kind == "lm63") return 0x98;
  if (kind == "lm64") return 0x9C;
  if (kind == "adt7473") return 0x5C;
  return 0xA2;
}

std::unique_ptr<I2CSlave> Make(const Clock& clock, const char* kind, uint8_t address, const Fields& fields,
                               FaultConfig faults = {}) {
  // The kind's read runs first and may throw MachineFileError, so a bad field never reaches
  // MakeI2CSlave.
  const I2CSlaveConfig config{.kind = kind,
                              .address = address,
                              .faults = faults,
                              .record = I2CSlaveKindOf(kind).read(fields, address)};
  return MakeI2CSlave(clock, config);
}

// Writes `bytes` after the address; then, when n > 0, reads n bytes after a
// repeated START. Empty when the address is not acknowledged.
std::vector<uint8_t> Transfer(I2CByteBus& bus, uint8_t address, std::vector<uint8_t> bytes, size_t n) {
  // Whether each written byte is acknowledged is ignored; callers that need it use Start and Write
  // directly.
  std::vector<uint8_t> read;
  if (!bus.Start(address)) return read;
  for (const uint8_t byte : bytes) bus.Write(byte);
  // With n == 0 this is a plain write, which is how Put sets a register.
  if (n > 0 && bus.Start(address | 1)) {
    for (size_t i = 0; i < n; ++i) {
      read.push_back(bus.Read());
      // Every byte but the last is acknowledged; the last is not, which tells the slave the read
      // ends there.
      bus.Acknowledge(i + 1 < n);
    }
  }
  bus.Stop();
  return read;
}

// The loop checks that each listed kind is found by its own name, appears in the names string used
// by the error message, and answers only at its own address.
TEST(I2CSlaveKinds, EveryRowIsFoundByItsNameAndBuildsASlaveAtItsAddress) {
  Clock clock;
  ASSERT_FALSE(I2CSlaveKinds().empty());
  for (const I2CSlaveKind& kind : I2CSlaveKinds()) {
    SCOPED_TRACE(kind.name);
    EXPECT_EQ(FindI2CSlaveKind(kind.name), &kind);
    EXPECT_NE(I2CSlaveKindNames().find(kind.name), std::string::npos);
    const uint8_t address = AddressOf(kind.name);
    const std::unique_ptr<I2CSlave> slave = Make(clock, kind.name, address, Fields());
    // address + 2 is the next 8-bit write address, so this shows the slave does not answer on
    // neighbouring addresses.
    EXPECT_TRUE(slave->Address(address));
    EXPECT_FALSE(slave->Address(address + 2));
  }
  EXPECT_EQ(FindI2CSlaveKind("fan"), nullptr);
  // FindI2CSlaveKind returns null for an unknown name, while I2CSlaveKindOf throws and lists every
  // known kind in its message.
  try {
    I2CSlaveKindOf("fan");
    ADD_FAILURE();
  } catch (const MachineFileError& error) {
    EXPECT_EQ(std::string(error.what()), "I2C slave kind \"fan\" is not one of " + I2CSlaveKindNames());
  }
}

TEST(I2CSlaveKinds, EachKindReadsItsOwnFields) {
  Clock clock;
  I2CByteBus bus;
  Fields registers;
  registers.banks["registers"] = {{0x00, 0x4D}, {0xFF, 0x01}};
  const auto sensor = Make(clock, "registers", 0x98, registers);
  Fields eeprom;
  eeprom.text["part"] = "24C16";
  const auto memory = Make(clock, "eeprom", 0xA0, eeprom);
  bus.Attach(*sensor);
  bus.Attach(*memory);
  // Reading two bytes from 0xFF returns 0x01 and then register 0x00's 0x4D, so the pointer wraps
  // from 0xFF to 0x00.
  EXPECT_EQ(Transfer(bus, 0x98, {0xFF}, 2), (std::vector<uint8_t>{0x01, 0x4D}));  // the pointer wraps
  EXPECT_EQ(Transfer(bus, 0xA0, {0x10}, 1), (std::vector<uint8_t>{0xFF}));        // erased

  // A refused register's pointer byte is not acknowledged and the pointer
  // stays where it was; its neighbours answer.
  Fields refusing;
  refusing.banks["registers"] = {{0x18, 0x21}, {0x19, 0x01}, {0x1A, 0x0A}};
  refusing.lists["refuse"] = {0x19};
  const auto regulator = Make(clock, "registers", 0xE0, refusing);
  bus.Attach(*regulator);
  EXPECT_EQ(Transfer(bus, 0xE0, {0x18}, 1), (std::vector<uint8_t>{0x21}));
  ASSERT_TRUE(bus.Start(0xE0));
  EXPECT_FALSE(bus.Write(0x19));
  bus.Stop();
  // The read of 0x18 moved the pointer to 0x19 and the refused write left it there; reading 0x19
  // in sequence still answers 0x01, so "refuse" only stops the pointer being set to it.
  EXPECT_EQ(Transfer(bus, 0xE0, {}, 2), (std::vector<uint8_t>{0x01, 0x0A}));  // from 0x19, where 0x18's read left it
  EXPECT_EQ(Transfer(bus, 0xE0, {0x1A}, 1), (std::vector<uint8_t>{0x0A}));

  registers.banks["registers"] = {{0x100, 0x01}};
  eeprom.text["part"] = "24C99";
  // The fields are references, so the registers and eeprom entries see the changed bank and part
  // name set just above.
  const struct {
    const char* kind;
    uint8_t address;
    const Fields& fields;
    std::string message;
  } refused[] = {
      {"registers", 0x98, registers, "I2C register 0x100 is not a byte register"},
      {"eeprom", 0xA0, eeprom, "I2C EEPROM part \"24C99\" is not known"},
      {"eeprom", 0x98, Fields(), "I2C EEPROM address 0x98 is not 0xA0-0xAE"},
  };
  for (const auto& c : refused) {
    try {
      I2CSlaveKindOf(c.kind).read(c.fields, c.address);
      ADD_FAILURE() << c.message;
    } catch (const MachineFileError& error) {
      EXPECT_EQ(error.what(), c.message);
    }
  }
}

// kAbsent makes the slave acknowledge nothing, so Transfer returns empty; a fault the "nak" kind
// does not list is refused when the slave is built.
TEST(I2CSlaveKinds, AFaultTheKindDoesNotShowIsRefusedAndOneItShowsHolds) {
  Clock clock;
  FaultConfig absent;
  absent.given = Bit(Fault::kAbsent);
  I2CByteBus bus;
  const auto gone = Make(clock, "registers", 0x98, Fields(), absent);
  bus.Attach(*gone);
  EXPECT_TRUE(Transfer(bus, 0x98, {0x00}, 1).empty());

  FaultConfig cut;
  cut.given = Bit(Fault::kCutAfterBytes);
  cut.cut_after_bytes = 1;
  try {
    Make(clock, "nak", 0x70, Fields(), cut);
    ADD_FAILURE();
  } catch (const MachineFileError& error) {
    EXPECT_EQ(std::string(error.what()), "a nak I2C slave cannot show the fault \"cut_after_bytes\"");
  }
}

// A sensor's shape: a read-only reading, an alarm latch, a configuration
// register with a hook and registers without rows.
constexpr I2CRegisterRow kSensorRows[] = {
    {.reg = 0x00, .name = "TEMP", .reset = 0x19, .read_only = 0xFF, .hook = RegisterHook::kRead},
    {.reg = 0x02, .name = "STATUS", .reset = 0x44, .read_only = 0xFF, .clear_on_read = 0x04},
    {.reg = 0x03, .name = "CONFIG", .reset = 0x80, .read_only = 0x80, .hook = RegisterHook::kWrite},
};

// Its read hook returns the stored value plus the count of earlier hooked reads, so the first TEMP
// read gives 0x19 and the second 0x1A; its write hook records values written to CONFIG only.
class Sensor : public I2CRegisterDevice {
 public:
  Sensor() : I2CRegisterDevice(0x98, kSensorRows) {}
  std::vector<uint8_t> configured;
  int reads = 0;

 private:
  uint8_t OnRead(const I2CRegisterRow&, uint8_t value) override { return static_cast<uint8_t>(value + reads++); }
  void OnWrite(const I2CRegisterRow& row, uint8_t value) override {
    if (row.reg == 0x03) configured.push_back(value);
  }
};

TEST(I2CRegisterDevice, RowsGiveResetReadOnlyClearOnReadAndHooks) {
  Sensor sensor;
  I2CByteBus bus;
  bus.Attach(sensor);
  // Register 0x01 has no row and reads 0x00; STATUS is shown with its 0x04 latch still set.
  EXPECT_EQ(Transfer(bus, 0x98, {0x00}, 4), (std::vector<uint8_t>{0x19, 0x00, 0x44, 0x80}));
  // 0x44 with clear_on_read 0x04 becomes 0x40 once it has been read.
  EXPECT_EQ(Transfer(bus, 0x98, {0x02}, 1), (std::vector<uint8_t>{0x40}));  // the latch read once
  // Writing from 0x00: TEMP and STATUS are fully read only and 0x01 has no row, so only 0x01
  // reaches CONFIG, whose read-only bit 7 stays set, giving 0x81.
  Transfer(bus, 0x98, {0x00, 0x55, 0x66, 0x00, 0x01}, 0);  // reading, no row, status: unchanged
  EXPECT_EQ(Transfer(bus, 0x98, {0x00}, 4), (std::vector<uint8_t>{0x1A, 0x00, 0x40, 0x81}));
  EXPECT_EQ(sensor.configured, (std::vector<uint8_t>{0x01}));
  EXPECT_EQ(sensor.Register(0x03), 0x81);
  EXPECT_EQ(sensor.Register(0x01), 0x00);
  // A register with no row cannot be set directly; rows must also be sorted by register.
  EXPECT_THROW(sensor.SetRegister(0x01, 1), std::logic_error);

  constexpr I2CRegisterRow kUnsorted[] = {{.reg = 2, .name = "B"}, {.reg = 1, .name = "A"}};
  EXPECT_THROW(I2CRegisterDevice(0x98, kUnsorted), std::logic_error);
}

TEST(Lm63Sensor, ReadingsInTwosComplementAndTheFanAsATachometerCount) {
  Clock clock;
  const struct {
    double celsius;
    uint32_t rpm;
    // The four bytes are the whole degrees at 0x01, the eighths at 0x10 in bits 5-7, and the
    // tachometer count low then high. For example 25.375 gives 0x19 and 3 << 5 = 0x60, and -0.875
    // is -7 eighths, or 0xFF20 as 16 bits.
    std::vector<uint8_t> bytes;  // 0x01, 0x10 and 0x46, 0x47
  } cases[] = {
      {25.375, 21093, {0x19, 0x60, 0x00, 0x01}},  // 5400000 / 21093 = 256
      {-0.875, 5400, {0xFF, 0x20, 0xE8, 0x03}},
      {-128, 0, {0x80, 0x00, 0xFF, 0xFF}},          // a stopped fan
      {127.875, 50, {0x7F, 0xE0, 0xFF, 0xFF}},      // slower than the counter reaches
  };
  for (const auto& c : cases) {
    Fields fields;
    fields.decimals["temperature"] = c.celsius;
    fields.numbers["rpm"] = c.rpm;
    const auto sensor = Make(clock, "lm63", 0x98, fields);
    I2CByteBus bus;
    bus.Attach(*sensor);
    std::vector<uint8_t> bytes = Transfer(bus, 0x98, {0x01}, 1);
    // Each register is read in a transaction of its own.
    for (const uint8_t reg : {0x10, 0x46, 0x47}) bytes.push_back(Transfer(bus, 0x98, {reg}, 1).at(0));
    EXPECT_EQ(bytes, c.bytes) << c.celsius;
  }
}

TEST(Lm63Sensor, IdentifiesItselfAndTakesAPwmValueOnlyWhileProgrammingIsEnabled) {
  Clock clock;
  Fields fields;
  fields.numbers["pwm_config"] = 0x1F;
  fields.numbers["pwm"] = 0x10;
  const auto lm63 = Make(clock, "lm63", 0x98, fields);
  const auto lm64 = Make(clock, "lm64", 0x30, Fields());
  I2CByteBus bus;
  bus.Attach(*lm63);
  bus.Attach(*lm64);
  EXPECT_EQ(Transfer(bus, 0x98, {0xFE}, 2), (std::vector<uint8_t>{0x01, 0x41}));
  EXPECT_EQ(Transfer(bus, 0x30, {0xFE}, 2), (std::vector<uint8_t>{0x01, 0x51}));
  EXPECT_EQ(Transfer(bus, 0x30, {0x4A}, 1), (std::vector<uint8_t>{0x38}));  // power-on

  auto& sensor = dynamic_cast<Lm63Sensor&>(*lm63);
  Transfer(bus, 0x98, {0x4C, 0x33}, 0);
  // pwm_config 0x1F has bit 5 clear, so the write to 0x4C is dropped; writing 0x3F to 0x4A sets
  // bit 5, and the next write to 0x4C takes.
  EXPECT_EQ(sensor.Register(0x4C), 0x10);  // bit 5 of 0x4A clear: refused
  Transfer(bus, 0x98, {0x4A, 0x3F}, 0);
  Transfer(bus, 0x98, {0x4C, 0x33}, 0);
  EXPECT_EQ(Transfer(bus, 0x98, {0x4C}, 1), (std::vector<uint8_t>{0x33}));
  Transfer(bus, 0x98, {0x01, 0x55}, 0);  // the readings are read only
  EXPECT_EQ(Transfer(bus, 0x98, {0x01}, 1), (std::vector<uint8_t>{0x00}));
  EXPECT_EQ(sensor.Register(0x4A), 0x3F);
}

TEST(Lm63Sensor, UnconvertedReadingsReadAllOnesForTheFirstReads) {
  Clock clock;
  Fields fields;
  fields.decimals["temperature"] = 25.375;
  FaultConfig faults;
  faults.given = Bit(Fault::kUnconvertedReads);
  faults.unconverted_reads = 3;
  const auto sensor = Make(clock, "lm64", 0x9C, fields, faults);
  I2CByteBus bus;
  bus.Attach(*sensor);
  std::vector<uint8_t> bytes;
  for (const uint8_t reg : {0x10, 0x01, 0xFE, 0x01, 0x10, 0x01}) bytes.push_back(Transfer(bus, 0x9C, {reg}, 1).at(0));
  // Three reads of reading registers return 0xFF before real values appear; the identification
  // read at 0xFE is not one of them and answers 0x01 at once.
  EXPECT_EQ(bytes, (std::vector<uint8_t>{0xFF, 0xFF, 0x01, 0xFF, 0x60, 0x19}));
}

TEST(Lm63Sensor, FieldsOutsideTheSensorsRangeAreRefused) {
  Fields fraction;
  fraction.decimals["temperature"] = 0.1;
  Fields hot;
  hot.decimals["temperature"] = 128;
  const struct {
    const char* kind;
    uint8_t address;
    const Fields& fields;
    std::string message;
  } refused[] = {
      {"lm63", 0x9C, Fields(), "LM63 address 0x9C is not 0x98"},
      {"lm64", 0x98, Fields(), "LM64 address 0x98 is not 0x30 or 0x9C"},
      {"lm63", 0x98, fraction, "sensor temperature 0.1 is not a multiple of 0.125 from -128 to 127.875"},
      {"lm64", 0x30, hot, "sensor temperature 128 is not a multiple of 0.125 from -128 to 127.875"},
  };
  for (const auto& c : refused) {
    try {
      I2CSlaveKindOf(c.kind).read(c.fields, c.address);
      ADD_FAILURE() << c.message;
    } catch (const MachineFileError& error) {
      EXPECT_EQ(error.what(), c.message);
    }
  }
}


// One register's byte, and a register write.
uint8_t Get(I2CByteBus& bus, uint8_t address, uint8_t reg) { return Transfer(bus, address, {reg}, 1).at(0); }
// Count reads the low and high bytes in two separate transactions and puts them together
// little-endian.
void Put(I2CByteBus& bus, uint8_t address, uint8_t reg, uint8_t value) { Transfer(bus, address, {reg, value}, 0); }
uint16_t Count(I2CByteBus& bus, uint8_t address, uint8_t low) {
  return static_cast<uint16_t>(Get(bus, address, low) | Get(bus, address, low + 1) << 8);
}

TEST(Adt7473, TemperaturesWithQuartersAndFansInAutomaticAndManualDuty) {
  Clock clock;
  Fields fields;
  fields.decimals = {{"temperature", 45.25}, {"local_temperature", 30}, {"remote2_temperature", -0.25}};
  fields.banks["max_rpm"] = {{0, 3000}, {2, 2000}};
  fields.banks["pwm_config"] = {{0, 0x02}, {2, 0xE2}};
  const auto slave = Make(clock, "adt7473", 0x5C, fields);
  I2CByteBus bus;
  bus.Attach(*slave);
  // Whole degrees are stored plus 64, with the remainder rounded down: 45.25 gives 109, 30 gives
  // 94, and -0.25 gives -1 + 64 = 63.
  EXPECT_EQ(Transfer(bus, 0x5C, {0x25}, 3), (std::vector<uint8_t>{109, 94, 63}));  // whole degrees + 64
  EXPECT_EQ(Get(bus, 0x5C, 0x77), 1 << 2 | 3 << 6);                              // quarters
  EXPECT_EQ(Transfer(bus, 0x5C, {0x3D}, 3), (std::vector<uint8_t>{0x73, 0x41, 0x68}));

  // Fan 1 by remote 1: the minimum duty 0x80 up to 40 degrees, full at 80.
  EXPECT_EQ(Get(bus, 0x5C, 0x30), 144);
  // The fan's speed is max_rpm scaled by the duty out of 255: 3000 * 144 / 255 = 1694 rpm, so the
  // count is 5400000 / 1694.
  EXPECT_EQ(Count(bus, 0x5C, 0x28), 5400000 / (3000 * 144 / 255));
  Put(bus, 0x5C, 0x30, 0x40);  // ignored outside manual mode
  EXPECT_EQ(Get(bus, 0x5C, 0x30), 144);
  Put(bus, 0x5C, 0x5C, 0xE2);  // manual
  Put(bus, 0x5C, 0x30, 128);
  EXPECT_EQ(Get(bus, 0x5C, 0x30), 128);
  // Duty 128 gives 3000 * 128 / 255 = 1505 rpm in integer arithmetic.
  EXPECT_EQ(Count(bus, 0x5C, 0x28), 5400000 / 1505);
  // Four pulses set for the two-pulse fan: twice the count.
  Put(bus, 0x5C, 0x7B, 0x57);
  EXPECT_EQ(Count(bus, 0x5C, 0x28), 2 * 5400000 / 1505);
  // Fan 3 in manual mode at duty 0, and fan 2 without a fan: no revolution.
  EXPECT_EQ(Count(bus, 0x5C, 0x2C), 0xFFFF);
  EXPECT_EQ(Count(bus, 0x5C, 0x2A), 0xFFFF);

  // Remote 1 above its high limit: status 1 bit 4.
  Put(bus, 0x5C, 0x4F, 64 + 45);
  EXPECT_EQ(Get(bus, 0x5C, 0x41), 0x10);
  // The temperature is given in thousandths of a degree: 20000 reads back as 20 + 64 = 84, and
  // with the reading below the limit of 45 the status bit clears again.
  dynamic_cast<Adt7473&>(*slave).SetTemperature(Adt7473::kRemote1, 20000);
  EXPECT_EQ(Get(bus, 0x5C, 0x41), 0);
  EXPECT_EQ(Get(bus, 0x5C, 0x25), 84);

  FaultConfig stopped;
  stopped.given = Bit(Fault::kFanStopped);
  Fields full;
  full.banks["max_rpm"] = {{0, 3000}};
  // kFanStopped yields the no-revolution count 0xFFFF even when the duty is at full.
  const auto still = Make(clock, "adt7473", 0x58, full, stopped);
  bus.Attach(*still);
  EXPECT_EQ(Count(bus, 0x58, 0x28), 0xFFFF);  // full speed at power-on (0x62), but stopped
}

TEST(Lm63Sensor, AFanOnThePwmOutputFollowsTheHostsValueOrTheTemperature) {
  Clock clock;
  Fields fields;
  fields.decimals["temperature"] = 25.375;
  fields.numbers = {{"max_rpm", 4000}, {"pwm_config", 0x18}};
  const auto slave = Make(clock, "lm64", 0x9C, fields);
  I2CByteBus bus;
  bus.Attach(*slave);
  EXPECT_EQ(Transfer(bus, 0x9C, {0x04}, 1), (std::vector<uint8_t>{0x08}));
  for (const auto& [reg, value] : std::map<uint8_t, uint8_t>{
           {0x07, 0x46}, {0x08, 0}, {0x16, 0xA4}, {0x19, 0x55}, {0x21, 0x0A}, {0x4D, 0x17}, {0xBF, 0}}) {
    EXPECT_EQ(Get(bus, 0x9C, reg), value) << int{reg};
  }
  // Automatic: the lowest duty at 25 degrees, half of 2 x 23 at 60.
  EXPECT_EQ(Count(bus, 0x9C, 0x46), 0xFFFF);
  // The temperature is given in eighths of a degree, so 60 * 8 reads back as 60 at register 0x01.
  dynamic_cast<Lm63Sensor&>(*slave).SetTemperature(60 * 8);
  // At 60 degrees the duty is 23 of the full 46, so the fan runs at half of 4000 rpm.
  EXPECT_EQ(Count(bus, 0x9C, 0x46), 10800000 / (2 * 2000));
  EXPECT_EQ(Get(bus, 0x9C, 0x01), 60);
  // The host's value: full duty.
  Put(bus, 0x9C, 0x4A, 0x38);
  Put(bus, 0x9C, 0x4C, 46);
  EXPECT_EQ(Count(bus, 0x9C, 0x46), 10800000 / (2 * 4000));

  FaultConfig stopped;
  stopped.given = Bit(Fault::kFanStopped);
  const auto still = Make(clock, "lm63", 0x98, fields, stopped);
  bus.Attach(*still);
  Put(bus, 0x98, 0x4A, 0x38);
  Put(bus, 0x98, 0x4C, 46);
  EXPECT_EQ(Count(bus, 0x98, 0x46), 0xFFFF);
}

// Each refusal comes from the adt7473 reader alone: an address outside its three, a temperature
// off the quarter-degree grid or outside -64 to 191.75, a fourth PWM output, or a pulse count
// above 8.
TEST(Adt7473, FieldsOutsideTheChipAreRefused) {
  Fields cold;
  cold.decimals["temperature"] = -64.25;
  Fields fourth;
  fourth.banks["max_rpm"] = {{3, 1000}};
  Fields pulses;
  pulses.banks["pulses"] = {{0, 9}};
  const struct {
    uint8_t address;
    const Fields& fields;
    std::string message;
  } refused[] = {
      {0x5E, Fields(), "ADT7473 address 0x5E is not 0x58, 0x5A or 0x5C"},
      {0x5C, cold, "sensor temperature -64.25 is not a multiple of 0.25 from -64 to 191.75"},
      {0x5C, fourth, "ADT7473 PWM output 3 is not 0-2"},
      {0x5C, pulses, "fan pulses 9 is not 1-8"},
  };
  for (const auto& c : refused) {
    try {
      I2CSlaveKindOf("adt7473").read(c.fields, c.address);
      ADD_FAILURE() << c.message;
    } catch (const MachineFileError& error) {
      EXPECT_EQ(error.what(), c.message);
    }
  }
}

}  // namespace
}  // namespace sim
