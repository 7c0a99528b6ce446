// Building a package from its description (-pak) and reading it back in a
// packaged program: the stored header, banner, command records and images,
// every refusal of the builder, and the checks of a package at start.

#include <cstring>
#include <filesystem>

#include "flash/ui/Package.h"
#include "flash/ui/ProgramPath.h"
#include "ui/UiTest.h"

namespace flash::test {
namespace {

using Bytes = std::vector<uint8_t>;

// The packaged data is appended right after these 200 bytes, so dataOffset is 200 in every package
// built from ProgramFile().
constexpr size_t kProgramSize = 200;
// The first header sits at byte 64, and each further header is placed 48 bytes later: with headers
// = 2 the second lands at 112, still inside the 200 bytes.
constexpr size_t kHeaderAt = 64;

// Reads four bytes at the offset in host byte order; memcpy avoids an unaligned load. There is no
// bounds check, so callers keep at + 4 within bytes.
uint32_t Word32(const Bytes& bytes, size_t at) {
  uint32_t value;
  std::memcpy(&value, bytes.data() + at, 4);
  return value;
}

// A stand-in for the program file: code bytes around an unpackaged header.
Bytes ProgramFile(size_t headers = 1) {
  // Filler bytes; the only structure in the file is the headers written below.
  Bytes program(kProgramSize, 0x90);
  for (size_t n = 0; n < headers; ++n) {
    const size_t at = kHeaderAt + n * 48;
    // Only the two markers are set. The builder locates the header by these markers and fills in
    // the remaining fields.
    PackageHeader header;
    header.marker1 = kPackageMarker1;
    header.marker2 = kPackageMarker2;
    StorePackageHeader(header, program.data() + at);
  }
  return program;
}

// Both conversions go byte for byte through iterators, so embedded zero bytes survive.
std::string Text(const Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }
Bytes BytesOf(const std::string& text) { return Bytes(text.begin(), text.end()); }

// A front end that records what -pa finds of the package: its argument
// words, the device-ID filter and the stored image.
class PackageUI : public ScriptedUI {
 public:
  // Records what -pa received and programs nothing. Returning FLASH_OK lets the packaged run
  // finish normally.
  FlashStatus ProgramAdapters(int argc, char** argv) override {
    paWords.assign(argv, argv + argc);
    // The device-ID filter is read from the parsed command, after -padevid has been handled.
    paDeviceId = m_pCmd->m_wPADeviceID;
    paImage.assign(PackageImage().begin(), PackageImage().end());
    return FLASH_OK;
  }
  using CFlashUI::DetectPackage;
  using CFlashUI::m_bPackage;
  using CFlashUI::m_bPackageValid;

  std::vector<std::string> paWords;
  uint16_t paDeviceId = 0;
  Bytes paImage;
};

class PackageTest : public UiTest {
 protected:
  // Every test starts with a valid one-header program file as the running program.
  void SetUp() override {
    UiTest::SetUp();
    WriteProgram(ProgramFile());
  }
  void TearDown() override {
    // Resets the program path so no later test reads this test's file.
    SetProgramPath("");
    UiTest::TearDown();
  }

  void WriteProgram(const Bytes& program) {
    WriteFile("program.bin", Text(program));
    // The absolute path lets the builder and a packaged start find the program wherever they run
    // from.
    SetProgramPath((std::filesystem::current_path() / "program.bin").string());
  }

  // Writes the description and runs -pak on a fresh front end, returning its exit code.
  int Build(const std::string& description) {
    WriteFile("desc.txt", description);
    ScriptedUI builder;
    return RunScripted(builder, {"-pak", "desc.txt"});
  }

  // Starts a packaged program whose file is name and whose own header is
  // the one stored in it (or the one given).
  void Start(PackageUI& ui, const std::string& name, std::optional<PackageHeader> header = std::nullopt) {
    // Dereferences ReadFile's result, so the named file must exist.
    const Bytes file = BytesOf(*ReadFile(name));
    SetProgramPath((std::filesystem::current_path() / name).string());
    // By default the header is the one stored in the file. DamagedPackage passes an edited header
    // instead, without writing it into the file.
    ui.DetectPackage(header.value_or(LoadPackageHeader(file.data() + kHeaderAt)));
  }

