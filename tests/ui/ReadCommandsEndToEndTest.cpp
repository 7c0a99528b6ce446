// -s, -v, -cf, -cb, -cr and -t as a user sees them: the real program on
// simulated PCs with two adapters, one of them behind a bridge.

#include <gtest/gtest.h>

#include <cstdio>
#include <numeric>
#include <string>
#include <vector>

#include "support/AdapterMachines.h"
#include "support/BridgedAdapters.h"
#include "support/RunVelmoran.h"
#include "support/TempDir.h"
#include "tools/BiosImageBuilder.h"

using namespace testing_support;

namespace {

using Bytes = std::vector<uint8_t>;

// A Qupa image of 0xC000 bytes (size byte 0x60) in a ROM of romSize bytes.
Bytes BiosRom(uint32_t romSize) {
  return tools::BiosImageBuilder(tools::ImageLayout::Qupa).BiosSize(0xC000).ImageSize(romSize).Build();
}

// Copies the first length bytes; length must not exceed bytes.size().
Bytes Head(const Bytes& bytes, uint32_t length) { return Bytes(bytes.begin(), bytes.begin() + length); }

// Adds the first length bytes into a 32-bit unsigned value and keeps the low 16 bits, the form the
// program prints. A whole 0x20000-byte ROM of 0xFF sums to 0x1FE0000, well inside 32 bits.
uint32_t Sum16(const Bytes& bytes, uint32_t length) {
  return std::accumulate(bytes.begin(), bytes.begin() + length, 0u) & 0xFFFF;
}

// Prints upper-case hex, zero-padded to four digits. Every caller here passes a Sum16 result, so
// four digits are enough.
std::string Hex4(uint32_t value) {
  char text[8];
  std::snprintf(text, sizeof text, "%04X", value);
  return text;
}

// SetUp builds the machine before each test. Tests that need other ROMs rebuild machine
// themselves. ResultFile reads errorid.tmp, which runs given -ps write.
class ReadCommandsEndToEnd : public ::testing::Test {
 protected:
  // Adapter 0 has a 128 KB ROM, adapter 1 (behind the bridge) a 64 KB one;
  // both hold the same 0xC000-byte BIOS.
  void SetUp() override {
    // large fills adapter 0's kBridgedRomSize part and small fills adapter 1's kSmallRomSize part.
    // Both carry the same 0xC000-byte BIOS.
    large = BiosRom(kBridgedRomSize);
    small = BiosRom(kSmallRomSize);
    machine = BridgedAdapters(dir, Rom(0x5460, 0x3000, large), SmallRom(0x5B60, small));
  }

  RunResult Run(const std::vector<std::string>& args) { return RunVelmoran(args, dir.path(), machine); }
  std::string ResultFile() { return dir.Read("errorid.tmp"); }

