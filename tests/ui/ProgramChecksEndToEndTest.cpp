// -p on a simulated PC whose adapters keep their BIOS in SPI flash behind
// the SEPROM engine: the whole transcript of an update, the checks of the
// new image against the old one with the options that pass them, the bytes
// the ASIC keeps, retries, the memory-training table and the ISR block.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "flash/ui/BiosImage.h"
#include "support/AdapterMachines.h"
#include "support/BridgedAdapters.h"
#include "support/RomBytes.h"
#include "support/RunVelmoran.h"
#include "support/TempDir.h"
#include "tools/BiosImageBuilder.h"

using namespace testing_support;

namespace {

using Bytes = std::vector<uint8_t>;
using tools::BiosImageBuilder;
using tools::ImageLayout;

// Starts a Qupa-layout image with a 0x8000-byte BIOS and the given version string. It returns the
// builder without building it, so a test can still chain PartNumber, ImageSize or
// MemoryTrainingTable before calling Build.
BiosImageBuilder Qupa(const char* version) { return BiosImageBuilder(ImageLayout::Qupa).BiosSize(0x8000).Version(version); }

// Tests of this fixture call Install before Run. Install writes the simulated PC into dir and sets
// machine, which Run passes to every run. Rom reads back rom0.bin, the part of adapter 0 that each
// "-p 0" run writes.
class ProgramChecks : public ::testing::Test {
 protected:
  // Both adapters hold the old BIOS in a 64 KB part (erased in a second).
  void Install(const Bytes& old) {
    // Each call builds a fresh machine, which resets both ROMs, so a loop can install the old BIOS
    // again before every case. A ROM that a refusal leaves alone therefore equals Padded(old,
    // kSmallRomSize).
    machine = BridgedAdapters(dir, SmallRom(0x5460, Padded(old, kSmallRomSize)), SmallRom(0x5B60, Padded(old, kSmallRomSize)));
  }
  RunResult Run(const std::vector<std::string>& args) { return RunVelmoran(args, dir.path(), machine); }
  Bytes Rom() { return FileBytes(dir / "rom0.bin"); }

