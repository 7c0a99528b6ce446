#include "flash/drivers/CSiI1930.h"

#include <gtest/gtest.h>

#include <vector>

#include "flash/CFlash.h"
#include "flash/drivers/CGenI2C.h"
#include "flash/table/ChipTables.h"
#include "sim/board/SiI1930Rom.h"
#include "support/RomBench.h"
#include "tools/BiosImageBuilder.h"

namespace flash {
namespace {

using testing_support::RomBench;
using Kind = sim::SiI1930Operation::Kind;

constexpr uint32_t kSetA = 0x198;
constexpr uint32_t kSetB = 0xC54;

// The controller on the I2C pads of GPIO block 0x7E60 (clock pad 0, data pad
// 8) with its reset and program pins on the given block.
std::string SiIBoard(uint32_t pinBlock, int reset, int program) {
  return R"({"kind": "sii1930", "pads": "0x7E60", "scl": 0, "sda": 8, "pin_pads": )" + std::to_string(pinBlock) +
         R"(, "reset": )" + std::to_string(reset) + R"(, "program": )" + std::to_string(program) + "}";
}

// clockData is what chip register 0x0C reads (bit 3 set: the clock flag is
// clear).
class SiIBench : public RomBench {
 public:
  SiIBench(uint32_t pinBlock, int reset, int program, uint32_t clockData = 0x8)
      : RomBench(SiIBoard(pinBlock, reset, program), 0x9400,
                 R"({"registers": {"0xC": )" + std::to_string(clockData) + "}}"),
        sii(*Drivers().sii1930) {
    CGenI2C& i2c = *Drivers().geni2c;
    i2c.scl_out = {0x7E68, 0x100};
    i2c.sda_out = {0x7E68, 0x108};
    i2c.scl_in = {0x7E6C, 0};
    i2c.sda_in = {0x7E6C, 8};
    EXPECT_TRUE(LoadI2cTable(engine().Table(), 2, i2c));
    engine().WriteReg(0x7E60, 0x101);
    sii.reset_pin = sii.program_pin = -1;
  }
  sim::SiI1930& controller() { return part<sim::SiI1930Rom>().controller(); }
  uint16_t Version() {
    sii.query = 1;
    return static_cast<uint16_t>(sii.Write(nullptr, 0, 0));
  }
  CSiI1930& sii;
};

std::vector<uint8_t> Firmware() {
  std::vector<uint8_t> firmware(sim::SiI1930::kFirmwareSize, 0xFF);
  for (uint32_t i = 0; i < 0x400; ++i) firmware[i] = static_cast<uint8_t>(i * 11 + 3);
  for (uint32_t i = 0x3E00; i < 0x4000; ++i) firmware[i] = static_cast<uint8_t>(i ^ 0x5A);
  firmware[sim::SiI1930::kVersionOffset] = 0x02;
  firmware[sim::SiI1930::kVersionOffset + 1] = 0x17;
  return firmware;
}

// Erase, the packets of two chunks (the second reaching the last sector of
// the firmware area), the controller's checksum, the finish, and the new
// version read back.
TEST(CSiI1930Test, UpdatesTheFirmware) {
  SiIBench bench(kSetA, 5, 4);
  ASSERT_TRUE(bench.controller().LoadFirmware(std::vector<uint8_t>(0x4000, 0x00)));  // old firmware, version 0
  bench.sii.reset_pin = 5;
  bench.sii.program_pin = 4;
  EXPECT_EQ(bench.Version(), 0x0000);

  const std::vector<uint8_t> firmware = Firmware();
  EXPECT_EQ(bench.sii.Write(firmware.data(), 0, 0x400), 0x400u);
  EXPECT_EQ(bench.sii.Write(firmware.data(), 0x3E00, 0x200), 0x200u);
  size_t erases = 0;
  uint32_t lastErased = 0;
  for (const auto& op : bench.controller().operations()) {
    if (op.kind != Kind::kErase) continue;
    ++erases;
    lastErased = op.address;
  }
  EXPECT_EQ(erases, 256u);
  EXPECT_EQ(lastErased, 0x7F80u);
  EXPECT_EQ(bench.sii.HardwareChecksum(0, 0x400), CSiI1930::Adler32(firmware.data(), 0x400));
  EXPECT_EQ(bench.sii.HardwareChecksum(0x3E00, 0x200), CSiI1930::Adler32(firmware.data() + 0x3E00, 0x200));
  EXPECT_EQ(bench.sii.Write(firmware.data(), 0xFFFF, 0x500), 0x500u);

  EXPECT_EQ(bench.controller().SaveFirmware(), firmware);
  EXPECT_EQ(bench.Version(), 0x0217);
}

TEST(CSiI1930Test, PacketsCarryCountsAndAddresses) {
  SiIBench bench(kSetA, 5, 4);
  bench.sii.reset_pin = 5;
  bench.sii.program_pin = 4;
  const std::vector<uint8_t> firmware = Firmware();
  EXPECT_EQ(bench.sii.Write(firmware.data(), 0x100, 20), 20u);
  std::vector<std::pair<uint32_t, uint32_t>> packets;
  for (const auto& op : bench.controller().operations()) {
    if (op.kind == Kind::kProgram) packets.emplace_back(op.address, op.length);
  }
  EXPECT_EQ(packets, (std::vector<std::pair<uint32_t, uint32_t>>{{0x100, 8}, {0x108, 8}, {0x110, 4}}));
}

// Firmware past the 16 KB area and pins without a register bit are refused
// before the controller is touched.
TEST(CSiI1930Test, RefusesOversizedFirmwareAndPinsPast31) {
  SiIBench bench(kSetA, 5, 4);
  const std::vector<uint8_t> firmware(0x4100, 0x11);
  bench.sii.reset_pin = 5;
  bench.sii.program_pin = 4;
  EXPECT_EQ(bench.sii.Write(firmware.data(), 0, 0x4100), 0u);
  EXPECT_EQ(bench.sii.Write(firmware.data(), 0x3F00, 0x200), 0u);
  bench.sii.reset_pin = 40;
  EXPECT_EQ(bench.sii.Write(firmware.data(), 0, 0x100), 0u);
  for (const auto& op : bench.controller().operations()) EXPECT_EQ(op.kind, Kind::kBoot);
  EXPECT_EQ(bench.engine().ReadReg(kSetA), 0u);
}

// A Qupa video BIOS whose GPIO object names GPIO 3 (reset) and 4 (program),
// and whose pin table gives them the pins given.
std::vector<uint8_t> GpioBios(uint8_t resetPin, uint8_t programPin) {
  std::vector<uint8_t> pins(16, 0);
  pins[4 * 3 - 2] = resetPin;
  pins[4 * 4 - 2] = programPin;
  return tools::BiosImageBuilder()
      .DataTable(12, pins)
      .DataTable(22, {0, 0, 0, 0, 0, 0, 0x00, 0x60})
      .Patch(0x6000, {2, 0, 0, 0, 0x34, 0x12, 0, 0, 0, 0, 0, 0, 0x11, 0x21, 0, 0, 0x00, 0x61})
      .Patch(0x6100, {1, 0, 0, 0, 9, 0, 0, 0, 3, 0, 4, 0})
      .Build();
}

struct PinCase {
  const char* what;
  int resetOption;  // -1: from the video BIOS
  int programOption;
  uint8_t biosReset;
  uint8_t biosProgram;
  bool inRom;       // the BIOS is in the adapter's ROM (else the legacy copy)
  bool clockFlag;   // register 0x0C bit 3 clear
  uint32_t set;     // first register of the set chosen
  uint32_t mask;    // pin bits set in it
};

class PinSetTest : public testing::TestWithParam<PinCase> {};

TEST_P(PinSetTest, ChoosesTheRegisterSet) {
  const PinCase& c = GetParam();
  SiIBench bench(kSetA, 30, 31, c.clockFlag ? 0 : 0x8);
  const std::vector<uint8_t> bios = GpioBios(c.biosReset, c.biosProgram);
  if (c.inRom) {
    bench.part<sim::SiI1930Rom>().SetBios(bios);
    bench.adapter().registers().Store(0xAC, 0xAA55);
  } else {
    std::copy(bios.begin(), bios.end(), bench.machine().conventional().begin() + 0xC0000);
  }
  bench.sii.reset_pin = c.resetOption;
  bench.sii.program_pin = c.programOption;
  bench.Version();
  EXPECT_EQ(bench.engine().ReadReg(c.set) & c.mask, c.mask) << c.what;
  const uint32_t other = c.set == kSetA ? kSetB : kSetA;
  EXPECT_EQ(bench.engine().ReadReg(other), 0u) << c.what;
  // A later call keeps the set and pins chosen.
  bench.engine().WriteReg(c.set, 0);
  bench.Version();
  EXPECT_EQ(bench.engine().ReadReg(c.set) & c.mask, c.mask) << c.what;
  EXPECT_EQ(bench.engine().ReadReg(other), 0u) << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PinSetTest,
    testing::Values(PinCase{"options, clock flag clear", 5, 4, 0, 0, false, false, kSetA, 0x30},
                    PinCase{"options, clock flag set", 5, 4, 0, 0, false, true, kSetB, 0x30},
                    PinCase{"BIOS reset below 0x12", -1, -1, 0x05, 0x14, false, true, kSetA, (1u << 5) | (1u << 0x14)},
                    PinCase{"BIOS program below 0x12, image in ROM", -1, -1, 0x14, 0x03, true, false, kSetA,
                            (1u << 0x14) | (1u << 3)},
                    PinCase{"BIOS program below 0x12, legacy image", -1, -1, 0x14, 0x03, false, false, kSetB,
                            (1u << 0x14) | (1u << 3)},
                    PinCase{"BIOS pins mapped", -1, -1, 0x19, 0x1C, true, false, kSetB, (1u << 0x12) | (1u << 9)}));

TEST(CSiI1930Test, WithoutQupaImageOrPinsNothingIsTouched) {
  SiIBench bench(kSetA, 5, 4);
  const std::vector<uint8_t> firmware(0x100, 0);
  EXPECT_EQ(bench.sii.Write(firmware.data(), 0, 0x100), 0u);
  EXPECT_EQ(bench.engine().ReadReg(kSetA), 0u);
  EXPECT_EQ(bench.engine().ReadReg(kSetB), 0u);
}

TEST(CSiI1930Test, Adler32) {
  const uint8_t text[] = {'W', 'i', 'k', 'i', 'p', 'e', 'd', 'i', 'a'};
  EXPECT_EQ(CSiI1930::Adler32(text, sizeof text), 0x11E60398u);
  EXPECT_EQ(CSiI1930::Adler32(text, 0), 1u);
}

}  // namespace
}  // namespace flash
