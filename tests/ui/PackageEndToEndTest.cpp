// The real program makes a package of itself with -pak, and the packaged
// program runs its stored commands on the simulated PC.

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>

#include "flash/ui/Package.h"
#include "support/BridgedAdapters.h"
#include "support/RomBytes.h"
#include "support/RunVelmoran.h"
#include "support/TempDir.h"
#include "tools/BiosImageBuilder.h"

using testing_support::BridgedAdapters;
using testing_support::FileBytes;
using testing_support::kSmallRomSize;
using testing_support::Padded;
using testing_support::RunProgram;
using testing_support::RunResult;
using testing_support::RunVelmoran;
using testing_support::SmallRom;
using testing_support::TempDir;

namespace {

using Bytes = std::vector<uint8_t>;

// Reads the whole file as bytes; a file that cannot be opened gives an empty vector.
Bytes ReadBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

// The temporary stream creates or truncates the file and closes it at the end of the statement, so
// the bytes are on disk before the next line runs.
void WriteBytes(const std::filesystem::path& path, const Bytes& bytes) {
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                              static_cast<std::streamsize>(bytes.size()));
}

// A BIOS image with 0x8000 bytes of BIOS for one device and version; padded to kSmallRomSize, it
// is also what a ROM holds after programming.
Bytes Image(uint16_t device, const char* version) {
  return tools::BiosImageBuilder().DeviceId(device).BiosSize(0x8000).Version(version).Build();
}

// Where the header stands in the velmoran file: the one place of the
// marker pair.
std::vector<size_t> MarkerPlaces(const Bytes& file) {
  // Every byte offset is tried, not only aligned ones, and memcpy reads the two 32-bit words in
  // host byte order; p + 8 <= size keeps the read inside the file, so a file under 8 bytes gives
  // no place.
  std::vector<size_t> places;
  for (size_t p = 0; p + 8 <= file.size(); ++p) {
    uint32_t words[2];
    std::memcpy(words, file.data() + p, 8);
    if (words[0] == flash::kPackageMarker1 && words[1] == flash::kPackageMarker2) places.push_back(p);
  }
  return places;
}

class PackageEndToEnd : public ::testing::Test {
 protected:
  // The package begins with a copy of the program, so the offset of the marker pair in the program
  // is where every package's header stands; the assertion stops the test if the pair is absent or
  // repeated.
  void SetUp() override {
    program = ReadBytes(VELMORAN_BINARY);
    const std::vector<size_t> places = MarkerPlaces(program);
    ASSERT_EQ(places.size(), 1u) << "the marker pair must occur once in the program file";
    headerAt = places[0];
    WriteBytes(dir / "a123.bin", Image(0x715B, "002.000.000"));
  }

  // Runs the real program with -pak in dir; the package goes to the outfile that the description
  // names.
  RunResult Pack(const std::string& description) {
    dir.Write("desc.txt", description);
    return RunVelmoran({"-pak", "desc.txt"}, dir.path());
  }

  flash::PackageHeader Header(const Bytes& file) const { return flash::LoadPackageHeader(file.data() + headerAt); }

  TempDir dir;
  Bytes program;
  size_t headerAt = 0;
};

// The help's example on a PC with a 715B board (adapter 0) and a 5B60 board
// (adapter 1), each with a 64 KB ROM holding an older BIOS.
class HelpExamplePackage : public PackageEndToEnd {
 protected:
  // BridgedAdapters builds the machine from the two 001 images, each padded to kSmallRomSize; the
  // tests read the ROMs back as rom0.bin and rom1.bin in dir.
  void SetUp() override {
    PackageEndToEnd::SetUp();
    machine = BridgedAdapters(dir, SmallRom(0x715B, Padded(old715B, kSmallRomSize)),
                              SmallRom(0x5B60, Padded(old5B60, kSmallRomSize)));
  }
  // The -i given here never runs; the output holds only what the stored commands print.
  RunResult Run(const std::string& package) { return RunProgram(dir / package, {"-i"}, dir.path(), machine); }

