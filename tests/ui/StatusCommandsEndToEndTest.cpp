// rs, ws, lockhdcp, lockrom, unlockrom and checklock as a user runs them:
// the real program on a simulated board whose SPI flash has a status
// register (BP bits and SRWD) and a WP# pin; the register a run leaves is
// the one the machine file keeps.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/RunVelmoran.h"
#include "support/SerialRomBoard.h"
#include "support/TempDir.h"
#include "tools/BiosImageBuilder.h"

using namespace testing_support;

namespace {

constexpr uint8_t kHdcpLock = 0x84;
constexpr uint8_t kM25P05Writable = 0x8C;  // SRWD and BP0-BP1 of the M25P05

class StatusCommandsEndToEnd : public ::testing::Test {
 protected:
  void Board(SerialRomBoard board) {
    board.rom = tools::BiosImageBuilder().ImageSize(kSerialRomSize).Build();
    machine = WriteSerialRomBoard(dir, board);
  }
  RunResult Run(const std::vector<std::string>& args) { return RunVelmoran(args, dir.path(), machine); }
  uint8_t Status() { return SerialRomStatus(machine); }

  TempDir dir;
  std::filesystem::path machine;
};

TEST_F(StatusCommandsEndToEnd, ReadAndWriteTheRegister) {
  Board({.status = kM25P05Writable});
  RunResult run = Run({"/RS", "0"});  // command words ignore case
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(run.output, "8ch\n");

  run = Run({"-ws", "0", "04"});
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(run.output, "Ok\n");
  EXPECT_EQ(Status(), 0x04);
  EXPECT_EQ(Run({"-rs", "0"}).output, "04h\n");

  // Usage errors change nothing; a mistyped value is not written as 0, nor
  // one past 8 bits as its low bits.
  for (const std::vector<std::string>& args :
       std::vector<std::vector<std::string>>{{"-ws", "0", "8x"}, {"-ws", "0", "180"}, {"-ws", "0"},
                                             {"-ws", "0", "84", "1"},
                                             {"-lockhdcp"}, {"-checklock", "0", "1"}, {"-rs", "x"}}) {
    SCOPED_TRACE(::testing::PrintToString(args));
    run = Run(args);
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_EQ(run.output, "Format: VELMORAN \n");
  }
  EXPECT_EQ(Status(), 0x04);
}

TEST_F(StatusCommandsEndToEnd, LockCommandsSetTheProtectionBits) {
  Board({});
  RunResult run = Run({"-lockhdcp", "0"});
  EXPECT_EQ(run.output, "Ok\n");
  EXPECT_EQ(Status(), kHdcpLock);

  run = Run({"-unlockrom", "0"});
  EXPECT_EQ(run.output, "Ok\n");
  EXPECT_EQ(Status(), 0x00);

  // 0xFC asks for more block-protect bits than this part has: the register
  // keeps SRWD and BP0-BP1, all of the protection the part can give.
  run = Run({"-lockrom", "0"});
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(run.output, "LockRom: SR = 0x8c\nOk\n");
  EXPECT_EQ(Status(), kM25P05Writable);
}

TEST_F(StatusCommandsEndToEnd, CheckLockTriesToClearTheRegisterAndPutsItBack) {
  struct Case {
    const char* name;
    SerialRomBoard board;
    std::string verdict;
    int exit_code;
    uint8_t left;  // the register afterwards
  };
  const std::vector<Case> cases = {
      {"WP# holds the register", {.status = kHdcpLock, .wp = true}, "Pass (0x84)\n", 0, kHdcpLock},
      {"WP# not wired", {.status = kHdcpLock}, "HW protection fail (0x00)\n", 1, kHdcpLock},
      {"no lock bits", {.status = 0x00, .wp = true}, "SW protection fail (0x00)\n", 1, 0x00},
      {"other BP bits", {.status = 0x88, .wp = true}, "SW protection fail (0x88)\n", 1, 0x88},
      // A worn SRWD cell: the trial write clears it and the lock cannot be
      // put back. The part is left unprotected, and the command says so.
      {"lock not restored",
       {.status = kHdcpLock, .faults = R"({"status_unsettable": "0x80"})"},
       "Status register not restored (0x84)\n",
       1,
       0x04},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    Board(test.board);
    const RunResult run = Run({"-checklock", "0", "-ps", "-nw"});
    EXPECT_EQ(run.exit_code, test.exit_code);
    EXPECT_EQ(run.output.substr(0, test.verdict.size()), test.verdict);
    EXPECT_EQ(dir.Read("errorid.tmp"), test.exit_code == 0 ? "PASS\n" : "0FL06\n");
    EXPECT_EQ(Status(), test.left);
  }
}

TEST_F(StatusCommandsEndToEnd, PartsWithoutStatusRegisterAndMissingAdapters) {
  Board({.parallel = true});
  RunResult run = Run({"-rs", "0"});
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_EQ(run.output, "Failed to read ROM\n");
  run = Run({"-lockhdcp", "0"});
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_EQ(run.output, "Failed to read ROM\n");

  run = Run({"-checklock", "3", "-nw"});
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_EQ(run.output.substr(0, 18), "Adapter not found\n");
}

}  // namespace
