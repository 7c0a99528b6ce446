// The machine file's safety as a hostile user tries it: saves that lose
// nothing, one run per machine, paths that stay in the machine's folder,
// bounded input. End to end on the real program where it can show.

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <filesystem>
#include <thread>

#include <nlohmann/json.hpp>

#include "sim/file/ConfigReader.h"
#include "sim/file/MachineFile.h"
#include "support/AdapterMachines.h"
#include "support/BridgedAdapters.h"
#include "support/RomPathMachines.h"
#include "support/RunVelmoran.h"
#include "support/TempDir.h"
#include "tools/BiosImageBuilder.h"

using namespace testing_support;
using json = nlohmann::json;
namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<uint8_t>;

// The old image is padded to 0x20000 bytes, the whole flash; the new one is not, so after
// programming the ROM is the new image filled out with 0xFF.
Bytes NewImage() { return tools::BiosImageBuilder().BiosSize(0x8000).Version("002.000.000").Build(); }
Bytes OldImage() {
  return tools::BiosImageBuilder().BiosSize(0x8000).ImageSize(0x20000).Version("001.000.000").Build();
}

// A machine whose adapter 0 has a 128 KB SPI flash in rom.bin, and the image
// for -p in new.rom.
struct ProgramSetup {
  // dir is declared first, so the folder exists before the machine is written into it.
  TempDir dir;
  RomPathMachine machine = WriteRomPathMachine(dir.path(), RomPath::Seprom, OldImage(), {}, "M25P10");
  ProgramSetup() { dir.Write("new.rom", AsText(NewImage())); }
  RunResult Program(std::optional<uint64_t> limit = std::nullopt) {
    // limit, when set, is the run's file size limit.
    return RunVelmoran({"-p", machine.adapter, "new.rom", "-ps"}, dir.path(), machine.file, limit);
  }
};

TEST(MachineSave, AFileSizeLimitKeepsTheOldRomWholeAndFailsTheRun) {
  ProgramSetup setup;
  // Snapshots of the ROM and the machine text show that the failed run wrote neither.
  const Bytes old = FileBytes(setup.machine.rom);
  const std::string document = setup.dir.Read(setup.machine.file.filename());
  const RunResult run = setup.Program(0x10000);  // the 128 KB image cannot be written
  EXPECT_EQ(run.exit_code, 1) << run.output;
  EXPECT_NE(run.errors.find("cannot be written"), std::string::npos) << run.errors;
  // errorid.tmp holds the run's error code, or PASS on success.
  EXPECT_EQ(setup.dir.Read("errorid.tmp"), "0FL01\n");
  EXPECT_EQ(FileBytes(setup.machine.rom), old);
  EXPECT_EQ(setup.dir.Read(setup.machine.file.filename()), document);
  // No dot-named file may be left in the folder after the failed save.
  for (const auto& entry : fs::directory_iterator(setup.dir.path())) {
    EXPECT_FALSE(entry.path().filename().string().starts_with(".")) << "left behind: " << entry.path();
  }

  // The same setup then programs without a limit, so the failure left nothing behind that blocks a
  // later run.
  const RunResult again = setup.Program();
  EXPECT_EQ(again.exit_code, 0) << again.output << again.errors;
  EXPECT_EQ(setup.dir.Read("errorid.tmp"), "PASS\n");
  Bytes expected = NewImage();
  expected.resize(0x20000, 0xFF);
  EXPECT_EQ(FileBytes(setup.machine.rom), expected);
}

