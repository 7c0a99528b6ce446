/*
 * Tests a simulated flash controller reached over a byte-level I2C bus at address 0x72, with 0x73
 * for reads. The fixture attaches the device to the bus. Set and Get perform raw register writes
 * and reads. Erase, Program and Checksum build on them: each loads its parameters, starts an
 * operation through kCommand, then polls that register with WaitStatus while virtual time
 * advances. The tests cover a full update, the checksum, packet rules, erase bounds, program-mode
 * gating, reset timing and a stuck erase.
 */
#include "sim/i2c/SiI1930.h"

#include <gtest/gtest.h>

#include <string_view>

#include "sim/i2c/I2CByteBus.h"

namespace sim {
namespace {

class SiI1930Test : public ::testing::Test {
 protected:
  SiI1930Test() { bus_.Attach(sii_); }

  // Once a byte goes unacknowledged, the && stops further writes. Stop runs even after a failure,
  // so the bus is always released before the next transfer.
  bool Set(uint8_t reg, std::vector<uint8_t> values) {
    bool ok = bus_.Start(0x72) && bus_.Write(reg);
    for (uint8_t value : values) ok = ok && bus_.Write(value);
    bus_.Stop();
    return ok;
  }
  // The write phase sets the register pointer, then a repeated Start with the read address follows
  // without a Stop. If any step fails, the result is empty, and the kFinish check relies on that.
  std::vector<uint8_t> Get(uint8_t reg, size_t n) {
    std::vector<uint8_t> values;
    if (bus_.Start(0x72) && bus_.Write(reg) && bus_.Start(0x73)) {
      for (size_t i = 0; i < n; ++i) values.push_back(bus_.Read());
    }
    bus_.Stop();
    return values;
  }
  // Polls the status register until it reads done (or gives up after 10 s).
  uint8_t WaitStatus() {
    // 2000 polls of 5 ms give 10 s of virtual time. An empty read (no acknowledge) keeps the loop
    // polling, so a rebooting controller is waited out. If the loop gives up, the result is kBusy,
    // which the stuck-erase test expects.
    for (int i = 0; i < 2000; ++i) {
      const std::vector<uint8_t> status = Get(SiI1930::kCommand, 1);
      if (!status.empty() && status[0] != SiI1930::kBusy) return status[0];
      clock_.Advance(Milliseconds(5));
    }
    return SiI1930::kBusy;
  }
  uint8_t Erase(uint32_t address) {
    EXPECT_TRUE(Set(SiI1930::kSectorLow, {static_cast<uint8_t>(address), static_cast<uint8_t>(address >> 8)}));
    EXPECT_TRUE(Set(SiI1930::kCommand, {SiI1930::kEraseSector}));
    return WaitStatus();
  }
  // The packet as one write from register 0x40.
  uint8_t Program(uint32_t offset, std::vector<uint8_t> data) {
    // Packet layout: data from byte 0, a command byte at 9, and the offset low and high bytes at
    // 10 and 11. The count uses three bits: 8 bytes give (0x80 & 0x70) | 0x0B = 0x0B, and 4 bytes
    // give 0x4B.
    std::vector<uint8_t> packet(14, 0);
    std::copy(data.begin(), data.end(), packet.begin());
    packet[9] = static_cast<uint8_t>(((data.size() << 4) & 0x70) | 0x0B);
    packet[10] = static_cast<uint8_t>(offset);
    packet[11] = static_cast<uint8_t>(offset >> 8);
    EXPECT_TRUE(Set(SiI1930::kPacket, packet));
    return WaitStatus();
  }
  uint32_t Checksum(uint32_t start, uint32_t length) {
    // The range is inclusive and moved up by 0x4000 into controller addresses. For example, start
    // 0 and length 9 send {0x00, 0x40, 0x08, 0x40}.
    const uint32_t end = start + length - 1;
    EXPECT_TRUE(Set(SiI1930::kRange, {static_cast<uint8_t>(start), static_cast<uint8_t>((start + 0x4000) >> 8),
                                      static_cast<uint8_t>(end), static_cast<uint8_t>((end + 0x4000) >> 8)}));
    EXPECT_TRUE(Set(SiI1930::kCommand, {SiI1930::kComputeChecksum}));
    if (WaitStatus() != SiI1930::kDone) return 0;
    const std::vector<uint8_t> sum = Get(SiI1930::kChecksum, 4);
    // Little-endian. Widening the top byte keeps the shift by 24 out of int's sign bit.
    return sum[0] | sum[1] << 8 | sum[2] << 16 | uint32_t{sum[3]} << 24;
  }
  uint16_t Version() {
    EXPECT_TRUE(Set(SiI1930::kVersionLow, {0}));
    const std::vector<uint8_t> version = Get(SiI1930::kVersionHigh, 2);
    // The high byte comes first, so version bytes 0x01 and 0x02 read as 0x0102.
    return version.size() == 2 ? static_cast<uint16_t>(version[0] << 8 | version[1]) : 0;
  }

