// Temperature, fan and current through the flat interface on sim boards
// whose I2C lines carry the sensors and regulator controllers the thermal
// and current controls look for, and the capability bits the families
// publish for them.

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "ToolBoard.h"
#include "devlib/devices/Tool.h"
#include "sim/i2c/I2CRegisterDevice.h"

using devlib_test::BoardAdapter;
using devlib_test::I2CLines;
using devlib_test::RegisterSlave;
using devlib_test::ToolBoard;

namespace {

// Masks the thermal capability bits so each case compares only these; an LM63 sets fan control and
// temperature, while an LM64 sets all three.
constexpr uint32_t kThermalBits = kCapabilityLM64 | kCapabilityFanControl | kCapabilityTemperature;
// Masks the current capability bits: both controller recipes, the converter and the shared current
// bit.
constexpr uint32_t kCurrentBits = kCapabilityController7 | kCapabilityController8 | kCapabilityADS1112 | kCapabilityCurrent;

// An LM63 (0x98) or LM64 (0x30, 0x9C) at the address with its remote
// temperature, a fan at 21093 RPM (tachometer count 0x0100), PWM programming
// enabled (0x4A = 0x3F) and the PWM value 0x33; `more` adds fields.
std::string Sensor(uint8_t address, const std::string& celsius, const std::string& more = "") {
  char head[64];
  // The kind follows the address alone: 0x98 gives "lm63" and every other address gives "lm64".
  std::snprintf(head, sizeof head, R"({"kind": "%s", "address": "0x%02X", )", address == 0x98 ? "lm63" : "lm64",
                address);
  // celsius goes in unquoted, so a caller may pass either a number or a quoted string; more must
  // begin with a comma, since it lands between the pwm field and the closing brace.
  return head + std::string(R"("temperature": )") + celsius +
         R"(, "rpm": 21093, "pwm_config": "0x3F", "pwm": "0x33")" + more + "}";
}

// I2CLines takes each line's slaves as a JSON array; this wraps a single slave in one.
std::string List(const std::string& slave) { return "[" + slave + "]"; }

// A TX10 board (no internal sensor, I2C lines 0-2) with the I2C lines.
BoardAdapter Tx10(const std::string& lines) { return {"talmo", 0x9400, lines}; }

size_t Count(const std::string& text, const std::string& part) {
  size_t count = 0;
  // The search resumes one past each hit, so overlapping matches count too; the tests use this to
  // count register reads such as "98 10" in a trace.
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

// The thermal case of a Quessa board: its internal sensor at the register
// 0x740 in half degrees (bits 16-25).
std::string QuessaInternal(uint32_t halfDegrees, const std::string& lines) {
  // The value sits at bit 16 upward: 81 half degrees becomes 81 << 16 = 5308416, which reads back
  // as 40.5 °C.
  const std::string registers = R"({"registers": {"0x740": ")" + std::to_string(halfDegrees << 16) + R"("}})";
  // Joins lines without its last character to registers without its first, so both objects' keys
  // end up in one object; this relies on lines ending in a closing brace.
  return lines.empty() ? registers : lines.substr(0, lines.size() - 1) + ", " + registers.substr(1);
}

TEST(ToolThermal, AnLM63OnTheSecondLineGivesTemperatureFanAndPWM) {
  ToolBoard board({Tx10(I2CLines({{1, List(Sensor(0x98, "25.375"))}}))});
  DeviceData* h = board.Handle(0);
  // The LM63 publishes fan control and temperature, but not the LM64 bit.
  EXPECT_EQ(h->capabilities & kThermalBits, uint32_t{kCapabilityFanControl | kCapabilityTemperature});
  // Drops the traffic from detection, so the next trace holds only the reading.
  board.ClearTraces();
  EXPECT_EQ(ToolGetTemperature(h), 25.375L);
  // The eighths register 0x10 is read before the whole degrees in 0x01: 0x60 has 3 in its top
  // three bits, so 3/8 plus 0x19 = 25 gives 25.375.
  EXPECT_EQ(board.TakeTrace(0, 1), "S 98 10 Sr 99 r60- P S 98 01 Sr 99 r19- P");
  EXPECT_EQ(ToolGetFanSpeedRPM(h), 21093);
  EXPECT_EQ(ToolGetFanPWM(h), 0x33);
  // PWM programming starts enabled, so this write lands and reads back.
  ToolSetFanPWM(h, 0x44);
  EXPECT_EQ(ToolGetFanPWM(h), 0x44);
  EXPECT_EQ(ToolGetFanPWMMode(h), 1);
  // Gives direct access to the simulated registers, to check what the control wrote.
  auto& sensor = dynamic_cast<sim::I2CRegisterDevice&>(*board.Slave(0, 1, 0x98));
  board.ClearTraces();
  ToolSetFanPWMMode(h, 1);  // bit 10 clear: disables
  // Clearing the enable writes 0x1F to 0x4A, which is 0x3F with bit 5 cleared.
  EXPECT_NE(board.TakeTrace(0, 1).find("S 98 4A 1F P"), std::string::npos);
  EXPECT_EQ(sensor.Register(0x4A), 0x1F);
  EXPECT_EQ(ToolGetFanPWMMode(h), 0);
  ToolSetFanPWM(h, 0x55);  // the sensor keeps its value while programming is off
  EXPECT_EQ(ToolGetFanPWM(h), 0x44);
  // Re-enabling writes the full 0x3F back.
  ToolSetFanPWMMode(h, kToolFanPWMEnable);
  EXPECT_NE(board.TakeTrace(0, 1).find("S 98 4A 3F P"), std::string::npos);
  EXPECT_EQ(sensor.Register(0x4A), 0x3F);
  EXPECT_EQ(ToolGetFanPWMMode(h), 1);
  EXPECT_EQ(board.TakeTrace(0, 0) + board.TakeTrace(0, 2), "");
}

TEST(ToolThermal, SensorsAreFoundAddressFirstThenLine) {
  struct Case {
    const char* name;
    std::string lines;
    uint32_t bits;
    long double celsius;
  };
  // Across lines, 0x98 beats 0x30 and 0x30 beats 0x9C. A slave at 0x98 whose ID register 0xFE
  // reads 2 counts as no sensor, leaving no bits and 0 °C.
  const Case cases[] = {
      {"LM63 on line 2 beside an LM64 on line 0",
       I2CLines({{0, List(Sensor(0x30, "48"))}, {2, List(Sensor(0x98, "25.375"))}}),
       kCapabilityFanControl | kCapabilityTemperature, 25.375L},
      {"LM64 at 0x9C", I2CLines({{0, List(Sensor(0x9C, "48"))}}), kThermalBits, 48.0L},
      {"LM64 at 0x30 before 0x9C", I2CLines({{2, List(Sensor(0x30, "40"))}, {0, List(Sensor(0x9C, "48"))}}),
       kThermalBits, 40.0L},
      {"a sensor whose ID is not 1", I2CLines({{0, List(RegisterSlave(0x98, {{0xFE, 0x02}, {0x01, 0x19}}))}}), 0,
       0.0L},
  };
  for (const Case& c : cases) {
    // Each case builds its own board, so no case sees another case's sensors.
    ToolBoard board({Tx10(c.lines)});
    EXPECT_EQ(board.Handle(0)->capabilities & kThermalBits, c.bits) << c.name;
    EXPECT_EQ(ToolGetTemperature(board.Handle(0)), c.celsius) << c.name;
  }
}

TEST(ToolThermal, ReadingsInTwosComplementAndTheHigherOfBothSensors) {
  struct Case {
    const char* name;
    BoardAdapter adapter;
    long double celsius;
  };
  // The last case shows that the comparison is signed: the internal 2 half degrees, 1.0 °C, beats
  // the external -0.875 °C.
  const Case cases[] = {
      {"-0.875 without an internal sensor", Tx10(I2CLines({{0, List(Sensor(0x98, "-0.875"))}})), -0.875L},
      {"-54.75", Tx10(I2CLines({{0, List(Sensor(0x9C, R"("-54.75")"))}})), -54.75L},
      {"internal sensor only", {"quessa", 0x9440, QuessaInternal(81, "")}, 40.5L},
      {"internal higher", {"quessa", 0x9440, QuessaInternal(80, I2CLines({{1, List(Sensor(0x98, "25.375"))}}))}, 40.0L},
      {"external higher", {"quessa", 0x9440, QuessaInternal(40, I2CLines({{1, List(Sensor(0x98, "25.375"))}}))}, 25.375L},
      {"external below 0 beside a warmer internal one",
       {"quessa", 0x9440, QuessaInternal(2, I2CLines({{1, List(Sensor(0x98, "-0.875"))}}))}, 1.0L},
  };
  for (const Case& c : cases) {
    ToolBoard board({c.adapter});
    EXPECT_EQ(ToolGetTemperature(board.Handle(0)), c.celsius) << c.name;
  }
}

TEST(ToolThermal, TenRetriesServeOneReading) {
  struct Case {
    uint32_t unconverted;
    size_t lsbReads;
    long double celsius;
  };
  // An unconverted read returns 0xFF. As eighths that is 7/8; as whole degrees it is two's
  // complement -1. The third case therefore reads -1 + 0.875 = -0.125.
  const Case cases[] = {
      {5, 6, 25.375L},     // the sixth eighths read succeeds
      {11, 11, 25.875L},   // the 0xFF eighths stand after ten retries; the whole degrees are converted
      {12, 11, -0.125L},   // no retry left for the whole degrees: 0xFF with 0xFF eighths
  };
  for (const Case& c : cases) {
    // Passed as Sensor's more, hence the leading comma; the count is how many reads come back
    // unconverted.
    const std::string faults = R"(, "faults": {"unconverted_reads": )" + std::to_string(c.unconverted) + "}";
    ToolBoard board({Tx10(I2CLines({{0, List(Sensor(0x98, "25.375", faults))}}))});
    board.ClearTraces();
    EXPECT_EQ(ToolGetTemperature(board.Handle(0)), c.celsius) << c.unconverted;
    const std::string trace = board.TakeTrace(0, 0);
    EXPECT_EQ(Count(trace, "98 10"), c.lsbReads) << c.unconverted;
    // The whole degrees are read exactly once in every case, however many retries the eighths
    // took.
    EXPECT_EQ(Count(trace, "98 01"), 1u) << c.unconverted;
  }
}

TEST(ToolThermal, WithoutAFanSensorTheFanFunctionsTouchNoLine) {
  // Neither adapter is given I2C lines, so no fan sensor can be found.
  for (const BoardAdapter& adapter : {BoardAdapter{"talmo", 0x9400}, BoardAdapter{"quessa", 0x9440}}) {
    ToolBoard board({adapter});
    DeviceData* h = board.Handle(0);
    EXPECT_EQ(h->capabilities & kCapabilityFanControl, 0u) << adapter.family;
    board.ClearTraces();
    ToolSetFanPWM(h, 0x80);
    ToolSetFanPWMMode(h, kToolFanPWMEnable);
    EXPECT_EQ(ToolGetFanPWM(h), 0);
    EXPECT_EQ(ToolGetFanPWMMode(h), 0);
    EXPECT_EQ(ToolGetFanSpeedRPM(h), 0);
    EXPECT_EQ(ToolGetTemperature(h), 0.0L);
    for (uint32_t line = 0; line < 8; ++line) EXPECT_EQ(board.TakeTrace(0, line), "") << adapter.family << line;
  }
}

// A regulator controller at 0xE0 with its device ID in 0x1A.
std::string Controller(uint8_t id, const std::vector<std::pair<uint8_t, uint8_t>>& registers) {
  auto all = registers;
  // The ID register is appended after the caller's registers.
  all.push_back({0x1A, id});
  return RegisterSlave(0xE0, all);
}

TEST(ToolCurrent, ControllersByTheirDeviceID) {
  struct Case {
    const char* name;
    BoardAdapter adapter;
    uint32_t bits;
    uint8_t rail;
    long double amps;
  };
  // Register sets reused below: seven feeds the controller-7 and ID-9 cases, and eight feeds the
  // controller-8 and ID-0x0A cases.
  const std::vector<std::pair<uint8_t, uint8_t>> seven = {{0x15, 0x04}, {0x12, 0xFE}, {0x18, 0x40}};
  const std::vector<std::pair<uint8_t, uint8_t>> eight = {{0x1E, 0xFC}, {0x1F, 0x3E}, {0x04, 0x40}, {0x05, 0x01}, {0x0E, 0x02}};
  // Expected amps are kept as their arithmetic. For controller 7 that is 44 / 2 × 43.834 = 964.348
  // A. For rails 0 and 1 of controller 8 it is 124 / 124 × 38 × 2 = 76 A and 62 / 124 × 38 × 2 =
  // 38 A.
  const Case cases[] = {
      {"controller 7 on the second line, 0xFE capped at 44",
       Tx10(I2CLines({{1, List(Controller(7, seven))}})),
       kCapabilityController7 | kCapabilityCurrent, 0, 44.0L / 2 * (2 * 21.917)},
      {"controller 7 with divisor 0", Tx10(I2CLines({{0, List(Controller(7, {{0x15, 0x01}, {0x12, 0x10}, {0x18, 0x20}}))}})),
       kCapabilityController7 | kCapabilityCurrent, 0, 0.0L},
      {"controller 8, rail 0", Tx10(I2CLines({{0, List(Controller(8, eight))}})),
       kCapabilityController8 | kCapabilityCurrent, 0, 124.0L / 124 * 38 * 2},
      {"controller 8, rail 1", Tx10(I2CLines({{0, List(Controller(8, eight))}})),
       kCapabilityController8 | kCapabilityCurrent, 1, 62.0L / 124 * 38 * 2},
      {"controller 8, rail 2", Tx10(I2CLines({{0, List(Controller(8, eight))}})),
       kCapabilityController8 | kCapabilityCurrent, 2, 0.0L},
      {"ID 0x0A takes the controller-8 recipe", {"talmo", 0x9580, I2CLines({{2, List(Controller(0x0A, eight))}})},
       kCapabilityController8 | kCapabilityCurrent, 0, 76.0L},
      {"the regulator on a Quessa's line 1", {"quessa", 0x9440, I2CLines({{1, List(Controller(0x0A, eight))}})},
       kCapabilityController8 | kCapabilityCurrent, 0, 76.0L},
      {"ID 9 is none", Tx10(I2CLines({{0, List(Controller(9, seven))}, {1, List(Controller(9, seven))}})),
       0, 0, 0.0L},
  };
  for (const Case& c : cases) {
    ToolBoard board({c.adapter});
    EXPECT_EQ(board.Handle(0)->capabilities & kCurrentBits, c.bits) << c.name;
    // The amps come from floating products, so a 1e-9 tolerance replaces exact equality.
    EXPECT_NEAR(static_cast<double>(ToolGetCurrent(board.Handle(0), c.rail)), static_cast<double>(c.amps), 1e-9)
        << c.name;
  }
}

}  // namespace

namespace {

// An ADS1112 at 0x90 with the counts of its inputs (machine-file text of an
// object by input number).
std::string Converter(const std::string& counts, const std::string& faults = "{}") {
  // faults defaults to an empty object, which gives a converter with no faults.
  return R"({"kind": "ads1112", "address": "0x90", "counts": )" + counts + R"(, "faults": )" + faults + "}";
}

// The configuration bytes of the converter's 3-byte reads in a bus trace.
std::vector<int> ReadConfigs(const std::string& trace) {
  std::vector<int> configs;
  // Each "S 91 " marks a read addressed to 0x90 with the read bit set.
  for (size_t at = trace.find("S 91 "); at != std::string::npos; at = trace.find("S 91 ", at + 1)) {
    // "S 91 rHH rLL rCC- P": the third read byte.
    configs.push_back(std::stoi(trace.substr(at + 14, 2), nullptr, 16));
  }
  return configs;
}

TEST(ToolCurrent, ConvertersWhereNoControllerAnswers) {
  struct Case {
    const char* name;
    BoardAdapter adapter;
    uint32_t bits;
    long double volts;
  };
  const Case cases[] = {
      {"Quessa line 1, -1000 counts", {"quessa", 0x9440, I2CLines({{1, List(Converter(R"({"2": "0xFC18", "3": 5})"))}})},
       kCapabilityADS1112 | kCapabilityCurrent, -1.0L},
      {"TX17 line 3", {"talmo", 0x9500, I2CLines({{3, List(Converter(R"({"2": 1500})"))}})},
       kCapabilityADS1112 | kCapabilityCurrent, 1.5L},
      {"the dual-chip TX17 asks a controller", {"talmo", 0x950F, I2CLines({{3, List(Converter(R"({"2": 1500})"))}})},
       0, 0.0L},
      {"a Quessa controller wins", {"quessa", 0x9440, I2CLines({{1, List(Converter(R"({"2": 1500})"))},
                                                              {2, List(Controller(7, {{0x15, 2}, {0x12, 2}, {0x18, 0x20}}))}})},
       kCapabilityController7 | kCapabilityCurrent, 21.917L},
      {"an absent converter", {"talmo", 0x9500, I2CLines({{3, List(Converter(R"({"2": 1500})", R"({"absent": true})"))}})},
       0, 0.0L},
  };
  for (const Case& c : cases) {
    ToolBoard board({c.adapter});
    EXPECT_EQ(board.Handle(0)->capabilities & kCurrentBits, c.bits) << c.name;
    EXPECT_NEAR(static_cast<double>(ToolGetCurrent(board.Handle(0), 0)), static_cast<double>(c.volts), 1e-9) << c.name;
  }
}

TEST(ToolCurrent, AReadingEndsAtTheSecondFreshResult) {
  ToolBoard board({{"quessa", 0x9440, I2CLines({{1, List(Converter(R"({"2": 250})"))}})}});
  board.ClearTraces();
  EXPECT_NEAR(static_cast<double>(ToolGetCurrent(board.Handle(0), 0)), 0.25, 1e-9);
  const std::string trace = board.TakeTrace(0, 1);
  EXPECT_EQ(trace.substr(0, 10), "S 90 41 P ");  // input 2, continuous, rate 0, gain 1
  const std::vector<int> configs = ReadConfigs(trace);
  ASSERT_FALSE(configs.empty());
  // Reads before the first one with bit 7 set are skipped, so only results after the converter
  // first reports busy are counted.
  size_t firstBusy = 0;
  while (firstBusy < configs.size() && !(configs[firstBusy] & 0x80)) ++firstBusy;
  int fresh = 0;
  for (size_t i = firstBusy; i < configs.size(); ++i) fresh += (configs[i] & 0x80) == 0;
  // Exactly two fresh results follow the first busy read, and the reading stops on the second of
  // them.
  EXPECT_EQ(fresh, 2) << trace;
  EXPECT_EQ(configs.back() & 0x80, 0) << trace;
}

TEST(ToolCurrent, AConverterThatNeverConvertsReadsZeroAfterAHundredReads) {
  ToolBoard board({{"quessa", 0x9440, I2CLines({{1, List(Converter(R"({"2": 250})", R"({"stuck_busy": true})"))}})}});
  // The stuck converter is still detected; only its readings fail.
  EXPECT_EQ(board.Handle(0)->capabilities & kCapabilityADS1112, uint32_t{kCapabilityADS1112});
  board.ClearTraces();
  EXPECT_EQ(ToolGetCurrent(board.Handle(0), 0), 0.0L);
  // The reading gives up after exactly 100 reads of the converter and returns 0.
  EXPECT_EQ(ReadConfigs(board.TakeTrace(0, 1)).size(), 100u);
}

}  // namespace