  TempDir dir;
  // Set only by Install, and replaced by each later Install.
  std::filesystem::path machine;
};

// The first run writes the image. The second run, with the same file, finds nothing to write.
TEST(ProgramTranscript, UpdatesTheRomThenFindsItAlreadyProgrammed) {
  TempDir dir;
  // The old image fills adapter 0's larger part (kBridgedRomSize), while adapter 1 stays blank at
  // 0xFF.
  const Bytes old = BiosImageBuilder().BiosSize(0xC000).ImageSize(kBridgedRomSize).Version("001.000.000").Build();
  const Bytes image = BiosImageBuilder().BiosSize(0x9000).Version("002.000.000").ProductName("Next Board").Build();
  const auto machine = BridgedAdapters(dir, Rom(0x5460, 0x3000, old), SmallRom(0x5B60, Bytes(kSmallRomSize, 0xFF)));
  dir.Write("new.rom", AsText(image));

  RunResult run = RunVelmoran({"-p", "0", "new.rom"}, dir.path(), machine);
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(run.output,
            "Old SSID: 3000\n"
            "New SSID: 3000\n"
            "Old P/N: 113-A1234-101\n"
            "New P/N: 113-A1234-101\n"
            "Old DeviceID: 5460\n"
            "New DeviceID: 9400\n"
            "Old Product Name: Velmoran Synthetic Board\n"
            "New Product Name: Next Board\n"
            "Old BIOS Version: 001.000.000\n"
            "New BIOS Version: 002.000.000\n"
            "Flash type: M25P10/C\n"
            "10000/10000h bytes programmed\n"
            "10000/10000h bytes verified\n"
            "\nRestart System To Complete VBIOS Update.\n");
  // An image of 0x9000 bytes is programmed as 64 KB; the erase took the rest.
  EXPECT_EQ(FileBytes(dir / "rom0.bin"), Padded(image, kBridgedRomSize));

  // With -ps the result file says PASS even though the exit code is 2, so an already-current ROM
  // is recorded as a success.
  run = RunVelmoran({"-p", "0", "new.rom", "-ps"}, dir.path(), machine);
  EXPECT_EQ(run.exit_code, 2);
  EXPECT_EQ(run.output, "Flash already programmed\n");
  EXPECT_EQ(dir.Read("errorid.tmp"), "PASS\n");

  // A run without -ps leaves the result alone; a -ps run removes it as it
  // starts, so one that never writes its own (stopped at its usage line
  // here, or killed) leaves no earlier PASS for a batch script to read.
  run = RunVelmoran({"-i"}, dir.path(), machine);
  EXPECT_EQ(dir.Read("errorid.tmp"), "PASS\n");
  // With no image file this run stops at its usage line and exits 1.
  run = RunVelmoran({"-p", "0", "-ps"}, dir.path(), machine);
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_FALSE(dir.Exists("errorid.tmp"));
}

// Every case runs twice on a freshly installed old BIOS. The plain run must refuse with the case's
// message and leave the ROM as it was. The run with the case's force option must then write the
// image whole.
TEST_F(ProgramChecks, EachCheckRefusesWithItsMessageAndItsOptionPassesIt) {
  // The old image is Legacy with memory setting 0x1111. The SSID and P/N cases keep that setting,
  // so the only field they change is the one under test.
  const Bytes old = BiosImageBuilder(ImageLayout::Legacy).BiosSize(0x8000).MemSetting(0x1111).Build();
  struct Case {
    const char* what;
    Bytes image;
    std::string refusal;  // the output's last lines
    int exit_code;
    const char* force;
  };
  Bytes badSum = old;
  // Flipping every bit of one byte inside the 0x8000-byte BIOS changes its byte sum, so the image
  // fails the checksum check while every other field stays as in old.
  badSum[0x100] ^= 0xFF;
  const std::vector<Case> cases = {
      {"same image", old, "Flash already programmed\n", 2, "-fa"},
      {"checksum", badSum, "Invalid PC BIOS image\n", 1, "-f"},
      {"memory setting", BiosImageBuilder(ImageLayout::Legacy).BiosSize(0x8000).MemSetting(0x2222).Build(),
       "Old mem setting: 1111\nNew mem setting: 2222\nMem setting mismatched\n", 1, "-fm"},
      {"subsystem", BiosImageBuilder(ImageLayout::Legacy).BiosSize(0x8000).MemSetting(0x1111).SubsystemIds(0x3001, 0x1F3C).Build(),
       "Old SSID: 3000\nNew SSID: 3001\nSSID mismatched\n", 1, "-fs"},
      {"part number", BiosImageBuilder(ImageLayout::Legacy).BiosSize(0x8000).MemSetting(0x1111).PartNumber("113-B9999-101").Build(),
       "Old P/N: 113-A1234-101\nNew P/N: 113-B9999-101\nP/N mismatched\n", 1, "-fp"},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.what);
    Install(old);
    dir.Write("new.rom", AsText(test.image));
    RunResult run = Run({"-p", "0", "new.rom"});
    EXPECT_EQ(run.exit_code, test.exit_code);
    // Refusals that exit 1 print this banner after their message, and the exit-2 "already
    // programmed" refusal prints none. The message is therefore looked for just before the banner.
    // For the checksum case, the 22-byte message must start 22 + 40 = 62 bytes before the end of
    // the output.
    const std::string banner = test.exit_code == 2 ? "" : "\n   ERROR 0FL01 : press '1' to continue\n";
    // Keeps the substr start from going below zero, which with size_t would wrap to a huge
    // position and make substr throw.
    ASSERT_GE(run.output.size(), test.refusal.size() + banner.size());
    EXPECT_EQ(run.output.substr(run.output.size() - test.refusal.size() - banner.size(), test.refusal.size()),
              test.refusal);
    EXPECT_EQ(Rom(), Padded(old, kSmallRomSize));

    // For "same image", -fa writes the identical bytes anyway. For the other cases, the force
    // option passes only the check that refused.
    run = Run({"-p", "0", "new.rom", test.force});
    EXPECT_EQ(run.exit_code, 0) << run.output;
    EXPECT_EQ(Rom(), Padded(test.image, kSmallRomSize));
  }
}

// An image of 0x10001 bytes is one byte over the 64 KB part. Even under -fa or -f, the refusal
// must be the first output line and the old ROM must remain, so the part was never erased.
TEST_F(ProgramChecks, RefusesImagesThePartCannotHoldBeforeErasing) {
  const Bytes old = Qupa("001.000.000").Build();
  Install(old);
  const Bytes large = Qupa("002.000.000").ImageSize(0x10001).Build();
  dir.Write("large.rom", AsText(large));
  for (const char* force : {"-fa", "-f"}) {
    const RunResult run = Run({"-p", "0", "large.rom", force});
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_EQ(run.output.substr(0, run.output.find('\n') + 1), "Image of 10001h bytes does not fit the ROM of 10000h bytes\n");
    EXPECT_EQ(Rom(), Padded(old, kSmallRomSize));
  }
  // An empty file is refused as well. A missing file is reported by name, and only the first 23
  // characters of that message are compared.
  dir.Write("empty.rom", "");
  EXPECT_EQ(Run({"-p", "0", "empty.rom"}).exit_code, 1);
  EXPECT_EQ(Run({"-p", "0", "missing.rom"}).output.substr(0, 23), "File missing.rom not fo");
}

