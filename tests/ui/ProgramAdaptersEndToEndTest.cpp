// -pa with its filters and -isr, as a user sees them on simulated PCs.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/AdapterMachines.h"
#include "support/BridgedAdapters.h"
#include "support/RomBytes.h"
#include "support/RunVelmoran.h"
#include "support/TempDir.h"
#include "tools/BiosImageBuilder.h"

using namespace testing_support;

namespace {

using Bytes = std::vector<uint8_t>;

// True when part occurs anywhere in text.
bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

Bytes Image(const char* version) {
  // A 0x8000-byte BIOS carrying the given version string.
  return tools::BiosImageBuilder().BiosSize(0x8000).Version(version).Build();
}

// Adapter 0 (01:00.0, 0x5460, SSID 3000) and adapter 1 (90:00.0, 0x5B60,
// SSID 3001) both hold the image already, so an update finds them
// programmed.
class ProgramAdapters : public ::testing::Test {
 protected:
  void SetUp() override {
    dir.Write("new.rom", AsText(image));
    // The second adapter's ROM is built in a lambda so its SSID can be set to 0x3001 before it is
    // passed.
    machine = BridgedAdapters(dir, SmallRom(0x5460, Padded(image, kSmallRomSize)),
                              [this] {
                                AdapterRom rom = SmallRom(0x5B60, Padded(image, kSmallRomSize));
                                rom.ssid = 0x3001;
                                return rom;
                              }());
  }
  RunResult Run(std::vector<std::string> args) {
    // Each test supplies only its filters; the image argument is always new.rom.
    args.insert(args.begin(), {"-pa", "new.rom"});
    return RunVelmoran(args, dir.path(), machine);
  }

  TempDir dir;
  Bytes image = Image("002.000.000");
  std::filesystem::path machine;
};

// With no filter, -pa checks no adapter: it exits with 1, reports 0 updated and shows the error
// prompt.
TEST_F(ProgramAdapters, WithoutFilterProgramsNothing) {
  const RunResult run = Run({});
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_EQ(run.output,
            "BIOS file: new.rom\n"
            "update adapters with BIOS P/N 113-A1234-101\n"
            "\nchecking parameters is missing\n"
            "\n0 adapters updated\n"
            "Adapter not found\n"
            "\n   ERROR 0FL01 : press '1' to continue\n");
}

TEST_F(ProgramAdapters, EachFilterChoosesItsAdapters) {
  const std::string line0 = "\nFlashing adapter at BN=01 DN=00 ID=5460 ";
  const std::string line1 = "\nFlashing adapter at BN=90 DN=00 ID=5B60 ";
  struct Case {
    std::vector<std::string> options;
    std::vector<std::string> lines;  // in order
    int updated;
  };
  // Matched adapters that already hold the image still count as updated, and such runs exit with
  // 2; with none matched they exit with 1. Wildcard parts match any part, while 113-a1234 matches
  // neither 113-A1234-101. -fp passes both adapters.
  const std::vector<Case> cases = {
      {{"-padevid=5B60"},
       {"update adapters with PCI device ID 5B60\n", line0 + "(Dev ID not matched)...\n",
        line1 + "(Dev ID matched)...\nFlash already programmed\n"},
       1},
      {{"-passid=3001"}, {line0 + "(SSID not matched)...\n", line1 + "(SSID matched)...\n"}, 1},
      {{"-pasvid=1F3C"}, {line0 + "(SVID matched)...\n", line1 + "(SVID matched)...\n"}, 2},
      {{"-pavbpn=113-A1234-101"}, {line0 + "(BIOS P/N matched)...\n", line1 + "(BIOS P/N matched)...\n"}, 2},
      {{"-pavbpn=113-*-*"}, {"update adapters with BIOS P/N 113-*-*\n", "Flash already programmed\nFlash already"}, 2},
      {{"-pavbpn=113-a1234"},
       {"\nFlashing adapter at BN=01 DN=00 BIOS P/N=113-A1234-101 (BIOS P/N not matched)...\n",
        "\nFlashing adapter at BN=90 DN=00 BIOS P/N=113-A1234-101 (BIOS P/N not matched)...\n"},
       0},
      {{"-pavbpn=114-*-*"}, {"(BIOS P/N not matched)"}, 0},
      {{"-fp"}, {"\n2 adapters updated\n"}, 2},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.options[0]);
    const RunResult run = Run(test.options);
    size_t at = 0;
    for (const std::string& line : test.lines) {
      // Each search starts after the previous match, so the lines must appear in the listed order.
      const size_t found = run.output.find(line, at);
      EXPECT_NE(found, std::string::npos) << line << " in\n" << run.output;
      if (found != std::string::npos) at = found + line.size();
    }
    EXPECT_TRUE(Contains(run.output, "\n" + std::to_string(test.updated) + " adapters updated\n")) << run.output;
    EXPECT_EQ(run.exit_code, test.updated == 0 ? 1 : 2);
    if (test.updated == 0) {
      EXPECT_TRUE(Contains(run.output, "Adapter not found\n"));
    }
  }
}