// A folder that does not exist, or a folder where a built image will be
// saved, stops the run before the command does anything.
TEST(MachineSave, WhatCannotBeSavedIsRefusedBeforeTheRun) {
  TempDir dir;
  // The folder of the machine path does not exist, and the run must not create it.
  RunResult run = RunVelmoran({"-i"}, dir.path(), dir / "missing" / "pc.json");
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_EQ(run.output, "");
  EXPECT_NE(run.errors.find("cannot be saved: folder"), std::string::npos) << run.errors;
  EXPECT_FALSE(fs::exists(dir / "missing"));

  ASSERT_EQ(RunVelmoran({"-i"}, dir.path(), dir / "pc.json").exit_code, 0);
  // A directory where the adapter's ROM image is saved fails the run before any output, leaving
  // pc.json unchanged.
  fs::create_directory(dir / "pc.json.rom_01_00_0.bin");
  const std::string document = dir.Read("pc.json");
  run = RunVelmoran({"-i"}, dir.path(), dir / "pc.json");
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_EQ(run.output, "");
  EXPECT_NE(run.errors.find("cannot be saved: " + (dir / "pc.json.rom_01_00_0.bin").string() + " is not a regular file"),
            std::string::npos)
      << run.errors;
  EXPECT_EQ(dir.Read("pc.json"), document);
}

TEST(MachineLock, ASecondRunStopsAtOnceAndChangesNothing) {
  ProgramSetup setup;
  const std::string document = setup.dir.Read(setup.machine.file.filename());
  // An exclusive flock on the machine file's .lock file makes the run stop with the in-use
  // message, leaving machine and ROM as they were.
  const int held = open((setup.machine.file.string() + ".lock").c_str(), O_RDONLY | O_CREAT, 0644);
  ASSERT_EQ(flock(held, LOCK_EX), 0);
  const RunResult run = setup.Program();
  close(held);
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_EQ(run.output, "");
  EXPECT_EQ(run.errors, "velmoran: machine " + fs::absolute(setup.machine.file).string() + " is in use\n");
  EXPECT_EQ(setup.dir.Read(setup.machine.file.filename()), document);
  EXPECT_EQ(FileBytes(setup.machine.rom), OldImage());
}

// Runs at once on one machine: each either did its work or stopped with the
// in-use message; the file stays a machine and the ROM holds the new image.
TEST(MachineLock, ConcurrentRunsNeverSpliceTheMachine) {
  ProgramSetup setup;
  // results is sized before the threads start, so the references each thread writes through stay
  // valid.
  std::vector<RunResult> results(6);
  std::vector<std::thread> runs;
  // Six runs start at once, each writing its own result.
  for (auto& result : results) runs.emplace_back([&] { result = setup.Program(); });
  for (auto& run : runs) run.join();
  int programmed = 0;
  for (const RunResult& result : results) {
    if (result.exit_code == 1) {
      EXPECT_NE(result.errors.find("is in use"), std::string::npos) << result.errors;
    } else {
      // Exit 2 passes too, but only 0 counts as programmed, and at least one run must program.
      EXPECT_TRUE(result.exit_code == 0 || result.exit_code == 2) << result.output << result.errors;
      programmed += result.exit_code == 0;
    }
  }
  EXPECT_GE(programmed, 1);
  // The machine file must still read and build, so no two saves were interleaved.
  EXPECT_NO_THROW(sim::MachineFile(sim::MachineFile::Read(setup.machine.file), setup.dir.path().string()));
  Bytes expected = NewImage();
  expected.resize(0x20000, 0xFF);
  EXPECT_EQ(FileBytes(setup.machine.rom), expected);
}

struct BadImage {
  const char* name;
  std::string image;
  const char* message;
};