  // What the stored -pa of the help's example prints when it programs
  // the 715B board.
  static constexpr const char* kProgrammed =
      "update adapters with BIOS P/N 113-A1234-101\n"
      "update adapters with PCI device ID 715B\n"
      "\nFlashing adapter at BN=01 DN=00 ID=715B (Dev ID matched)...\n"
      "Old SSID: 3000\nNew SSID: 3000\n"
      "Old P/N: 113-A1234-101\nNew P/N: 113-A1234-101\n"
      "Old DeviceID: 715B\nNew DeviceID: 715B\n"
      "Old Product Name: Velmoran Synthetic Board\nNew Product Name: Velmoran Synthetic Board\n"
      "Old BIOS Version: 001.000.000\nNew BIOS Version: 002.000.000\n"
      "Flash type: M25P05/C\n"
      "10000/10000h bytes programmed\n10000/10000h bytes verified\n"
      "\nRestart System To Complete VBIOS Update.\n"
      "\nFlashing adapter at BN=90 DN=00 ID=5B60 (Dev ID not matched)...\n"
      "\n1 adapters updated\n";

  const Bytes old715B = Image(0x715B, "001.000.000");
  const Bytes old5B60 = Image(0x5B60, "001.000.000");
  std::filesystem::path machine;
};

TEST_F(HelpExamplePackage, PackagedProgramShowsItsBannerAndRunsItsCommands) {
  const RunResult pack = Pack(
      "outfile = update.exe\n"
      "banner = \"BIOS Update v1.00\"\n"
      "infile = a123.bin\n"
      "command = -pa -padevid=715B infile\n"
      "command = -h -log\n"
      "command = -h\n");
  // Each stored command is echoed as command followed by its words, with no line end between, and
  // -padevid=715B shows as two words.
  EXPECT_EQ(pack.exit_code, 0);
  EXPECT_EQ(pack.output,
            "command -pa -padevid 715B infilecommand -h -logcommand -h3 commands processed.\n"
            "Package update.exe generated.\n");

  const Bytes file = ReadBytes(dir / "update.exe");
  ASSERT_GT(file.size(), program.size());
  const flash::PackageHeader header = Header(file);
  // In the package the marker words are zero and dataOffset is the program's size, so the stored
  // data starts right after the copied program.
  EXPECT_EQ(header.marker1, 0u);
  EXPECT_EQ(header.marker2, 0u);
  EXPECT_EQ(header.dataOffset, program.size());
  EXPECT_EQ(header.commandCount, 3u);
  EXPECT_EQ(header.imageLength, ReadBytes(dir / "a123.bin").size());
  // The program bytes are copied unchanged but for the header.
  Bytes unpatched(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(program.size()));
  std::copy(program.begin() + static_cast<std::ptrdiff_t>(headerAt),
            program.begin() + static_cast<std::ptrdiff_t>(headerAt + flash::kPackageHeaderSize),
            unpatched.begin() + static_cast<std::ptrdiff_t>(headerAt));
  EXPECT_TRUE(unpatched == program);

  // The command line of the run is ignored.
  const RunResult run = Run("update.exe");
  EXPECT_EQ(run.exit_code, 0) << run.output;
  // The banner appears three times; the two -h commands add only the banner and blank lines, no
  // help text.
  EXPECT_EQ(run.output, std::string("BIOS Update v1.00\n\n\n") + kProgrammed +
                            "\n\nBIOS Update v1.00\n\n\nBIOS Update v1.00\n");
  // The -log of the second command writes velmoran.log, where -h is recorded with -log taken out
  // of its words.
  const std::string log = dir.Read("velmoran.log");
  EXPECT_NE(log.find("\nBIOS Update v1.00\n"), std::string::npos) << log;
  EXPECT_NE(log.find("Command Operation without options: -h\n"), std::string::npos) << log;
}