  TempDir dir;
  std::filesystem::path machine;
  Bytes large;
  Bytes small;
};

// Without a length, -s saves only the BIOS when the ROM is 64 KB and the whole ROM when it is
// larger. A length in hex overrides both.
TEST_F(ReadCommandsEndToEnd, SaveWritesTheBiosTheWholeRomOrTheLengthAsked) {
  struct Case {
    std::vector<std::string> args;
    Bytes saved;
  };
  const std::vector<Case> cases = {
      {{"-s", "1", "out.rom"}, Head(small, 0xC000)},  // a ROM of 64 KB: its BIOS
      {{"-s", "0", "out.rom"}, large},                // a larger ROM: all of it
      {{"-s", "0", "out.rom", "400"}, Head(large, 0x400)},
      {{"-s", "1", "out.rom", "18000"}, [this] {  // past the part: as far as it answers
         // 0x18000 bytes from a 64 KB part are the whole part followed by its first 0x8000 bytes
         // again. The simulated part answers addresses past its end from its start.
         Bytes bytes = small;
         bytes.insert(bytes.end(), small.begin(), small.begin() + 0x8000);
         return bytes;
       }()},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(::testing::PrintToString(test.args));
    // Removing the file first keeps an earlier case's output from passing for this one.
    std::filesystem::remove(dir / "out.rom");
    const RunResult run = Run(test.args);
    EXPECT_EQ(run.exit_code, 0);
    char line[64];
    // For the third case this expects "0x400 bytes saved, checksum = 0x" followed by the low 16
    // bits of the sum of large's first 0x400 bytes, as four hex digits.
    std::snprintf(line, sizeof line, "0x%zX bytes saved, checksum = 0x%s\n", test.saved.size(),
                  Hex4(Sum16(test.saved, static_cast<uint32_t>(test.saved.size()))).c_str());
    EXPECT_EQ(run.output, line);
    EXPECT_EQ(FileBytes(dir / "out.rom"), test.saved);
  }
  // The ROMs themselves are as they were.
  EXPECT_EQ(FileBytes(dir / "rom0.bin"), large);
  EXPECT_EQ(FileBytes(dir / "rom1.bin"), small);
}

TEST_F(ReadCommandsEndToEnd, SaveOfARomWithoutBiosSavesTheWholeRom) {
  // Zeroing byte 0 removes the option-ROM signature. The BIOS size becomes 0, and -s falls back to
  // the whole 0x10000-byte ROM.
  Bytes blankHead = small;
  blankHead[0] = 0x00;  // no option-ROM signature: BIOS size 0
  machine = BridgedAdapters(dir, Rom(0x5460, 0x3000, large), SmallRom(0x5B60, blankHead));
  const RunResult run = Run({"-s", "1", "out.rom"});
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(run.output, "0x10000 bytes saved, checksum = 0x" + Hex4(Sum16(blankHead, kSmallRomSize)) + "\n");
  EXPECT_EQ(FileBytes(dir / "out.rom"), blankHead);
}

TEST_F(ReadCommandsEndToEnd, SaveReportsAFileItCouldNotWriteWhole) {
  // /dev/full opens but refuses every write, which produces the write error. A path inside a
  // directory that does not exist fails at open instead.
  RunResult run = Run({"-s", "0", "/dev/full"});
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_EQ(run.output, "Failed to write file /dev/full\n");

  run = Run({"-s", "0", (dir / "missing" / "out.rom").string()});
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_EQ(run.output, "Failed to open file " + (dir / "missing" / "out.rom").string() + "\n");
}

TEST_F(ReadCommandsEndToEnd, VerifyComparesTheRomWithAFile) {
  dir.Write("same.rom", AsText(large));
  Bytes changed = large;
  changed[0x10] ^= 0x01;
  dir.Write("changed.rom", AsText(changed));

  // The file matches all 0x20000 bytes of adapter 0, and -ps records PASS.
  RunResult run = Run({"-v", "0", "same.rom", "-ps", "-nw"});
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(run.output, "0x20000/0x20000 bytes verified\n");
  EXPECT_EQ(ResultFile(), "PASS\n");

  run = Run({"-v", "0", "changed.rom", "-ps", "-nw"});
  EXPECT_EQ(run.exit_code, 1);
  // The count stops at the first differing byte, 0x10, and the failure is recorded as 0FL04.
  EXPECT_EQ(run.output.rfind("0x10/0x20000 bytes verified\n", 0), 0u) << run.output;
  EXPECT_EQ(ResultFile(), "0FL04\n");

  // A file longer than the part: the part is read as far as it answers.
  dir.Write("long.rom", AsText(small) + AsText(small));
  // The 0x20000-byte file is the 64 KB ROM twice. It verifies whole because the part answers past
  // its end from its start, as in the save test.
  run = Run({"-v", "1", "long.rom"});
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(run.output, "0x20000/0x20000 bytes verified\n");

  run = Run({"-v", "0", "nothing.rom", "-nw"});
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_EQ(run.output.rfind("File nothing.rom not found\n", 0), 0u) << run.output;
}

TEST_F(ReadCommandsEndToEnd, ChecksumsShowTheSumAndCompareItWithTheExpectedOne) {
  // A file whose byte sum is 0x12345.
  Bytes file(292, 0xFF);
  // 292 × 0xFF = 0x122DC, and 0x69 more brings the sum to 0x12345. Its low 16 bits, 0x2345, are
  // what -cf prints.
  file.push_back(0x69);
  const uint32_t fileSum = std::accumulate(file.begin(), file.end(), 0u);
  ASSERT_EQ(fileSum & 0xFFFF, 0x2345u) << std::hex << fileSum;
  dir.Write("image.bin", AsText(file));

  // The BIOS sum covers its 0xC000 bytes, and the two ROM sums cover 64 KB and the whole 128 KB
  // part.
  const std::string bios = Hex4(Sum16(large, 0xC000));
  const std::string rom64k = Hex4(Sum16(large, 0x10000));
  const std::string rom128k = Hex4(Sum16(large, 0x20000));
  struct Case {
    std::vector<std::string> args;
    std::string output;
    int exit;
    std::string result;  // errorid.tmp
  };
  // Adapter 1 holds the same BIOS, so -cb 1 prints the same sum as adapter 0. "-cr 0 0" sums 64
  // KB, the same as giving no length. A mismatch exits 1 and records 0FL03.
  const std::vector<Case> cases = {
      {{"-cf", "image.bin"}, "File Checksum = 0x2345\n", 0, "PASS\n"},
      {{"-cf", "image.bin", "2345"}, "File Checksum = 0x2345\nExpected Checksum = 0x2345\n", 0, "PASS\n"},
      {{"-cf", "image.bin", "2344"}, "File Checksum = 0x2345\nExpected Checksum = 0x2344\n", 1, "0FL03\n"},
      // Only the low 16 bits of an expected value count, whatever it holds
      // above them; a value past 32 bits is refused and leaves no result file.
      {{"-cf", "image.bin", "12345"}, "File Checksum = 0x2345\nExpected Checksum = 0x2345\n", 0, "PASS\n"},
      {{"-cf", "image.bin", "FFFF2345"}, "File Checksum = 0x2345\nExpected Checksum = 0x2345\n", 0, "PASS\n"},
      {{"-cf", "image.bin", "32345"}, "File Checksum = 0x2345\nExpected Checksum = 0x2345\n", 0, "PASS\n"},
      {{"-cf", "image.bin", "100002345"}, "Format: VELMORAN -cf <filename> [expected checksum]\n", 1, ""},
      {{"-cb", "0"}, "BIOS Checksum = 0x" + bios + "\n", 0, "PASS\n"},
      {{"-cb", "0", bios}, "BIOS Checksum = 0x" + bios + "\nExpected Checksum = 0x" + bios + "\n", 0, "PASS\n"},
      {{"-cb", "1", "1234"}, "BIOS Checksum = 0x" + bios + "\nExpected Checksum = 0x1234\n", 1, "0FL03\n"},
      {{"-cr", "0"}, "ROM Checksum = 0x" + rom64k + "\n", 0, "PASS\n"},  // BIOS rounded up to 64 KB
      {{"-cr", "0", "20000"}, "ROM Checksum = 0x" + rom128k + "\n", 0, "PASS\n"},
      {{"-cr", "0", "20000", rom128k}, "ROM Checksum = 0x" + rom128k + "\nExpected Checksum = 0x" + rom128k + "\n",
       0, "PASS\n"},
      {{"-cr", "0", "0", "1234"}, "ROM Checksum = 0x" + rom64k + "\nExpected Checksum = 0x1234\n", 1, "0FL03\n"},
      {{"-cb", "0", "3" + bios}, "BIOS Checksum = 0x" + bios + "\nExpected Checksum = 0x" + bios + "\n", 0, "PASS\n"},
      {{"-cr", "0", "20000", "1" + rom128k},
       "ROM Checksum = 0x" + rom128k + "\nExpected Checksum = 0x" + rom128k + "\n", 0, "PASS\n"},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(::testing::PrintToString(test.args));
    std::vector<std::string> args = test.args;
    // -ps goes on every case so that each one writes its result to errorid.tmp.
    args.insert(args.end(), {"-ps", "-nw"});
    const RunResult run = Run(args);
    EXPECT_EQ(run.exit_code, test.exit);
    // rfind(text, 0) == 0 only checks that the output starts with the expected text; whatever
    // follows is not compared.
    EXPECT_EQ(run.output.rfind(test.output, 0), 0u) << run.output;
    EXPECT_EQ(ResultFile(), test.result);
  }

  const RunResult missing = Run({"-cf", "nothing.bin"});
  EXPECT_EQ(missing.exit_code, 1);
  EXPECT_EQ(missing.output.rfind("File nothing.bin not found.\n", 0), 0u) << missing.output;
}

TEST_F(ReadCommandsEndToEnd, TestPassesOnAStableRomAndFailsOnAnUnstableOne) {
  // Adapter 0 keeps its ROM. Adapter 1 is rebuilt with 0x3001 and an extra {0x200} argument, and
  // its -t run must fail and record 0FL02.
  machine = BridgedAdapters(dir, Rom(0x5460, 0x3000, large), Rom(0x5B60, 0x3001, large, {0x200}));
  RunResult run = Run({"-t", "0", "-ps", "-nw"});
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(run.output, "Pass\n");
  EXPECT_EQ(ResultFile(), "PASS\n");

  run = Run({"-t", "1", "-ps", "-nw"});
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_EQ(run.output.rfind("Fail\n", 0), 0u) << run.output;
  EXPECT_EQ(ResultFile(), "0FL02\n");
}

// Every case exits 1, and its output starts with the message shown. Only adapters 0 and 1 exist,
// so 2 and 7 are not found.
TEST_F(ReadCommandsEndToEnd, MissingAdapterAndUsageErrors) {
  struct Case {
    std::vector<std::string> args;
    std::string output;
  };
  const std::vector<Case> cases = {
      {{"-s", "2", "out.rom"}, "Adapter not found\n"},
      {{"-v", "7", "rom0.bin"}, "Adapter not found\n"},
      {{"-cb", "2"}, "Adapter not found\n"},
      {{"-cr", "2"}, "Adapter not found\n"},
      {{"-t", "2"}, "Adapter not found\n"},
      {{"-s", "0"}, "Format: VELMORAN -s <adapter num> <filename> [length in hex]\n"},
      {{"-s", "x", "out.rom"}, "Format: VELMORAN -s <adapter num> <filename> [length in hex]\n"},
      {{"-v", "0"}, "Format: VELMORAN -v <adapter num> <filename>\n"},
      {{"-cf"}, "Format: VELMORAN -cf <filename> [expected checksum]\n"},
      {{"-cb", "a"}, "Format: VELMORAN -cb <adapter num> [expected checksum]\n"},
      {{"-cr"}, "Format: VELMORAN -cr <adapter num> [length in hex] [expected checksum]\n"},
      {{"-t"}, "Format: VELMORAN -t <adapter num>\n"},
      // Numbers that do not fit their field are refused instead of wrapped.
      {{"-s", "0", "out.rom", "100000000"}, "Format: VELMORAN -s <adapter num> <filename> [length in hex]\n"},
      {{"-s", "0", "out.rom", "-1"}, "Format: VELMORAN -s <adapter num> <filename> [length in hex]\n"},
      {{"-cb", "0", "100000000"}, "Format: VELMORAN -cb <adapter num> [expected checksum]\n"},
      {{"-cr", "0", "-20000"}, "Format: VELMORAN -cr <adapter num> [length in hex] [expected checksum]\n"},
      {{"-cr", "0", "0", "-1"}, "Format: VELMORAN -cr <adapter num> [length in hex] [expected checksum]\n"},
      {{"-p", "0", "new.rom", "-retries=65536"}, "Invalid option value in -retries=65536\n"},
      {{"-p", "0", "new.rom", "-siireset=-1"}, "Invalid option value in -siireset=-1\n"},
      {{"-pa", "new.rom", "-padevid=1715B"}, "Invalid option value in -padevid=1715B\n"},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(::testing::PrintToString(test.args));
    std::vector<std::string> args = test.args;
    args.push_back("-nw");
    const RunResult run = Run(args);
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_EQ(run.output.rfind(test.output, 0), 0u) << run.output;
  }
  // None of the refused runs created out.rom or changed adapter 0's ROM.
  EXPECT_FALSE(dir.Exists("out.rom"));
  EXPECT_EQ(FileBytes(dir / "rom0.bin"), large);
}

}  // namespace