TEST(MachinePaths, ImagesOutsideTheFolderOrBehindLinksAreRefusedWithoutWriting) {
  TempDir outside;
  outside.Write("victim.rom", "precious");
  TempDir dir;
  fs::create_directory(dir / "sub");
  // link.rom is a file link and away a folder link, both into the outside folder; folder.rom is a
  // real directory.
  fs::create_symlink(outside / "victim.rom", dir / "link.rom");
  fs::create_directory_symlink(outside.path(), dir / "away");
  fs::create_directory(dir / "folder.rom");
  const BadImage cases[] = {
      {"Parent", "../victim.rom", "is not a file name inside the machine file's folder"},
      {"ParentAfterSub", "sub/../../victim.rom", "is not a file name inside the machine file's folder"},
      {"Absolute", (outside / "victim.rom").string(), "is not a file name inside the machine file's folder"},
      {"Link", "link.rom", "is a symbolic link"},
      {"LinkedFolder", "away/victim.rom", "is a symbolic link"},
      {"Folder", "folder.rom", "is not a regular file"},
  };
  // Each case writes a fresh machine whose adapter ROM names the bad path; the run must fail with
  // the message and leave pc.json as written.
  for (const BadImage& c : cases) {
    const json part = {{"kind", "plain"}, {"image", c.image}};
    dir.Write("pc.json", MachineWith({AdapterEntry({{"rom_part", part}})}).dump(2));
    const std::string document = dir.Read("pc.json");
    const RunResult run = RunVelmoran({"-i"}, dir.path(), dir / "pc.json");
    EXPECT_EQ(run.exit_code, 1) << c.name;
    EXPECT_NE(run.errors.find(c.message), std::string::npos) << c.name << ": " << run.errors;
    EXPECT_EQ(dir.Read("pc.json"), document) << c.name;
  }
  // The file outside keeps its content through every case.
  EXPECT_EQ(outside.Read("victim.rom"), "precious");
}

TEST(MachinePaths, AMachineFileThatIsALinkStaysALink) {
  ProgramSetup setup;
  fs::create_directory(setup.dir / "real");
  fs::rename(setup.machine.file, setup.dir / "real" / "pc.json");
  // The machine file becomes a relative link into real/; programming must keep it a link with a
  // valid machine behind it.
  fs::create_symlink(fs::path("real") / "pc.json", setup.machine.file);
  fs::create_symlink("rom.bin", setup.dir / "real" / "rom.bin");  // images are found beside the link
  const RunResult run = setup.Program();
  EXPECT_EQ(run.exit_code, 0) << run.output << run.errors;
  EXPECT_TRUE(fs::is_symlink(setup.machine.file));
  EXPECT_NO_THROW(sim::MachineFile::Read(setup.dir / "real" / "pc.json"));
}

TEST(MachineInput, DirectoriesSparseImagesAndDeepNestingAreRefusedWithMessages) {
  TempDir dir;
  // A directory at the machine path is refused as not a regular file.
  fs::create_directory(dir / "pc.json");
  RunResult run = RunVelmoran({"-i"}, dir.path(), dir / "pc.json");
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_NE(run.errors.find("pc.json: is not a regular file"), std::string::npos) << run.errors;
  fs::remove(dir / "pc.json");

  // Sparse files of 128 MB and 2 GB: refused from their size, not read.
  const auto sparse = [&](const char* name, off_t size) {
    std::FILE* file = std::fopen((dir / name).c_str(), "w");
    // ftruncate sets the size without writing data, so the file is sparse.
    ASSERT_EQ(ftruncate(fileno(file), size), 0);
    std::fclose(file);
  };
  // 0x8000000 bytes is 128 MB, twice the 64 MB limit.
  sparse("pc.json", 0x8000000);
  run = RunVelmoran({"-i"}, dir.path(), dir / "pc.json");
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_NE(run.errors.find("pc.json: is larger than 64 MB"), std::string::npos) << run.errors;
  // 0x80000000 bytes is 2 GB, refused against the M25P10's 0x20000 bytes.
  sparse("huge.rom", 0x80000000LL);

  const json part = {{"kind", "seprom_spi"}, {"part", "M25P10"}, {"image", "huge.rom"}};
  dir.Write("pc.json", MachineWith({AdapterEntry({{"rom_part", part}})}).dump(2));
  run = RunVelmoran({"-i"}, dir.path(), dir / "pc.json");
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_NE(run.errors.find("image of 0x80000000 bytes is larger than the M25P10 (0x20000 bytes)"), std::string::npos)
      << run.errors;

  // Ten thousand nested arrays exceed the 32-level limit, and the file must not be rewritten.
  dir.Write("pc.json", std::string(10000, '[') + std::string(10000, ']'));
  run = RunVelmoran({"-i"}, dir.path(), dir / "pc.json");
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_NE(run.errors.find("nests deeper than 32 levels"), std::string::npos) << run.errors;
  EXPECT_EQ(dir.Read("pc.json").size(), 20000u);
}