  // A missing file yields no bytes rather than failing.
  Bytes ReadBytes(const std::string& name) { return BytesOf(ReadFile(name).value_or("")); }
};

TEST_F(PackageTest, HelpExampleStoresOneCommandWithItsImage) {
  const std::string image = "\x55\xAA\x40 image bytes\x00\xFF";
  WriteFile("a123.bin", image);
  // The description shows that a // line and a blank line are skipped, keywords ignore case and
  // surrounding spaces, and banner quotes are removed.
  EXPECT_EQ(Build("// update for the 715B boards\n"
                  "OUTFILE=update.exe\n"
                  "  Banner = \"BIOS Update v1.00, (c) Qel\"\n"
                  "\n"
                  "infile = a123.bin\n"
                  "Command = -pa -padevid=715B infile\n"),
            0);
  // The echo splits -padevid=715B into two words and ends without a newline, so the count follows
  // directly.
  EXPECT_EQ(machine->console,
            "Command -pa -padevid 715B infile1 commands processed.\nPackage update.exe generated.\n");

  const Bytes file = ReadBytes("update.exe");
  const std::string banner = "BIOS Update v1.00, (c) Qel";
  // A record has a 4-byte word count (4), a 4-byte image offset (0) and a 4-byte image size,
  // followed by the NUL-terminated words: 4 + 9 + 5 + 7 = 25 bytes.
  const std::string record = std::string("\x04\0\0\0\0\0\0\0", 8) + char(image.size()) +
                             std::string(3, '\0') +
                             std::string(
                                 "-pa\0-padevid\0"
                                 "715B\0infile\0",
                                 25);
  Bytes expected = ProgramFile();
  // Layout of the appended data: the banner with its terminator, the command records, then the
  // image block.
  const std::string data = banner + '\0' + record + image;
  expected.insert(expected.end(), data.begin(), data.end());
  PackageHeader header;
  header.dataOffset = kProgramSize;
  header.dataSize = static_cast<uint32_t>(data.size());
  // The checksum covers only the appended data, from dataOffset for dataSize bytes; the program
  // bytes and the header are outside it.
  header.checksum = PackageChecksum(expected.data() + kProgramSize, header.dataSize);
  header.commandCount = 1;
  // The banner has 26 characters, so commandOffset = 200 + 26 + 1 = 227. The 37-byte record then
  // puts imageOffset at 264.
  header.commandOffset = static_cast<uint32_t>(kProgramSize + banner.size() + 1);
  header.imageOffset = static_cast<uint32_t>(header.commandOffset + record.size());
  header.imageLength = static_cast<uint32_t>(image.size());
  StorePackageHeader(header, expected.data() + kHeaderAt);
  EXPECT_EQ(file, expected);
  // The builder marks the output executable for its owner.
  EXPECT_TRUE((std::filesystem::status("update.exe").permissions() & std::filesystem::perms::owner_exec) !=
              std::filesystem::perms::none);

  // The packaged program runs -pa filtered on 715B with the stored image;
  // 715B stays as the file word.
  machine->console.clear();
  PackageUI packaged;
  Start(packaged, "update.exe");
  ASSERT_EQ(packaged.m_bPackageValid, 1);
  // The packaged program is given -i, yet ProgramAdapters records the stored -pa command.
  EXPECT_EQ(RunScripted(packaged, {"-i"}), 0);
  EXPECT_EQ(machine->console, banner + "\n\n\n");
  EXPECT_EQ(packaged.paWords, (std::vector<std::string>{"715B", "infile"}));
  // The filter word 715B is read as hexadecimal.
  EXPECT_EQ(packaged.paDeviceId, 0x715B);
  EXPECT_EQ(packaged.paImage, BytesOf(image));
}

TEST_F(PackageTest, CommandsShareAnImageAndAnUnusedOneIsLeftOut) {
  WriteFile("a.bin", "first");
  WriteFile("b.bin", "second image");
  WriteFile("c.bin", "third");
  // A later outfile or banner replaces the earlier one. Each command refers to the latest infile,
  // here b.bin. c.bin follows the commands, and -h has no infile word, so c.bin never enters the
  // image block.
  EXPECT_EQ(Build("outfile = old.exe\nbanner = Old\n"
                  "infile = a.bin\ninfile = b.bin\n"
                  "command = -v 0 infile\ncommand = -p 1 INFILE -f\n"
                  "infile = c.bin\ncommand = -h\n"
                  "outfile = new.exe\nbanner = New\n"),
            0);
  EXPECT_FALSE(ReadFile("old.exe"));
  const Bytes file = ReadBytes("new.exe");
  const PackageHeader header = LoadPackageHeader(file.data() + kHeaderAt);
  EXPECT_EQ(header.commandCount, 3u);
  // 12 is the length of "second image", the only image stored.
  EXPECT_EQ(header.imageLength, 12u);
  EXPECT_EQ(Text(Bytes(file.begin() + header.imageOffset, file.end())), "second image");
  EXPECT_EQ(Text(Bytes(file.begin() + header.dataOffset, file.begin() + header.commandOffset)),
            std::string("New\0", 4));
  // Records: -v and -p refer to offset 0, 12 bytes; -h to nothing.
  size_t at = header.commandOffset;
  // Each tuple holds a word count, an image size and the packed words; "-v 0 infile" takes 3 + 2 +
  // 7 = 12 bytes and "-p 1 INFILE -f" takes 15. The stored case of INFILE is kept.
  for (const auto& [count, size, words] :
       std::vector<std::tuple<uint32_t, uint32_t, std::string>>{{3, 12,
                                                                 std::string("-v\0"
                                                                             "0\0infile\0",
                                                                             12)},
                                                                {4, 12,
                                                                 std::string("-p\0"
                                                                             "1\0INFILE\0-f\0",
                                                                             15)},
                                                                {1, 0, std::string("-h\0", 3)}}) {
    EXPECT_EQ(Word32(file, at), count);
    // Both commands that use b.bin point at offset 0, so one copy of the image is shared.
    EXPECT_EQ(Word32(file, at + 4), 0u);
    EXPECT_EQ(Word32(file, at + 8), size);
    EXPECT_EQ(Text(Bytes(file.begin() + at + 12, file.begin() + at + 12 + words.size())), words);
    // Records are packed with no padding: a 12-byte fixed part, then the words.
    at += 12 + words.size();
  }
  // The record block ends exactly where the image block begins.
  EXPECT_EQ(at, header.imageOffset);
}

struct RefusalCase {
  const char* name;
  std::string description;
  std::string console;  // after the echo of command lines
  // No case overrides exitCode; every refusal exits with 1.
  int exitCode = 1;
};

class Refusals : public PackageTest, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(Refusals, NothingIsWritten) {
  // big.bin is 4 bytes below the image limit, so adding the 5-byte a.bin overshoots it by 1.
  WriteFile("a.bin", "image");
  WriteFile("empty.bin", "");
  WriteFile("big.bin", std::string(kMaxPackageImages - 4, 'x'));
  EXPECT_EQ(Build(GetParam().description), GetParam().exitCode);
  EXPECT_EQ(machine->console, GetParam().console);
  // Whatever the refusal, no output file is created.
  EXPECT_FALSE(ReadFile("out.exe"));
}

const std::string kHead = "outfile = out.exe\nbanner = B\n";

std::string Repeat(const std::string& text, int n) {
  std::string all;
  for (int i = 0; i < n; ++i) all += text;
  return all;
}

std::string Words(int n) {
  std::string words;
  // Words(n) gives n arguments " w0" to " w(n-1)"; Words(32) is one more than the 31 allowed.
  for (int i = 0; i < n; ++i) words += " w" + std::to_string(i);
  return words;
}

// Each word takes 31 characters plus its terminator, so a record of 31 words is 12 + 31 * 32 =
// 1004 bytes.
std::string LongWords() { return Repeat(" " + std::string(31, 'x'), 31); }

INSTANTIATE_TEST_SUITE_P(
    Package, Refusals,
    ::testing::Values(
        RefusalCase{"UnknownKeyword", kHead + "command = -h\nbannner = x\n",
                    "command -hLine 4: Invalid keyword \"bannner\".\n"},
        RefusalCase{"OutfileWithoutName", "outfile =\n", "Line 1: Invalid outfile entry\n"},
        RefusalCase{"InfileWithoutName", "infile\n", "Line 1: Invalid infile entry\n"},
        RefusalCase{"BannerWithoutText", "banner = \"\"\n", "Line 1: Invalid banner entry\n"},
        RefusalCase{"InfileMissing", "infile = none.bin\n", "Infile none.bin not found.\n"},
        RefusalCase{"InfileEmpty", "infile = empty.bin\n", "No data in Infile empty.bin.\n"},
        RefusalCase{"CommandBeforeAnyInfile", kHead + "command = -p 0 infile\n",
                    "command -p 0 infileLine 3: no infile data\n"},
        RefusalCase{"CommandEmpty", kHead + "command =\n", "commandLine 3: command line empty\n"},
        RefusalCase{"NoCommand", kHead, "No command found in config file.\n"},
        RefusalCase{"NoOutfile", "banner = B\ncommand = -h\n", "command -hNo outfile in config file.\n"},
        RefusalCase{"NoBanner", "outfile = out.exe\ncommand = -h\n", "command -hNo banner in config file.\n"},
        RefusalCase{"MoreThan31Arguments", kHead + "command =" + Words(32) + "\n",
                    "command" + Words(32) + "Line 3: more than 31 command arguments\n"},
        // Four records of 31 words of 31 characters fill 4016 of the 4096 bytes.
        RefusalCase{"CommandBlockFull", kHead + Repeat("command =" + LongWords() + "\n", 5),
                    Repeat("command" + LongWords(), 5) + "Line 7: command block full\n"},
        // Images together hold at most 1 MB; none is cut to fit.
        RefusalCase{"ImagesBeyondOneMegabyte",
                    kHead + "infile = big.bin\ncommand = -p 0 infile\ninfile = a.bin\n",
                    "command -p 0 infileInfile a.bin does not fit in the package.\n"},
        RefusalCase{"OutputNotWritable", "outfile = no/such/dir/out.exe\nbanner = B\ncommand = -h\n",
                    "command -h1 commands processed.\nFile no/such/dir/out.exe write failed.\n"}),
    [](const ::testing::TestParamInfo<RefusalCase>& info) { return std::string(info.param.name); });

TEST_F(PackageTest, ProgramFileMustHoldItsHeaderOnceAndTheDescriptionMustExist) {
  const std::string path = (std::filesystem::current_path() / "program.bin").string();
  WriteFile("desc.txt", kHead + "command = -h\n");
  struct Case {
    Bytes program;
    std::string console;
  };
  // A file with no header and one with two headers both fail the integrity check. A 39-byte file
  // is refused as a read failure.
  for (const Case& c : {Case{Bytes(kProgramSize, 0x90), "File " + path + " integrity check failed.\n"},
                        Case{ProgramFile(2), "File " + path + " integrity check failed.\n"},
                        Case{Bytes(39, 0x90), "File " + path + " read failed.\n"}}) {
    machine->console.clear();
    WriteProgram(c.program);
    ScriptedUI builder;
    EXPECT_EQ(RunScripted(builder, {"-pak", "desc.txt"}), 1);
    EXPECT_EQ(machine->console, c.console);
    EXPECT_FALSE(ReadFile("out.exe"));
  }
  machine->console.clear();
  WriteProgram(ProgramFile());
  ScriptedUI builder;
  // A missing description file is reported before any packaging starts.
  EXPECT_EQ(RunScripted(builder, {"-pak", "nodesc.txt"}), 1);
  EXPECT_EQ(machine->console, "Config file nodesc.txt not found.\n");

  machine->console.clear();
  SetProgramPath("missing.bin");
  EXPECT_EQ(RunScripted(builder, {"-pak", "desc.txt"}), 1);
  // The program path is reported exactly as it was set, here relative.
  EXPECT_EQ(machine->console, "File missing.bin not found.\n");
}

TEST_F(PackageTest, ChecksumAddsOrExclusiveOrsThenRotatesRight) {
  // From the seed 0x5A17C0DE: positive, so 1 is added, then the rotation
  // makes it negative, so 0x80 is combined by exclusive or.
  const uint8_t data[] = {0x01, 0x80};
  EXPECT_EQ(PackageChecksum(data, 1), 0xAD0BE06Fu);
  // The two-byte checksum continues from the state left by the first byte, so it tests the
  // chaining of steps.
  EXPECT_EQ(PackageChecksum(data, 2), 0xD685F077u);
}

// A package with two commands, and ways to damage it.
class DamagedPackage : public PackageTest {
 protected:
  void SetUp() override {
    PackageTest::SetUp();
    WriteFile("a.bin", "image");
    // The first record is "-p 0 infile" with a 5-byte image; the second is "-h" with no image.
    ASSERT_EQ(Build(kHead + "infile = a.bin\ncommand = -p 0 infile\ncommand = -h\n"), 0);
    file = ReadBytes("out.exe");
    header = LoadPackageHeader(file.data() + kHeaderAt);
  }