TEST_F(HelpExamplePackage, ProgramsOnlyTheBoardItsFilterNamesWithThePaddedImage) {
  ASSERT_EQ(Pack("outfile = update.exe\n"
                 "banner = \"BIOS Update v1.00\"\n"
                 "infile = a123.bin\n"
                 "command = -pa -padevid=715B infile\n")
                .exit_code,
            0);
  std::filesystem::remove(dir / "a123.bin");  // the package carries it
  const RunResult run = Run("update.exe");
  EXPECT_EQ(run.exit_code, 0) << run.output;
  EXPECT_EQ(run.output, std::string("BIOS Update v1.00\n\n\n") + kProgrammed);
  // Board 0 now holds the 002 image padded to the ROM size; board 1's device 5B60 fails the
  // -padevid filter and keeps its old bytes.
  const Bytes programmed = Padded(Image(0x715B, "002.000.000"), kSmallRomSize);
  EXPECT_EQ(FileBytes(dir / "rom0.bin"), programmed);
  EXPECT_EQ(FileBytes(dir / "rom1.bin"), Padded(old5B60, kSmallRomSize));

  // Once more: the board already holds the image, and the exit code is
  // that of the last command's result.
  const RunResult again = Run("update.exe");
  // The board keeps the same bytes, and 1 adapters updated is still printed.
  EXPECT_EQ(again.exit_code, 2) << again.output;
  EXPECT_EQ(again.output,
            "BIOS Update v1.00\n\n\n"
            "update adapters with BIOS P/N 113-A1234-101\n"
            "update adapters with PCI device ID 715B\n"
            "\nFlashing adapter at BN=01 DN=00 ID=715B (Dev ID matched)...\n"
            "Flash already programmed\n"
            "\nFlashing adapter at BN=90 DN=00 ID=5B60 (Dev ID not matched)...\n"
            "\n1 adapters updated\n");
  EXPECT_EQ(FileBytes(dir / "rom0.bin"), programmed);
}

// Stored commands run in order, each with its own stored image in place of
// its file word; the first that fails ends the run with its exit code.
TEST_F(HelpExamplePackage, RunsStoredCommandsInOrderWithTheirImages) {
  // Each command takes the image of the latest infile line above it: the first two take b456.bin
  // and the last two take a123.bin.
  WriteBytes(dir / "b456.bin", Image(0x5B60, "003.000.000"));
  ASSERT_EQ(Pack("outfile = two.exe\n"
                 "banner = Two\n"
                 "infile = b456.bin\n"
                 "command = -p 1 infile\n"
                 "command = -v 1 infile\n"
                 "infile = a123.bin\n"
                 "command = -v 1 infile -nw\n"
                 "command = -p 0 infile\n")
                .exit_code,
            0);
  std::filesystem::remove(dir / "a123.bin");
  std::filesystem::remove(dir / "b456.bin");
  // The package is run with both image files removed, so the images come from the package.
  const RunResult run = Run("two.exe");
  // Exit 1 is the code of the failed -v. The -p reports the padded 10000h bytes, while each -v
  // counts the image's own 0x8000 bytes.
  EXPECT_EQ(run.exit_code, 1) << run.output;
  // The second -v compares board 1 with the 715B image: the two differ
  // from offset 0x21. The -p 0 after it does not run.
  EXPECT_EQ(run.output,
            "Two\n\n\n"
            "Old SSID: 3000\nNew SSID: 3000\n"
            "Old P/N: 113-A1234-101\nNew P/N: 113-A1234-101\n"
            "Old DeviceID: 5B60\nNew DeviceID: 5B60\n"
            "Old Product Name: Velmoran Synthetic Board\nNew Product Name: Velmoran Synthetic Board\n"
            "Old BIOS Version: 001.000.000\nNew BIOS Version: 003.000.000\n"
            "Flash type: M25P05/C\n"
            "10000/10000h bytes programmed\n10000/10000h bytes verified\n"
            "\nRestart System To Complete VBIOS Update.\n"
            "\n\n0x8000/0x8000 bytes verified\n"
            "\n\n0x21/0x8000 bytes verified\n"
            "\n   ERROR 0FL04");
  // Board 0 keeps its old image because -p 0 never ran; board 1 holds b456's image, padded.
  EXPECT_EQ(FileBytes(dir / "rom0.bin"), Padded(old715B, kSmallRomSize));
  EXPECT_EQ(FileBytes(dir / "rom1.bin"), Padded(Image(0x5B60, "003.000.000"), kSmallRomSize));
}

