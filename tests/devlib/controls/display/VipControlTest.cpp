// The VIP host-port control of the Talmo device on a sim adapter with VIP
// devices: the clock divider from the memory clock, register read and write
// cycles, devices that do not answer and a port whose busy bit never clears.

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "../../devices/FamilyMachines.h"
#include "devlib/controls/clock/CClockControl.h"
#include "devlib/controls/display/CVIPControl.h"
#include "devlib/core/CToolLog.h"
#include "devlib/core/DeviceStatus.h"
#include "devlib/devices/CTalmoGraphicsDevice.h"
#include "sim/board/Adapter.h"
#include "sim/board/ChipTalmo.h"
#include "support/AdapterMachines.h"
#include "support/SimMachines.h"

using devlib::StatusFail;
using devlib::StatusOk;
using devlib_test::FamilyMachine;
using devlib_test::RegisterBase;
using testing_support::InstalledMachine;

namespace {

// Stands in for the device's clock control: GetClocks records its flags, reports an engine clock
// of 50000 and the configured memory clock, and returns the configured status; every other call
// fails.
class StubClock : public devlib::CClockControl {
 public:
  StubClock(devlib::CGraphicsDevice* device, int status, int32_t memory)
      : CClockControl(device), status_(status), memory_(memory) {}
  int SetClocks(int32_t, int32_t*, int32_t, int32_t*, uint32_t) override { return StatusFail; }
  int GetClocks(int32_t* engine, int32_t* memory, uint32_t flags) override {
    flags_ = flags;
    *engine = 50000;
    *memory = memory_;
    return status_;
  }
  int Reserved4(int32_t, int32_t) override { return StatusFail; }
  int Reserved5(int32_t, int32_t) override { return StatusFail; }
  int GetDefaultClocks(int32_t*, int32_t*) override { return StatusFail; }
  // Public so a test can check which flags Init passed to GetClocks.
  uint32_t flags_ = 0;

 private:
  int status_;
  int32_t memory_;
};

class VipDevice : public devlib::CTalmoGraphicsDevice {
 public:
  VipDevice() : CTalmoGraphicsDevice(1, 0, RegisterBase(0), 0, 0xC0000000, 0, 0xE000) {}
  // The device takes ownership of the stub; the returned raw pointer stays valid only while the
  // device lives and until the next GiveClock or TakeClock.
  StubClock* GiveClock(int status, int32_t memory) {
    auto stub = std::make_unique<StubClock>(this, status, memory);
    StubClock* raw = stub.get();
    clock.Set(std::move(stub));
    return raw;
  }
  // Leaves the device with no clock control, for Init's null-pointer path.
  void TakeClock() { clock.Reset(); }
};

// The tool log's Debug, Warning and Error lines, captured for a test.
class CapturedTrace {
 public:
  CapturedTrace() {
    devlib::CToolLog& log = *devlib::CToolLog::Instance();
    // Each stream's old buffer is saved in the order debug, warning, error, which the destructor's
    // indexes 0 to 2 rely on.
    saved_ = {log.debug.rdbuf(debug_.rdbuf()), log.warning.rdbuf(warning_.rdbuf()), log.error.rdbuf(error_.rdbuf())};
  }
  // Restoring in the destructor body matters: the ostringstream members are destroyed only after
  // it, so the log streams never point at freed buffers.
  ~CapturedTrace() {
    devlib::CToolLog& log = *devlib::CToolLog::Instance();
    log.debug.rdbuf(saved_[0]);
    log.warning.rdbuf(saved_[1]);
    log.error.rdbuf(saved_[2]);
  }
  // std::getline drops each newline and yields no empty entry after a final newline, so a count of
  // lines is a count of log calls.
  static std::vector<std::string> Lines(const std::ostringstream& stream) {
    std::vector<std::string> lines;
    std::istringstream in(stream.str());
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }
  std::vector<std::string> debug() const { return Lines(debug_); }
  std::vector<std::string> warning() const { return Lines(warning_); }
  std::vector<std::string> error() const { return Lines(error_); }

