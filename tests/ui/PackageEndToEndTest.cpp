// The real program makes a package of itself with -pak, and the packaged
// program runs its stored commands on the simulated PC.

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>

#include "flash/ui/Package.h"
#include "support/RunVelmoran.h"
#include "support/TempDir.h"
#include "tools/BiosImageBuilder.h"

using testing_support::RunProgram;
using testing_support::RunResult;
using testing_support::RunVelmoran;
using testing_support::TempDir;

namespace {

using Bytes = std::vector<uint8_t>;

Bytes ReadBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

void WriteBytes(const std::filesystem::path& path, const Bytes& bytes) {
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                              static_cast<std::streamsize>(bytes.size()));
}

// Where the header stands in the velmoran file: the one place of the
// marker pair.
std::vector<size_t> MarkerPlaces(const Bytes& file) {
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
  void SetUp() override {
    program = ReadBytes(VELMORAN_BINARY);
    const std::vector<size_t> places = MarkerPlaces(program);
    ASSERT_EQ(places.size(), 1u) << "the marker pair must occur once in the program file";
    headerAt = places[0];
    const Bytes image = tools::BiosImageBuilder().DeviceId(0x715B).Build();
    WriteBytes(dir / "a123.bin", image);
  }

  RunResult Pack(const std::string& description) {
    dir.Write("desc.txt", description);
    return RunVelmoran({"-pak", "desc.txt"}, dir.path());
  }

  flash::PackageHeader Header(const Bytes& file) const { return flash::LoadPackageHeader(file.data() + headerAt); }

  TempDir dir;
  Bytes program;
  size_t headerAt = 0;
};

TEST_F(PackageEndToEnd, PackagedProgramShowsItsBannerAndRunsItsCommands) {
  const RunResult pack = Pack(
      "outfile = update.exe\n"
      "banner = \"BIOS Update v1.00\"\n"
      "infile = a123.bin\n"
      "command = -pa -padevid=715B infile\n"
      "command = -h -log\n"
      "command = -h\n");
  EXPECT_EQ(pack.exit_code, 0);
  EXPECT_EQ(pack.output,
            "command -pa -padevid 715B infilecommand -h -logcommand -h3 commands processed.\n"
            "Package update.exe generated.\n");

  const Bytes file = ReadBytes(dir / "update.exe");
  ASSERT_GT(file.size(), program.size());
  const flash::PackageHeader header = Header(file);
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

  // Drop the -pa record (its handler comes with the programming commands)
  // to run the two help commands: the command line of the run is ignored.
  Bytes helpOnly = file;
  flash::PackageHeader shortened = header;
  const uint32_t paRecord = 12 + sizeof("-pa") + sizeof("-padevid") + sizeof("715B") + sizeof("infile");
  shortened.commandOffset += paRecord;
  shortened.commandCount = 2;
  flash::StorePackageHeader(shortened, helpOnly.data() + headerAt);
  WriteBytes(dir / "help.exe", helpOnly);
  std::filesystem::permissions(dir / "help.exe", std::filesystem::perms::owner_all);
  const RunResult run = RunProgram(dir / "help.exe", {"-bogus"}, dir.path());
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(run.output, "BIOS Update v1.00\n\n\nBIOS Update v1.00\n\n\nBIOS Update v1.00\n");
  const std::string log = dir.Read("velmoran.log");
  EXPECT_NE(log.find("\nBIOS Update v1.00\n"), std::string::npos) << log;
  EXPECT_NE(log.find("Command Operation without options: -h\n"), std::string::npos) << log;
}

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
    WriteBytes(dir / "damaged.exe", bytes);
    std::filesystem::permissions(dir / "damaged.exe", std::filesystem::perms::owner_all);
    const RunResult run = RunProgram(dir / "damaged.exe", {"-h"}, dir.path());
    EXPECT_EQ(run.exit_code, 26) << name;
    EXPECT_EQ(run.output, "Invalid package.\n") << name;
  }
}

TEST_F(PackageEndToEnd, RefusedDescriptionWritesNothing) {
  std::string words;
  for (int i = 0; i < 32; ++i) words += " -f";
  const RunResult run = Pack("outfile = update.exe\nbanner = Up\ncommand =" + words + "\n");
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_EQ(run.output, "command" + words + "Line 3: more than 31 command arguments\n");
  EXPECT_FALSE(dir.Exists("update.exe"));
}

}  // namespace