// The old P/N "QEL-OEM-77" does not look like the 113-numbers used elsewhere in these tests, so no
// P/N check applies. The run succeeds without -fp, and both numbers are still printed.
TEST_F(ProgramChecks, OldPartNumbersNotOfTheUsualFormAreNotCompared) {
  const Bytes old = Qupa("001.000.000").PartNumber("QEL-OEM-77").Build();
  Install(old);
  const Bytes image = Qupa("002.000.000").PartNumber("113-B9999-101").Build();
  dir.Write("new.rom", AsText(image));
  const RunResult run = Run({"-p", "0", "new.rom"});
  EXPECT_EQ(run.exit_code, 0) << run.output;
  // "Old DeviceID" directly after the new P/N line shows that no "P/N mismatched" line came
  // between them.
  EXPECT_NE(run.output.find("Old P/N: QEL-OEM-77\nNew P/N: 113-B9999-101\nOld DeviceID"), std::string::npos) << run.output;
}

// The TX04 chip 0x5540 keeps bits 0-1 of byte 0x7A and bits 4-7 of 0x7B.
TEST(ProgramPreserve, KeepsTheOldBitsAndRewritesTheSums) {
  TempDir dir;
  // The old bytes 0xA5 and 0x5A at 0x7A and 0x7B supply the bits to keep. The new image has 0x0C
  // at both, so the result shows which bits came from where.
  const Bytes old = Qupa("001.000.000").Patch(0x7A, {0xA5, 0x5A}).ImageSize(kBridgedRomSize).Build();
  const Bytes image = Qupa("002.000.000").Patch(0x7A, {0x0C, 0x0C}).Build();
  // Adapter 0 reports device 0x5540, the chip named above, which makes the program merge the old
  // bits and print "Preserve ROM settings".
  const auto machine = BridgedAdapters(dir, Rom(0x5540, 0x3000, old), SmallRom(0x5B60, Bytes(kSmallRomSize, 0xFF)));
  dir.Write("new.rom", AsText(image));
  const RunResult run = RunVelmoran({"-p", "0", "new.rom"}, dir.path(), machine);
  EXPECT_EQ(run.exit_code, 0) << run.output;
  EXPECT_NE(run.output.find("Flash type: M25P10/C\nPreserve ROM settings\n"), std::string::npos);
  const Bytes rom = FileBytes(dir / "rom0.bin");
  EXPECT_EQ(rom[0x7A], 0x0D);  // 0x0C with old bits 0-1 (01)
  EXPECT_EQ(rom[0x7B], 0x5C);  // 0x0C with old bits 4-7 (5)
  // The sum byte and CRC fit the merged bytes.
  const bios_image::Image bios(rom.data(), 0x8000);
  // The merge changes bytes inside the BIOS, so the sum byte at 0x21 must have been rewritten for
  // the 8-bit sum of the 0x8000 bytes to come back to 0.
  EXPECT_EQ(bios_image::ImageSum8(bios, 0x8000), 0);
  // The stored CRC must equal QupaCrc over a copy in which the sum byte at 0x21 and the four CRC
  // bytes are zeroed, so neither field feeds into its own value.
  Bytes zeroed(rom.begin(), rom.begin() + 0x8000);
  zeroed[0x21] = 0;
  const uint32_t crcAt = bios_image::QupaCrcOffset(bios);
  for (uint32_t i = 0; i < 4; ++i) zeroed[crcAt + i] = 0;
  EXPECT_EQ(bios_image::Dword(bios, crcAt), bios_image::QupaCrc(zeroed, 0x8000));
  // Apart from those bytes the ROM is the image.
  Bytes expected = Padded(image, kBridgedRomSize);
  // Only seven bytes may differ from the padded image: the sum byte, the two merged bytes and the
  // four CRC bytes. Taking those seven from rom makes the comparison check everything else.
  for (const uint32_t at : {0x21u, 0x7Au, 0x7Bu, crcAt, crcAt + 1, crcAt + 2, crcAt + 3}) expected[at] = rom[at];
  EXPECT_EQ(rom, expected);
}

