// -p on an adapter whose ROM is an SiI1930 microcontroller: the firmware
// comes from an Intel-HEX file and goes to the controller in 1 KB chunks,
// the controller's checksum is compared with the file's, and the finished
// controller reports the new version.

#include <gtest/gtest.h>

#include <cstdio>
#include <span>
#include <string>
#include <vector>

#include "support/AdapterMachines.h"
#include "support/BridgedAdapters.h"
#include "support/RomPathMachines.h"
#include "support/RunVelmoran.h"
#include "support/TempDir.h"
#include "tools/IntelHexBuilder.h"

using namespace testing_support;

namespace {

using Bytes = std::vector<uint8_t>;

// What a firmware file can hold: the first 0x3F00 bytes of the area.
constexpr size_t kFileBytes = 0x3F00;

uint32_t Adler32(std::span<const uint8_t> data) {
  uint32_t a = 1;
  uint32_t b = 0;
  for (const uint8_t byte : data) {
    a = (a + byte) % 65521;
    b = (b + a) % 65521;
  }
  return b << 16 | a;
}

size_t Count(const std::string& text, const std::string& what) {
  size_t count = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++count;
  return count;
}

class SiI1930Update : public ::testing::Test {
 protected:
  SiI1930Update()
      : old_(tools::SiI1930Firmware(0x1120, 3)),
        new_(tools::SiI1930Firmware(0x2341, 7)),
        machine_(WriteRomPathMachine(dir_.path(), RomPath::SiI1930, old_)) {}

  RunResult Run(std::vector<std::string> args) {
    args.insert(args.end(), machine_.options.begin(), machine_.options.end());
    return RunVelmoran(args, dir_.path(), machine_.file);
  }
  std::string Hex(const Bytes& firmware) const {
    return tools::IntelHexBuilder().Data(0, std::span(firmware).first(kFileBytes)).EndOfFile().Build();
  }

  TempDir dir_;
  const Bytes old_;
  const Bytes new_;
  const RomPathMachine machine_;
};

TEST_F(SiI1930Update, WritesTheFirmwareChecksItAndTheControllerRunsTheNewVersion) {
  RunResult before = Run({"-ai"});
  EXPECT_NE(before.output.find("    Flash Type         :  SiI 1930    (16 KB)\n"
                               "    Firmware Version   :  1.1\n"
                               "    Firmware Variant   :  2\n"),
            std::string::npos)
      << before.output;

  dir_.Write("fw.hex", Hex(new_));
  const RunResult run = Run({"-p", machine_.adapter, "fw.hex"});
  EXPECT_EQ(run.exit_code, 0) << run.output;
  const std::string& out = run.output;

  EXPECT_EQ(out.rfind("Reading Firmware Data File.\n"
                      "Using GPIO 5 For SiI Reset Pin & GPIO 4 For SiI Microcontroller Program Pin\n"
                      "Firmware Update In Process.\n"
                      "Completed 0% Transferred 0h of 3F00h Bytes, Time Remaining 999 Seconds   \r",
                      0),
            0u)
      << out;
  // Every sector of the firmware area is erased once, before the first packet.
  EXPECT_EQ(Count(out, "\nBegin Erasing\n"), 1u);
  EXPECT_NE(out.find("\rSII1930 SST ROM Sector 255 of 256 - Erased (Ret Val #4 Result=1)"), std::string::npos);
  EXPECT_LT(out.find("Begin Erasing"), out.find(" Bytes Written 8"));
  // Sixteen chunks: fifteen of 0x400 bytes and the last of 0x300.
  EXPECT_EQ(Count(out, "\r Bytes Written 1024"), 15u);
  EXPECT_EQ(Count(out, "Completed "), 17u);
  EXPECT_NE(out.find(" Bytes Written 768Completed 100% Transferred 3F00h of 3F00h Bytes, Time Remaining 0 Seconds"),
            std::string::npos)
      << out;

  char summary[160];
  const uint32_t sum = Adler32(std::span(new_).first(kFileBytes));
  std::snprintf(summary, sizeof summary,
                "Hardware CRC = %Xh , Software CRC = %Xh.\n"
                "3F00/3F00h Bytes Verified\n"
                "\nRestart System To Complete VBIOS Update.\n",
                sum, sum);
  EXPECT_NE(out.find("\nPreforming Firmware CRC Check. This Will Take Approximately 28 Seconds.\n"), std::string::npos);
  EXPECT_TRUE(out.ends_with(summary)) << out;

  // The firmware area holds the file's bytes and, past them, the erased rest.
  Bytes expected(new_.begin(), new_.begin() + kFileBytes);
  expected.resize(new_.size(), 0xFF);
  EXPECT_EQ(FileBytes(machine_.rom), expected);

  const RunResult after = Run({"-ai"});
  EXPECT_NE(after.output.find("    Firmware Version   :  2.3\n"
                              "    Firmware Variant   :  4\n"),
            std::string::npos)
      << after.output;
}

// A firmware file that does not read cleanly ends -p before the controller
// is touched: nothing erased, nothing written, the old firmware still runs.
// A file cut short lacks its end-of-file record; a record that an extended
// address places past the firmware area must not land at its low address.
TEST_F(SiI1930Update, RefusesADamagedFileBeforeErasing) {
  std::string damaged = Hex(new_);
  const size_t line = damaged.find('\n', damaged.size() / 2) + 1;
  // Flip the last digit of this record's checksum.
  const size_t digit = damaged.find('\n', line) - 1;
  damaged[digit] = damaged[digit] == '0' ? '1' : '0';
  const std::string whole = Hex(new_);
  const std::string cutShort = whole.substr(0, whole.find('\n', whole.size() / 2) + 1);
  const std::string placedHigh = tools::IntelHexBuilder()
                                     .Data(0, std::span(new_).first(kFileBytes))
                                     .Linear(0x0001)
                                     .Data(0, std::span(new_).first(0x100))
                                     .EndOfFile()
                                     .Build();
  struct Case {
    const char* name;
    std::string text;
    std::string message;
  };
  const Case cases[] = {
      {"checksum", damaged, "record checksum error.\n"},
      {"cut short", cutShort, "No end-of-file record in firmware file.\n"},
      {"placed past the area", placedHigh, "data record at 10000 lies outside the firmware area.\n"},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    dir_.Write("fw.hex", test.text);
    const RunResult run = Run({"-p", machine_.adapter, "fw.hex"});
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_NE(run.output.find(test.message), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("Fail To Parse Frameware File fw.hex.\n"), std::string::npos) << run.output;
    EXPECT_EQ(run.output.find("Erasing"), std::string::npos) << run.output;
    EXPECT_EQ(run.output.find("Restart System"), std::string::npos) << run.output;
    EXPECT_EQ(FileBytes(machine_.rom), old_);
    EXPECT_NE(Run({"-ai"}).output.find("    Firmware Version   :  1.1\n"), std::string::npos);
  }
}

}  // namespace