// A stored -pak is refused with Package already exist. and exit 1, and the -h after it never runs;
// desc.txt is gone, yet the message is this refusal, not a file error.
TEST_F(PackageEndToEnd, PackageCannotPackAgain) {
  ASSERT_EQ(Pack("outfile = update.exe\nbanner = Up\ncommand = -pak desc.txt\ncommand = -h\n").exit_code, 0);
  std::filesystem::remove(dir / "desc.txt");
  const RunResult run = RunProgram(dir / "update.exe", {}, dir.path());
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_EQ(run.output, "Up\n\n\nPackage already exist.\n");
}

TEST_F(PackageEndToEnd, DamagedPackageIsInvalid) {
  ASSERT_EQ(Pack("outfile = update.exe\nbanner = Up\ninfile = a123.bin\ncommand = -h infile\n").exit_code, 0);
  const Bytes good = ReadBytes(dir / "update.exe");
  const flash::PackageHeader header = Header(good);

  // Three damages: one byte cut from the end, one bit flipped 100 bytes into the stored image, and
  // a header stored again at headerAt with no command.
  Bytes truncated(good.begin(), good.end() - 1);
  Bytes flipped = good;
  flipped[header.imageOffset + 100] ^= 0x10;
  Bytes noCommand = good;
  flash::PackageHeader zero = header;
  zero.commandCount = 0;
  flash::StorePackageHeader(zero, noCommand.data() + headerAt);

  for (const auto& [name, bytes] : {std::pair<const char*, const Bytes&>{"truncated", truncated},
                                    {"flipped", flipped},
                                    {"no command", noCommand}}) {
    // WriteBytes leaves the file without execute permission; owner_all lets it run.
    WriteBytes(dir / "damaged.exe", bytes);
    std::filesystem::permissions(dir / "damaged.exe", std::filesystem::perms::owner_all);
    const RunResult run = RunProgram(dir / "damaged.exe", {"-h"}, dir.path());
    // Each damage gives exit 26 and the message alone, before any banner and without running -h.
    EXPECT_EQ(run.exit_code, 26) << name;
    EXPECT_EQ(run.output, "Invalid package.\n") << name;
  }
}

TEST_F(PackageEndToEnd, RefusedDescriptionWritesNothing) {
  std::string words;
  // 32 words, one more than the 31 a command may hold.
  for (int i = 0; i < 32; ++i) words += " -f";
  // A name longer than its field would be cut to another file's name.
  const std::string longName(64, 'u');
  std::string longInfile = longName;
  // The infile name differs from longName only in its last character, so both names cut to 63
  // characters give the same file, the one checked last below.
  longInfile.back() = 'i';
  dir.Write(longInfile, "image");
  struct Case {
    const char* name;
    std::string description;
    std::string output;
  };
  const Case cases[] = {
      {"too many words", "outfile = update.exe\nbanner = Up\ncommand =" + words + "\n",
       "command" + words + "Line 3: more than 31 command arguments\n"},
      {"outfile name too long", "outfile = " + longName + "\nbanner = Up\ncommand = -h\n",
       "Line 1: outfile name longer than 63 characters\n"},
      {"infile name too long", "outfile = update.exe\nbanner = Up\ninfile = " + longInfile + "\ncommand = -h\n",
       "Line 3: infile name longer than 63 characters\n"},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    const RunResult run = Pack(test.description);
    // Each refusal exits 1, and the too-many-words case echoes the words read before the error
    // with no line end.
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_EQ(run.output, test.output);
    // No outfile is written, neither under its own name nor cut to 63 characters.
    EXPECT_FALSE(dir.Exists("update.exe"));
    EXPECT_FALSE(dir.Exists(longName));
    EXPECT_FALSE(dir.Exists(longName.substr(0, 63)));
  }
}

}  // namespace