struct BadDocument {
  const char* name;
  const char* patch;
  const char* message;
};

// Each patch is a whole document that must be refused with a message naming the field and, where
// it has one, its value; 0xFFFFFFF8 appears as 4294967288.
const BadDocument kBadDocuments[] = {
    {"NegativeString", R"({"ecam_base": "-1"})", "ecam_base must be a non-negative number"},
    {"SignedString", R"({"pci": [{"kind": "function", "address": "00:02.0", "vendor": "+1", "device": 2}]})",
     "vendor must be a non-negative number"},
    {"WiderThanTheField", R"({"pci": [{"kind": "function", "address": "00:02.0", "vendor": "0x10000", "device": 2}]})",
     "vendor 0x10000 is larger than 0xFFFF"},
    {"McfgLength", R"({"acpi": {"mcfg": [{"base": "0xE0000000", "length": "0xFFFFFFF8"}]}})",
     "acpi.mcfg[0].length 4294967288 does not fit the ACPI table memory"},
    {"UnknownFault", R"({"pci": [{"kind": "adapter", "address": "00:02.0", "device": 2,
        "rom_part": {"kind": "parallel", "part": "SST39SF010", "faults": {"gremlins": true}}}]})",
     "pci[0]: unknown fault \"gremlins\""},
    {"FaultTheKindCannotShow", R"({"pci": [{"kind": "adapter", "address": "00:02.0", "device": 2,
        "rom_part": {"kind": "parallel", "part": "SST39SF010", "faults": {"engine_busy": true}}}]})",
     "pci[0]: a parallel part cannot show the fault \"engine_busy\""},
};

class BadDocumentTest : public testing::TestWithParam<BadDocument> {};

TEST_P(BadDocumentTest, IsRefusedNamingTheField) {
  try {
    // Only a MachineFileError whose text contains the expected message passes; any other exception
    // type escapes and fails the test.
    sim::MachineFile file(sim::ParseMachineText(GetParam().patch), ".");
    FAIL() << "accepted";
  } catch (const sim::MachineFileError& error) {
    EXPECT_NE(std::string(error.what()).find(GetParam().message), std::string::npos) << error.what();
  }
}

// The case name becomes the test's name.
INSTANTIATE_TEST_SUITE_P(Documents, BadDocumentTest, testing::ValuesIn(kBadDocuments),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(MachineInput, MoreMcfgTablesThanTheRsdtHoldsAreRefused) {
  json document = {{"acpi", {{"other_tables", false}, {"mcfg", json::array()}}}};
  // 55 MCFG tables are accepted; the 56th is refused with the count in the message.
  for (int i = 0; i < 55; ++i) document["acpi"]["mcfg"].push_back({{"base", 0}});
  EXPECT_NO_THROW(sim::MachineFile(document, "."));
  document["acpi"]["mcfg"].push_back({{"base", 0}});
  try {
    sim::MachineFile file(document, ".");
    FAIL() << "accepted";
  } catch (const sim::MachineFileError& error) {
    EXPECT_STREQ(error.what(), "acpi.mcfg lists 56 tables; at most 55 fit in the RSDT");
  }
}

// A table that ends where the table memory ends (after the FACP before it,
// with room left for the APIC after it) is taken; one byte more is refused,
// as is the smallest input the fuzzer found writing past the memory: a table
// as long as the whole memory.
TEST(MachineInput, McfgTablesFillTheTableMemoryAndNoMore) {
  // 130640 is the longest table accepted; 130641 is one byte more and 131072 is the whole memory.
  const auto mcfg = [](uint32_t length) { return json{{"acpi", {{"mcfg", {{{"base", 0}, {"length", length}}}}}}}; };
  EXPECT_NO_THROW(sim::MachineFile(mcfg(130640), "."));
  EXPECT_THROW(sim::MachineFile(mcfg(130641), "."), sim::MachineFileError);
  EXPECT_THROW(sim::MachineFile(mcfg(131072), "."), sim::MachineFileError);
}

}  // namespace
