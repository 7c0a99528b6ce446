#include "sim/i2c/I2CSlaveKinds.h"

#include <gtest/gtest.h>

#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "sim/i2c/I2CByteBus.h"
#include "sim/i2c/I2CRegisterDevice.h"
#include "sim/i2c/Lm63Sensor.h"
#include "sim/config/MachineConfig.h"

namespace sim {
namespace {

// A slave entry's fields as the machine file's reader would hand them over.
class Fields : public I2CSlaveFields {
 public:
  std::map<std::string, std::string> text;
  std::map<std::string, std::map<uint32_t, uint32_t>> banks;

  std::optional<std::string> Text(const char* field) const override {
    const auto it = text.find(field);
    return it == text.end() ? std::nullopt : std::optional<std::string>(it->second);
  }
  std::map<std::string, uint32_t> numbers;
  std::map<std::string, double> decimals;

  std::map<uint32_t, uint32_t> Bank(const char* field, uint32_t) const override {
    const auto it = banks.find(field);
    return it == banks.end() ? std::map<uint32_t, uint32_t>() : it->second;
  }
  std::map<std::string, std::vector<uint32_t>> lists;
  std::vector<uint32_t> Numbers(const char* field, uint32_t) const override {
    const auto it = lists.find(field);
    return it == lists.end() ? std::vector<uint32_t>() : it->second;
  }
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
  if (kind == "lm63") return 0x98;
  if (kind == "lm64") return 0x9C;
  return 0xA2;
}

std::unique_ptr<I2CSlave> Make(const Clock& clock, const char* kind, uint8_t address, const Fields& fields,
                               FaultConfig faults = {}) {
  const I2CSlaveConfig config{.kind = kind,
                              .address = address,
                              .faults = faults,
                              .record = I2CSlaveKindOf(kind).read(fields, address)};
  return MakeI2CSlave(clock, config);
}

// Writes `bytes` after the address; then, when n > 0, reads n bytes after a
// repeated START. Empty when the address is not acknowledged.
std::vector<uint8_t> Transfer(I2CByteBus& bus, uint8_t address, std::vector<uint8_t> bytes, size_t n) {
  std::vector<uint8_t> read;
  if (!bus.Start(address)) return read;
  for (const uint8_t byte : bytes) bus.Write(byte);
  if (n > 0 && bus.Start(address | 1)) {
    for (size_t i = 0; i < n; ++i) {
      read.push_back(bus.Read());
      bus.Acknowledge(i + 1 < n);
    }
  }
  bus.Stop();
  return read;
}

TEST(I2CSlaveKinds, EveryRowIsFoundByItsNameAndBuildsASlaveAtItsAddress) {
  Clock clock;
  ASSERT_FALSE(I2CSlaveKinds().empty());
  for (const I2CSlaveKind& kind : I2CSlaveKinds()) {
    SCOPED_TRACE(kind.name);
    EXPECT_EQ(FindI2CSlaveKind(kind.name), &kind);
    EXPECT_NE(I2CSlaveKindNames().find(kind.name), std::string::npos);
    const uint8_t address = AddressOf(kind.name);
    const std::unique_ptr<I2CSlave> slave = Make(clock, kind.name, address, Fields());
    EXPECT_TRUE(slave->Address(address));
    EXPECT_FALSE(slave->Address(address + 2));
  }
  EXPECT_EQ(FindI2CSlaveKind("fan"), nullptr);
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
  EXPECT_EQ(Transfer(bus, 0xE0, {}, 2), (std::vector<uint8_t>{0x01, 0x0A}));  // from 0x19, where 0x18's read left it
  EXPECT_EQ(Transfer(bus, 0xE0, {0x1A}, 1), (std::vector<uint8_t>{0x0A}));

  registers.banks["registers"] = {{0x100, 0x01}};
  eeprom.text["part"] = "24C99";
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
  EXPECT_EQ(Transfer(bus, 0x98, {0x00}, 4), (std::vector<uint8_t>{0x19, 0x00, 0x44, 0x80}));
  EXPECT_EQ(Transfer(bus, 0x98, {0x02}, 1), (std::vector<uint8_t>{0x40}));  // the latch read once
  Transfer(bus, 0x98, {0x00, 0x55, 0x66, 0x00, 0x01}, 0);  // reading, no row, status: unchanged
  EXPECT_EQ(Transfer(bus, 0x98, {0x00}, 4), (std::vector<uint8_t>{0x1A, 0x00, 0x40, 0x81}));
  EXPECT_EQ(sensor.configured, (std::vector<uint8_t>{0x01}));
  EXPECT_EQ(sensor.Register(0x03), 0x81);
  EXPECT_EQ(sensor.Register(0x01), 0x00);
  EXPECT_THROW(sensor.SetRegister(0x01, 1), std::logic_error);

  constexpr I2CRegisterRow kUnsorted[] = {{.reg = 2, .name = "B"}, {.reg = 1, .name = "A"}};
  EXPECT_THROW(I2CRegisterDevice(0x98, kUnsorted), std::logic_error);
}

TEST(Lm63Sensor, ReadingsInTwosComplementAndTheFanAsATachometerCount) {
  Clock clock;
  const struct {
    double celsius;
    uint32_t rpm;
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

}  // namespace
}  // namespace sim