// With -retries=2 a failed erase is attempted three times in all. -suppress hides the failure and
// retry lines, but the erase line still appears for each attempt.
TEST_F(ProgramChecks, RetriesAFailedEraseAsOftenAsAsked) {
  const Bytes old = Qupa("001.000.000").Build();
  const Bytes image = Qupa("002.000.000").Build();
  dir.Write("new.rom", AsText(image));
  const std::string erase = "programmed = 0, romsize = 10000\n";
  for (const bool suppress : {false, true}) {
    SCOPED_TRACE(suppress);
    Install(old);
    // A write-protected part ignores the erase: it ends with the part not blank.
    auto document = nlohmann::json::parse(dir.Read("pc.json"));
    // The fault goes into the pc.json that Install has just written, so each pass starts from a
    // fresh description that has only this fault.
    document["pci"][4]["rom_part"]["faults"]["write_protected"] = true;
    dir.Write("pc.json", document.dump());
    std::vector<std::string> args = {"-p", "0", "new.rom", "-retries=2"};
    if (suppress) args.push_back("-suppress");
    const RunResult run = Run(args);
    EXPECT_EQ(run.exit_code, 1);
    // The retry count goes down with each failure: the first failure leaves 1 retry, the second
    // leaves 0, and the third ends the run with exit 1 and the error banner.
    const std::string tail = suppress ? erase + erase + erase
                                      : erase + "ROM not erased\n" +
                                            "Auto retry after failure (1 retries remaining)...\n" + erase +
                                            "ROM not erased\n" +
                                            "Auto retry after failure (0 retries remaining)...\n" + erase +
                                            "ROM not erased\n";
    // The 64 KB part reports itself as M25P05/C. The 21 characters of that line are skipped, so
    // the comparison covers only the erase attempts and what follows them.
    const size_t start = run.output.find("Flash type: M25P05/C\n");
    ASSERT_NE(start, std::string::npos) << run.output;
    EXPECT_EQ(run.output.substr(start + 21), tail + "\n   ERROR 0FL01 : press '1' to continue\n");
  }
}

// The memory-training table of the board's BIOS goes into the new image.
TEST_F(ProgramChecks, CopiesTheMemoryTrainingTableOnlyBetweenQupaImagesOfOneSize) {
  // Each table given here starts 0x06 0x00 and holds six bytes. The old body ends A1..A4 and the
  // new one ends 11..14, so the ROM shows which table was kept.
  const Bytes old = Qupa("001.000.000").MemoryTrainingTable({0x06, 0x00, 0xA1, 0xA2, 0xA3, 0xA4}).Build();
  const Bytes image = Qupa("002.000.000").MemoryTrainingTable({0x06, 0x00, 0x11, 0x12, 0x13, 0x14}).Build();
  Install(old);
  dir.Write("new.rom", AsText(image));
  // -excl_memtrain_dtable makes the program copy the onboard table into the new image before
  // programming it.
  RunResult run = Run({"-p", "0", "new.rom", "-excl_memtrain_dtable"});
  EXPECT_EQ(run.exit_code, 0) << run.output;
  EXPECT_NE(run.output.find("Copying from onboard BIOS to new BIOS: 00a4\nNew BIOS data before flash:"),
            std::string::npos)
      << run.output;
  const Bytes rom = FileBytes(dir / "rom0.bin");
  const bios_image::Image bios(rom.data(), 0x8000);
  // The table with its header: size 0x0A, revisions, then the body.
  const uint32_t table = bios_image::MemoryTrainingTableOffset(bios);
  // 0x0A = 4 header bytes + the six bytes of the old table. The body is the old A1..A4, not the
  // new 11..14.
  EXPECT_EQ(Bytes(rom.begin() + table, rom.begin() + table + 10),
            (Bytes{0x0A, 0x00, 0x01, 0x01, 0x06, 0x00, 0xA1, 0xA2, 0xA3, 0xA4}));
  // The copy changes bytes inside the BIOS, so the byte sum must have been corrected for it to
  // come out 0.
  EXPECT_EQ(bios_image::ImageSum8(bios, 0x8000), 0);

  struct Refusal {
    Bytes onboard;
    Bytes fresh;
    const char* message;
  };
  // A copy needs a table in both images, and the two tables must be the same size. A four-byte new
  // table against the six-byte old one, a Legacy new image and a Legacy onboard BIOS each make the
  // run abort.
  const std::vector<Refusal> refusals = {
      {old, Qupa("002.000.000").MemoryTrainingTable({0x04, 0x00, 0x11, 0x12}).Build(),
       "Error: Memory training table sizes of onboard BIOS and new BIOS do not match.  Abort.\n"},
      {old, BiosImageBuilder(ImageLayout::Legacy).BiosSize(0x8000).Build(),
       "Error: New BIOS has no memory training table that can be copied.  Abort.\n"},
      {BiosImageBuilder(ImageLayout::Legacy).BiosSize(0x8000).Build(), image,
       "Error: Onboard BIOS has no memory training table that can be copied.  Abort.\n"},
  };
  for (const Refusal& refusal : refusals) {
    SCOPED_TRACE(refusal.message);
    Install(refusal.onboard);
    dir.Write("new.rom", AsText(refusal.fresh));
    run = Run({"-p", "0", "new.rom", "-excl_memtrain_dtable"});
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_NE(run.output.find(refusal.message), std::string::npos) << run.output;
    // Each abort happens before any copy is logged and leaves the ROM as installed.
    EXPECT_EQ(run.output.find("Copying"), std::string::npos);
    EXPECT_EQ(Rom(), Padded(refusal.onboard, kSmallRomSize));
  }
}

}  // namespace