TEST_F(ProgramAdapters, ProgramsOnlyTheAdaptersThatPass) {
  // A newer version makes the matched adapter really need programming.
  const Bytes newer = Image("003.000.000");
  dir.Write("new.rom", AsText(newer));
  const RunResult run = Run({"-padevid=5B60"});
  // Exit 0 because an adapter was actually written, unlike the already-programmed runs.
  EXPECT_EQ(run.exit_code, 0) << run.output;
  EXPECT_TRUE(Contains(run.output, "\n1 adapters updated\n"));
  // Adapter 0 fails the device-ID filter, so its ROM keeps the old image.
  EXPECT_EQ(FileBytes(dir / "rom0.bin"), Padded(image, kSmallRomSize));
  EXPECT_EQ(FileBytes(dir / "rom1.bin"), Padded(newer, kSmallRomSize));
}

TEST(IsrNumber, SetThenShownAndKeptByTheNextUpdate) {
  TempDir dir;
  const Bytes old = Image("001.000.000");
  const auto machine = BridgedAdapters(dir, SmallRom(0x5460, Padded(old, kSmallRomSize)),
                                       SmallRom(0x5B60, Padded(old, kSmallRomSize)));
  const auto run = [&](const std::vector<std::string>& args) { return RunVelmoran(args, dir.path(), machine); };

  // Two arguments, and numbers the block cannot hold (or that would wrap to
  // another adapter): the usage line, and the ROM untouched.
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {"-isr", "0", "1"},
           {"-isr", "0", "-1", "-1"},
           {"-isr", "0", "4294967296", "1"},
           {"-isr", "0", "1", "2147483648"},
           {"-isr", "4294967296"},
       }) {
    SCOPED_TRACE(::testing::PrintToString(args));
    const RunResult refused = run(args);
    EXPECT_EQ(refused.exit_code, 1);
    EXPECT_EQ(refused.output, "Format: VELMORAN -isr <adapter num> [build number] [board number]\n");
  }
  // None of the refused forms touched the ROM.
  EXPECT_EQ(FileBytes(dir / "rom0.bin"), Padded(old, kSmallRomSize));
  RunResult shown = run({"-isr", "0"});
  EXPECT_EQ(shown.exit_code, 1);
  // Before any number is set, showing it fails with exit 1.
  EXPECT_EQ(shown.output, "ISR Data not found on adapter 0\n");

  const RunResult set = run({"-isr", "0", "12345", "678"});
  EXPECT_EQ(set.exit_code, 0) << set.output;
  // The board number is shown padded to four digits, and the whole 0x10000-byte ROM is rewritten
  // and verified.
  EXPECT_EQ(set.output,
            "Setting ISR Number: 12345-0678\n"
            "10000/10000h bytes programmed\n"
            "10000/10000h bytes verified\n"
            "\nRestart System To Complete VBIOS Update.\n");
  Bytes rom = FileBytes(dir / "rom0.bin");
  // The BIOS part of the ROM is unchanged by setting the number.
  EXPECT_EQ(Bytes(rom.begin(), rom.begin() + 0x8000), Bytes(old.begin(), old.begin() + 0x8000));
  // The block starts at 0xFFEC and ends the ROM. 12345 is stored as 39 30 (0x3039) and 678 as A6
  // 02 (0x02A6), both little-endian.
  EXPECT_EQ(Bytes(rom.begin() + 0xFFEC, rom.end()),
            (Bytes{'I', 'S', 'R', 0, 0x39, 0x30, 0, 0, 0xA6, 0x02, 0, 0, 0, 0xEF, 'I', 'S', 'R', 0, 0, 0}));
  shown = run({"-isr", "0"});
  EXPECT_EQ(shown.exit_code, 0);
  EXPECT_EQ(shown.output, "ISR Number: 12345-0678\n");

  // A new 64 KB image keeps the board's number; its BIOS ends long before.
  const Bytes image = tools::BiosImageBuilder().BiosSize(0x8000).ImageSize(0x10000).Version("002.000.000").Build();
  dir.Write("new.rom", AsText(image));
  const RunResult programmed = run({"-p", "0", "new.rom"});
  EXPECT_EQ(programmed.exit_code, 0) << programmed.output;
  EXPECT_EQ(run({"-isr", "0"}).output, "ISR Number: 12345-0678\n");

  // A damaged check byte.
  rom = FileBytes(dir / "rom0.bin");
  // Byte 0xFFF9, the 14th byte of the block and the one written as 0xEF, is altered, so validation
  // fails.
  rom[0xFFF9] ^= 1;
  dir.Write("rom0.bin", AsText(rom));
  shown = run({"-isr", "0"});
  EXPECT_EQ(shown.exit_code, 1);
  EXPECT_EQ(shown.output, "ISR Data checksum not valid\n");
}

}  // namespace