  // Writes the file back with its data summed again, and starts it.
  bool StartsValid(bool resum = true) {
    // Re-summing isolates a structural change from the checksum. Passing false keeps the stored
    // sum, so damaged bytes are caught by it.
    if (resum) header.checksum = PackageChecksum(file.data() + header.dataOffset, header.dataSize);
    WriteFile("out.exe", Text(file));
    PackageUI packaged;
    // The edited in-memory header is what is checked; the header inside the written file stays as
    // built.
    Start(packaged, "out.exe", header);
    // The file is recognised as a package even when validation fails.
    EXPECT_EQ(packaged.m_bPackage, 1);
    return packaged.m_bPackageValid == 1;
  }

  Bytes file;
  PackageHeader header;
};

TEST_F(DamagedPackage, IntactPackageIsValid) { EXPECT_TRUE(StartsValid()); }

TEST_F(DamagedPackage, DataOrHeaderDamageMakesItInvalid) {
  // Removing the last image byte leaves the file shorter than dataOffset + dataSize.
  file.pop_back();
  EXPECT_FALSE(StartsValid(false)) << "cut short";
  // Puts back the same last byte of "image", restoring the file exactly.
  file.push_back('e');
  // The flipped byte lies in the banner, which the stored checksum still covers.
  file[header.dataOffset + 1] ^= 0x01;
  EXPECT_FALSE(StartsValid(false)) << "flipped byte";
  file[header.dataOffset + 1] ^= 0x01;
  header.commandCount = 0;
  EXPECT_FALSE(StartsValid(false)) << "no command";
  header.commandCount = 2;
  // Valid again here, so each damage above was fully undone before the next one.
  ASSERT_TRUE(StartsValid(false));
  header.dataSize = 0xFFFFFFFFu - header.dataOffset + 2;  // offset + size wraps to 1
  EXPECT_FALSE(StartsValid(false)) << "wrapping size";
}

TEST_F(DamagedPackage, RecordsMustStayInsideTheirBlocks) {
  // Offset of the first record, whose fields are the word count at +0, the image offset at +4 and
  // the image size at +8.
  const size_t record = header.commandOffset;
  const auto put = [&](size_t at, uint32_t value) { std::memcpy(file.data() + at, &value, 4); };
  put(record + 8, 6);  // image of 6 bytes in 5
  EXPECT_FALSE(StartsValid()) << "image size";
  put(record + 8, 5);
  // With the 5-byte size, 0xFFFFFFFC + 5 wraps to 1 in 32 bits.
  put(record + 4, 0xFFFFFFFCu);  // offset + size wraps
  EXPECT_FALSE(StartsValid()) << "image offset";
  put(record + 4, 0);
  put(record, 6);  // the argument texts run into the image data
  EXPECT_FALSE(StartsValid()) << "argument texts";
  put(record, 3);
  header.commandCount = 3;  // a record beyond the block
  EXPECT_FALSE(StartsValid()) << "record count";
  header.commandCount = 2;
  header.commandOffset = header.dataOffset;  // the banner has no terminator before the block
  EXPECT_FALSE(StartsValid()) << "banner";
}

TEST_F(DamagedPackage, InvalidPackageRunsNothing) {
  header.commandCount = 0;
  machine->console.clear();
  PackageUI packaged;
  Start(packaged, "out.exe", header);
  // An invalid package refuses the given -h with exit code 26 and a single message.
  EXPECT_EQ(RunScripted(packaged, {"-h"}), 26);
  EXPECT_EQ(machine->console, "Invalid package.\n");
}

}  // namespace
}  // namespace flash::test