  Clock clock_;
  // Members are built in declaration order, so clock_ exists before sii_ takes it.
  SiI1930 sii_{clock_};
  I2CByteBus bus_;
};

TEST_F(SiI1930Test, FullFirmwareUpdate) {
  std::vector<uint8_t> old_firmware(SiI1930::kFirmwareSize, 0x00);
  old_firmware[SiI1930::kVersionOffset] = 0x01;
  old_firmware[SiI1930::kVersionOffset + 1] = 0x02;
  ASSERT_TRUE(sii_.LoadFirmware(old_firmware));
  EXPECT_EQ(Version(), 0x0102);

  std::vector<uint8_t> firmware(SiI1930::kFirmwareSize);
  // The pattern changes between pages (e.g. i = 0x101 gives 0x08), so a packet written at the
  // wrong offset changes the saved image.
  for (size_t i = 0; i < firmware.size(); ++i) firmware[i] = static_cast<uint8_t>(i * 7 + (i >> 8));
  firmware[SiI1930::kVersionOffset] = 0x02;
  firmware[SiI1930::kVersionOffset + 1] = 0x10;

  sii_.SetProgramPin(false);
  // There are 0x100 sectors of 0x80 each, covering controller 0x0000-0x7F80. The boot loader
  // sectors are included; erasing them reports done without changing anything.
  for (uint32_t sector = 0; sector < 0x100; ++sector) {
    ASSERT_EQ(Erase(sector * 0x80), SiI1930::kDone);
  }
  for (uint32_t offset = 0; offset < firmware.size(); offset += 8) {
    ASSERT_EQ(Program(offset, {firmware.begin() + offset, firmware.begin() + offset + 8}), SiI1930::kDone);
  }
  EXPECT_TRUE(Set(SiI1930::kCommand, {SiI1930::kFinish}));
  // After kFinish the controller reboots, so WaitStatus polls through the unacknowledged reads
  // until it reads done.
  EXPECT_TRUE(Get(SiI1930::kCommand, 1).empty());  // rebooting: no acknowledge
  EXPECT_EQ(WaitStatus(), SiI1930::kDone);
  sii_.SetProgramPin(true);

  EXPECT_EQ(sii_.SaveFirmware(), firmware);
  EXPECT_EQ(Version(), 0x0210);
  // The controller's checksum of the whole area (at controller 0x4000) is the
  // Adler-32 of the image.
  uint32_t a = 1, b = 0;
  for (uint8_t byte : firmware) {
    a = (a + byte) % 65521;
    b = (b + a) % 65521;
  }
  EXPECT_EQ(Checksum(0, SiI1930::kFirmwareSize), b << 16 | a);
}

TEST_F(SiI1930Test, ChecksumIsAdler32OfTheRange) {
  constexpr std::string_view kText = "Wikipedia";
  ASSERT_TRUE(sii_.LoadFirmware(std::vector<uint8_t>(kText.begin(), kText.end())));
  const uint64_t start = clock_.Now();
  // This is the Adler-32 of "Wikipedia". Even 9 bytes cost at least kChecksumNsPerKb of virtual
  // time.
  EXPECT_EQ(Checksum(0, kText.size()), 0x11E60398u);
  EXPECT_GE(clock_.Now() - start, SiI1930::kChecksumNsPerKb);
}

TEST_F(SiI1930Test, PacketsProgramTheirCountAndOnlyClearBits) {
  sii_.SetProgramPin(false);
  ASSERT_EQ(Program(0x100, {0xF0, 0xF1, 0xF2, 0xF3, 0xF4, 0xF5, 0xF6, 0xF7}), SiI1930::kDone);  // command 0x0B
  ASSERT_EQ(Program(0x108, {0x11, 0x22, 0x33, 0x44}), SiI1930::kDone);  // command 0x4B
  // Programming only clears bits: 0xF0 AND 0x0F gives 0x00. 0x10C was never written and keeps the
  // blank 0xFF.
  ASSERT_EQ(Program(0x100, {0x0F}), SiI1930::kDone);  // over programmed bytes: AND
  const std::vector<uint8_t> firmware = sii_.SaveFirmware();
  EXPECT_EQ(firmware[0x100], 0x00);
  EXPECT_EQ(firmware[0x107], 0xF7);
  EXPECT_EQ(firmware[0x10B], 0x44);
  EXPECT_EQ(firmware[0x10C], 0xFF);
}

TEST_F(SiI1930Test, EraseSweepsFirmwareSectorsAndSparesTheBootLoader) {
  ASSERT_TRUE(sii_.LoadFirmware(std::vector<uint8_t>(SiI1930::kFirmwareSize, 0x00)));
  sii_.SetProgramPin(false);
  EXPECT_EQ(Erase(0x0000), SiI1930::kDone);  // boot loader: reports done, changes nothing
  EXPECT_EQ(Erase(0x7F80), SiI1930::kDone);  // the last sector of the firmware
  EXPECT_EQ(Erase(0x8000), SiI1930::kRefused);
  const std::vector<uint8_t> firmware = sii_.SaveFirmware();
  EXPECT_EQ(firmware[0x3F7F], 0x00);
  EXPECT_EQ(firmware[0x3F80], 0xFF);
  EXPECT_EQ(firmware[0x3FFF], 0xFF);
  // The boot loader's first 16 bytes (controller 0x0000-0x000F) are still its zeros.
  EXPECT_TRUE(Set(SiI1930::kRange, {0x00, 0x00, 0x0F, 0x00}));
  EXPECT_TRUE(Set(SiI1930::kCommand, {SiI1930::kComputeChecksum}));
  EXPECT_EQ(WaitStatus(), SiI1930::kDone);
  EXPECT_EQ(Get(SiI1930::kChecksum, 4), (std::vector<uint8_t>{0x01, 0x00, 0x10, 0x00}));
}

TEST_F(SiI1930Test, FlashCommandsNeedProgramMode) {
  ASSERT_TRUE(sii_.LoadFirmware(std::vector<uint8_t>(SiI1930::kFirmwareSize, 0x00)));
  EXPECT_EQ(Erase(0x4000), SiI1930::kRefused);
  EXPECT_EQ(Program(0x0, {0x00}), SiI1930::kRefused);
  EXPECT_TRUE(Set(SiI1930::kCommand, {SiI1930::kFinish}));
  EXPECT_EQ(WaitStatus(), SiI1930::kRefused);
  EXPECT_EQ(sii_.SaveFirmware()[0], 0x00);
  sii_.SetProgramPin(false);
  // 0x3FFC plus 5 bytes runs one byte past the end.
  EXPECT_EQ(Program(0x3FFC, {1, 2, 3, 4, 5}), SiI1930::kRefused);  // past the firmware area
}

TEST_F(SiI1930Test, ResetHoldsAndReleaseBootsTheController) {
  sii_.SetResetPin(false);
  EXPECT_FALSE(bus_.Start(0x72));
  bus_.Stop();
  clock_.Advance(Milliseconds(16));
  sii_.SetResetPin(true);
  EXPECT_FALSE(bus_.Start(0x72));  // still booting
  bus_.Stop();
  clock_.Advance(SiI1930::kBootNs);
  // No image was loaded, and blank flash reads 0xFF in both version bytes.
  EXPECT_EQ(Version(), 0xFFFF);  // blank firmware
  EXPECT_FALSE(bus_.Start(0x74));
  bus_.Stop();
}

TEST_F(SiI1930Test, FailedEraseStaysBusyAndLosesLaterCommands) {
  sii_.SetEraseFails(true);
  sii_.SetProgramPin(false);
  // Once the failed erase stays busy, the program packet also sees busy, and byte 0 keeps its
  // blank 0xFF.
  EXPECT_EQ(Erase(0x4000), SiI1930::kBusy);
  EXPECT_EQ(Program(0x0, {0x00}), SiI1930::kBusy);
  EXPECT_EQ(sii_.SaveFirmware()[0], 0xFF);
}

}  // namespace
}  // namespace sim
