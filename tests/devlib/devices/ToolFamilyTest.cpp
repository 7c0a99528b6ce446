// The control functions of the flat interface on adapters of the three
// families, each reaching what the sim machine holds: the I2C lines with an
// EEPROM, PCI Express, display, VIP, ROM, memory controller, the video
// decoder and its PLL, and the device's clock sources.

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "ToolBoard.h"
#include "devlib/core/CEnvironment.h"
#include "devlib/devices/Tool.h"

using devlib_test::BoardAdapter;
using devlib_test::I2CLines;
using devlib_test::ToolBoard;

namespace {

const std::string kEeprom = I2CLines({{0, R"([{"kind": "eeprom", "address": "0xA0"}])"}});

// Writes two data bytes at word address 0x10, sets the address pointer back to 0x10, then reads
// the two bytes back on each of the two adapters.
TEST(ToolFamily, I2CFunctionsReachTheEeprom) {
  ToolBoard board({{"talmo", 0x9400, kEeprom}, {"quessa", 0x9440, kEeprom}});
  for (int slot = 0; slot < 2; ++slot) {
    SCOPED_TRACE(slot);
    DeviceData* h = board.Handle(slot);
    EXPECT_EQ(ToolI2CSelectLine(h, 0), 0);
    const uint8_t page[] = {0xA0, 0x10, 0x5A, 0xA5};
    EXPECT_EQ(ToolI2CWrite(h, 4, page, 0), 0);
    EXPECT_EQ(ToolI2CGetStatus(h), 0);
    ToolDelay(h, 6000);  // the EEPROM's write cycle
    const uint8_t at[] = {0xA0, 0x10};
    EXPECT_EQ(ToolI2CWrite(h, 2, at, 1), 0);
    uint8_t back[2] = {};
    EXPECT_EQ(ToolI2CRead(h, 0xA1, 2, back, 0), 0);
    EXPECT_EQ(back[0], 0x5A);
    EXPECT_EQ(back[1], 0xA5);
    const std::string trace = board.TakeTrace(slot, 0);
    // The first 16 characters of the trace cover the whole first write: start, A0, 10, 5A, A5,
    // stop and the trailing space.
    EXPECT_EQ(trace.substr(0, 16), "S A0 10 5A A5 P ");
    // The last 13 characters are the read at A1: the second byte carries a dash, which marks a
    // byte the bus did not acknowledge, and then the stop.
    EXPECT_EQ(trace.substr(trace.size() - 13), "A1 r5A rA5- P");
    // A write of zero bytes returns 0x10 and puts nothing on the bus, so the trace taken next is
    // empty.
    EXPECT_EQ(ToolI2CWrite(h, 0, page, 0), 0x10);
    EXPECT_EQ(board.TakeTrace(slot, 0), "");
    EXPECT_EQ(devlib::GetCurrentDevice(), &board.Device(slot));  // the functions select the device
  }
}

// Only the adapter in slot 1 gets a display register and a VIP register, so the display and VIP
// checks run on that adapter alone.
TEST(ToolFamily, BusDisplayVipRomAndMemoryFunctions) {
  ToolBoard board({{"dorvo", 0x7142},
                   {"talmo", 0x9580,
                    R"({"registers": {"0x7534": "0x1234"}, "vip": {"devices": {"1": {"0x123": "0xCAFE"}}}})"},
                   {"quessa", 0x9440}});
  DeviceData* talmo = board.Handle(1);
  int32_t value = -1;
  // Display info 1 returns the 0x1234 that the configuration placed at register 0x7534; info 3
  // returns 1.
  EXPECT_EQ(ToolGetDisplayInfo(talmo, 1, &value), 0);
  EXPECT_EQ(value, 0x1234);
  EXPECT_EQ(ToolGetDisplayInfo(talmo, 3, &value), 1);
  uint32_t vip = 0;
  EXPECT_EQ(ToolVIPRegRead(talmo, 1, 0x123, &vip), 0);
  EXPECT_EQ(vip, 0xCAFEu);
  EXPECT_EQ(ToolVIPRegRead(talmo, 1, 0x123, nullptr), 1);
  // Slot 0, the Dorvo adapter, stays out of this loop.
  for (int slot : {1, 2}) {
    DeviceData* h = board.Handle(slot);
    EXPECT_EQ(ToolPCIEGetInfo(h, 8, nullptr), 1) << slot;
    EXPECT_EQ(ToolRomReservedOperation(h, 0, 0), 1) << slot;
    char text[kToolNameSize] = "";
    EXPECT_EQ(ToolRomGetInfoString(h, 0, text), 1) << slot;  // not opened
    unsigned offsets[512];
    // The count goes in as the capacity of the offsets array, 512, and comes back as the number of
    // offsets filled.
    unsigned count = 512;
    ASSERT_EQ(ToolMcGetRegisterList(h, offsets, &count), 0) << slot;
    ASSERT_GT(count, 0u);
    for (unsigned i = 0; i < count; ++i) {
      char name[kToolNameSize + 8];
      // Filling the buffer with 'x' means that a name without a terminator would make strlen run
      // past kToolNameSize into the 8 spare bytes, and the length check below would fail.
      std::memset(name, 'x', sizeof name);
      ASSERT_EQ(ToolMcGetRegisterName(h, offsets[i], name), 0);
      EXPECT_LT(std::strlen(name), size_t{kToolNameSize});
    }
    EXPECT_EQ(ToolMcGetRegisterList(h, nullptr, &count), 1) << slot;  // the control refuses the null
    EXPECT_EQ(ToolMcGetConfig(h, 0, nullptr), 1) << slot;
  }
}

TEST(ToolFamily, VideoDecoderAndItsPLL) {
  // The Talmo adapter reports the 2 held in its VXC register 0xF6BC; the Quessa adapter has no VXC
  // setting and reports 1.
  ToolBoard board({{"talmo", 0x9580, R"({"vxc": {"0xF6BC": "0x2"}})"}, {"quessa", 0x9440}});
  int32_t state = 0;
  EXPECT_EQ(ToolGetVXCState(board.Handle(0), &state), 0);
  EXPECT_EQ(state, 2);
  EXPECT_EQ(ToolGetVXCState(board.Handle(1), &state), 0);
  EXPECT_EQ(state, 1);
  for (int slot : {0, 1}) {
    DeviceData* h = board.Handle(slot);
    uint32_t vco = 0;
    EXPECT_EQ(ToolGetVCO(h, &vco), 0) << slot;
    if (slot == 0) {
      EXPECT_GT(vco, 0u);
    }
    ToolXPLLPostDivider divider = {};
    uint32_t vclk = 0;
    EXPECT_EQ(ToolGetVCLK(h, &vclk, &divider), 0) << slot;
    int32_t v = 0;
    int32_t d = 0;
    EXPECT_EQ(ToolGetVXCClocks(h, &v, &d), 0) << slot;
    // The first clock that ToolGetVXCClocks returns must equal the VCLK that ToolGetVCLK reports
    // for the same adapter.
    EXPECT_EQ(static_cast<uint32_t>(v), vclk) << slot;
    uint32_t mode = 0;
    EXPECT_EQ(ToolGetVXCClockMode(h, &mode), 3) << slot;  // neither PLL has clock modes
  }
}

// Each name is right-aligned with spaces to 27 characters; for example, "Crystal clock (XTALIN)"
// is 22 characters and gets 5 leading spaces.
TEST(ToolFamily, ClockSourcesHaveNamesPaddedTo27) {
  ToolBoard board({{"talmo", 0x9400}, {"quessa", 0x9440}, {"dorvo", 0x7142}});
  char name[kToolNameSize];
  int32_t frequency = -1;
  EXPECT_EQ(ToolGetClockSourceInfo(board.Handle(0), name, 5, &frequency), 0);
  EXPECT_STREQ(name, "     Crystal clock (XTALIN)");
  // Index 11 fails on Talmo, while index 12 is still valid on Quessa, so the two families list
  // different numbers of sources.
  EXPECT_EQ(ToolGetClockSourceInfo(board.Handle(0), name, 11, &frequency), 1);  // past Talmo's sources
  EXPECT_EQ(ToolGetClockSourceInfo(board.Handle(1), name, 12, &frequency), 0);
  EXPECT_STREQ(name, "       Core MCLK, channel D");
  EXPECT_EQ(ToolGetClockSourceInfo(board.Handle(1), nullptr, 12, &frequency), 1);
  EXPECT_EQ(ToolCanMeasureClocks(board.Handle(1)), 1);
  EXPECT_EQ(ToolCanMeasureClocks(board.Handle(2)), 0);
  EXPECT_EQ(ToolGetClockSourceInfo(board.Handle(2), name, 0, &frequency), 1);  // Dorvo measures nothing
}

TEST(ToolFamily, MeasuredClocksAreTheBoardsSourcesIn10kHz) {
  // Talmo and the TN20 measure multiples of their reference / 127 exactly,
  // Quessa multiples of 100 MHz / 127.
  ToolBoard board({{"talmo", 0x9400, R"({"clock_sources_khz": {"2": 540000, "4": 486000}})"},
                   {"quessa", 0x9440, R"({"clock_sources_khz": {"2": 600000, "4": 400000, "12": 800000}})"},
                   {"talmo", 0x9610, R"({"clock_sources_khz": {"2": 500000, "8": 400000}})"}});
  // The expected values are the board's kHz values divided by 10. For Talmo, engine source 2 is
  // 540000 kHz, which gives 54000; memory source 4 is 486000 kHz, which gives 48600, doubled to
  // 97200.
  const struct {
    int slot;
    int32_t engine;
    int32_t memory;
  } measured[] = {
      {0, 54000, 2 * 48600},
      {1, 60000, 2 * 40000},
      {2, 50000, 40000},  // the TN20's memory clock is its second MPLL, not doubled
  };
  for (const auto& m : measured) {
    int32_t engine = -1;
    int32_t memory = -1;
    // This function returns 1 when it succeeds, not 0.
    EXPECT_EQ(ToolGetMeasuredClocks(board.Handle(m.slot), &engine, &memory, 7), 1) << m.slot;
    EXPECT_EQ(engine, m.engine) << m.slot;
    EXPECT_EQ(memory, m.memory) << m.slot;
  }

  const struct {
    int slot;
    uint16_t index;
    const char* name;
    int32_t frequency;
  } sources[] = {
      {0, 2, "        Leaf SCLK (from CG)", 54000},
      {0, 5, "     Crystal clock (XTALIN)", 2700},  // the board's crystal
      {0, 8, "               MPLL2 output", 0},     // a source the board does not run
      {1, 12, "       Core MCLK, channel D", 80000},
      {1, 5, "     Crystal clock (XTALIN)", 10000},
  };
  // Each source's frequency is likewise its kHz value divided by 10; for example, Quessa's source
  // 12 is 800000 kHz, which gives 80000.
  for (const auto& c : sources) {
    char name[kToolNameSize];
    int32_t frequency = -1;
    EXPECT_EQ(ToolGetClockSourceInfo(board.Handle(c.slot), name, c.index, &frequency), 0) << c.index;
    EXPECT_STREQ(name, c.name);
    EXPECT_EQ(frequency, c.frequency) << c.name;
  }
}

}  // namespace