 private:
  std::ostringstream debug_, warning_, error_;
  std::vector<std::streambuf*> saved_;
};

InstalledMachine VipBoard(const std::string& vip) {
  // The given JSON becomes the "vip" member of the Talmo 0x9501 machine's changes.
  return FamilyMachine("talmo", 0x9501, R"({"vip": )" + vip + "}");
}

TEST(VipControl, InitSetsTheDividerFromTheMemoryClock) {
  struct Case {
    int32_t memory;  // 10 kHz units
    uint32_t divider;
    size_t passedOver;
  };
  // The cases show Init trying even dividers from 4 upward and taking the first whose VIP clock,
  // memory / 100 / divider, is below 30. For 90000 that is 900 / 32 = 28, after the 14 dividers
  // from 4 to 30; 12000 rejects 4 (30) and takes 6; 761900 takes 254 (7619 / 254 = 29).
  for (const Case& c : {Case{90000, 32, 14}, Case{11600, 4, 0}, Case{12000, 6, 1}, Case{761900, 254, 125}}) {
    SCOPED_TRACE(c.memory);
    InstalledMachine m(VipBoard("{}"));
    VipDevice device;
    StubClock* clock = device.GiveClock(StatusOk, c.memory);
    // All ones beforehand shows exactly which bits of 0xC40 Init clears and which it sets.
    device.WriteReg32(0xC40, 0xFFFFFFFF);
    CapturedTrace trace;
    ASSERT_TRUE(device.GetVIPControl()->Init());
    EXPECT_EQ(clock->flags_, 0x10000u);
    const uint32_t control = 0xE0F0DF00u | c.divider | 0xF0000u | 0x300000u;
    EXPECT_EQ(device.ReadReg32(0xC40), control);
    EXPECT_EQ(device.ReadReg32(0xC44), 0x444400FFu);
    EXPECT_EQ(device.ReadReg32(0xA18), 0x151u);
    EXPECT_EQ(device.ReadReg32(0xA1C), 0x01010101u);
    const std::vector<std::string> debug = trace.debug();
    // One debug line for each divider passed over, plus the final VIPH_CONTROL line.
    ASSERT_EQ(debug.size(), c.passedOver + 1);
    if (c.passedOver > 0) {
      EXPECT_EQ(debug[0], "CVIPControlTalmo::Init() - clkdiv = 4, VIP clk = " + std::to_string(c.memory / 100 / 4));
    }
    char last[64];
    std::snprintf(last, sizeof last, "CVIPControlTalmo::Init() - VIPH_CONTROL = 0x%X", control);
    EXPECT_EQ(debug.back(), last);
  }
}

TEST(VipControl, InitFailures) {
  struct Case {
    bool clock;
    int status;
    int32_t memory;
    const char* error;
  };
  // 99 is refused because 99 / 100 is 0; 762000 gives 7620 / 254 = 30, so no divider is left.
  for (const Case& c : {Case{false, StatusOk, 0, "CVIPControlTalmo::Init() - ClockControl pointer is NULL"},
                        Case{true, StatusFail, 90000, "CVIPControlTalmo::Init() - GetClocks failed, ret = 1"},
                        Case{true, StatusOk, 99, "CVIPControlTalmo::Init() - Memory clock is 0"},
                        Case{true, StatusOk, 762000,
                             "CVIPControlTalmo::Init() - Memory clock too high for the VIP clock, mclk = 7620"}}) {
    SCOPED_TRACE(c.error);
    InstalledMachine m(VipBoard("{}"));
    VipDevice device;
    if (c.clock) {
      device.GiveClock(c.status, c.memory);
    } else {
      device.TakeClock();
    }
    device.WriteReg32(0xC40, 0x12345678);
    CapturedTrace trace;
    EXPECT_FALSE(device.GetVIPControl()->Init());
    EXPECT_EQ(trace.error(), std::vector<std::string>{c.error});
    // Bit 13 of 0xC40 is cleared even when Init fails, so it happens before the clock is checked;
    // the other bits stay as written.
    EXPECT_EQ(device.ReadReg32(0xC40), 0x12345678u & ~0x2000u);
  }
}

TEST(VipControl, RegisterCyclesReachTheVipDevices) {
  // Device 1 answers with 0xCAFE at register 0x123, and device 3 has no preset registers.
  InstalledMachine m(VipBoard(R"({"devices": {"1": {"0x123": "0xCAFE"}, "3": {}}})"));
  VipDevice device;
  // Reaches the sim chip's VIP port behind the adapter at bus 1, device 0, to read device
  // registers directly.
  auto& port = dynamic_cast<sim::ChipTalmo&>(*dynamic_cast<sim::Adapter&>(*m->pci().Find(1, 0)).chip()).vip();
  devlib::CVIPControl& vip = *device.GetVIPControl();
  CapturedTrace trace;
  uint32_t value = 0;
  ASSERT_TRUE(vip.RegRead(1, 0x123, &value));
  EXPECT_EQ(value, 0xCAFEu);
  // The cycle's address register shows the device and register bits in both cases, with bit 13 set
  // only for the read (0x6123 against 0x4123).
  EXPECT_EQ(device.ReadReg32(0xC80), 0x6123u);
  ASSERT_TRUE(vip.RegWrite(1, 0x123, 0xBEEF));
  EXPECT_EQ(device.ReadReg32(0xC80), 0x4123u);
  EXPECT_EQ(port.DeviceRegister(1, 0x123), 0xBEEFu);
  ASSERT_TRUE(vip.RegWrite(3, 0xFFF, 7));
  EXPECT_EQ(port.DeviceRegister(3, 0xFFF), 7u);
  ASSERT_TRUE(vip.RegRead(3, 0xFFF, &value));
  EXPECT_EQ(value, 7u);
  EXPECT_TRUE(trace.warning().empty());
  // Four cycles log six debug lines; the third carries the first read's data.
  EXPECT_EQ(trace.debug().size(), 6u);
  EXPECT_EQ(trace.debug()[2], "CVIPControlTalmo::RegRead() - DATA = 0xCAFE");
}

TEST(VipControl, ADeviceThatDoesNotAnswerTimesOutTheCycle) {
  InstalledMachine m(VipBoard(R"({"devices": {"1": {}}})"));
  VipDevice device;
  devlib::CVIPControl& vip = *device.GetVIPControl();
  CapturedTrace trace;
  uint32_t value = 0x55;
  // Device 2 is not configured, so its cycles end with the port's error bit.
  EXPECT_FALSE(vip.RegRead(2, 0x10, &value));
  // A failed read with an error zeroes the output value.
  EXPECT_EQ(value, 0u);
  EXPECT_FALSE(vip.RegWrite(2, 0x10, 1));
  EXPECT_EQ(trace.warning(), (std::vector<std::string>{"CVIPControlTalmo::RegRead() - Read error occurred",
                                                       "CVIPControlTalmo::RegWrite() - Write error occurred"}));
  // The time-out bit is cleared before the next cycle, which then succeeds.
  EXPECT_TRUE(vip.RegRead(1, 0x10, &value));
}

TEST(VipControl, ABusyBitThatNeverClearsFailsAfterItsPolls) {
  InstalledMachine m(
      FamilyMachine("talmo", 0x9501, R"({"vip": {"devices": {"0": {}}}, "faults": {"vip_stuck_busy": true}})"));
  VipDevice device;
  devlib::CVIPControl& vip = *device.GetVIPControl();
  {
    // Not busy yet: the address phase of the first cycle never ends.
    CapturedTrace trace;
    // The memory log is read to count polls of the VIP control register at 0xC40.
    sim::AccessLog& log = m->memory_log();
    log.Enable(true);
    uint32_t value = 0x55;
    EXPECT_FALSE(vip.RegRead(0, 0x10, &value));
    log.Enable(false);
    // Unlike the error case, a timed-out read leaves the output value untouched.
    EXPECT_EQ(value, 0x55u);
    size_t polls = 0;
    for (const sim::Access& access : log.entries()) {
      polls += access.kind == sim::Access::Kind::MemoryRead && access.address == RegisterBase(0) + 0xC40;
    }
    // 101 reads of 0xC40 before the read gives up.
    EXPECT_EQ(polls, 101u);
    EXPECT_EQ(trace.warning(), std::vector<std::string>{"CVIPControlTalmo::RegRead() - Read Timeout occurred"});
  }
  // The first capture has already restored the streams when its scope closed, so this one captures
  // only the write's warning.
  CapturedTrace trace;
  EXPECT_FALSE(vip.RegWrite(0, 0x10, 1));
  EXPECT_EQ(trace.warning(), std::vector<std::string>{"CVIPControlTalmo::RegWrite() - Timeout occurred"});
}

}  // namespace
