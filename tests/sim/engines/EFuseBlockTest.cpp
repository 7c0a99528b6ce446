/*
 * Drives sim::EFuseBlock through a RegisterFile on a virtual clock. A read starts only on an
 * address write with bit 2 set, and sets DONE and the data 10 us later. The never-done flag keeps
 * both clear.
 */
#include "sim/engines/EFuseBlock.h"

#include <gtest/gtest.h>

#include "sim/regs/RegisterFile.h"

namespace {

using sim::EFuseBlock;

TEST(EFuseBlock, AReadFinishesTenMicrosecondsAfterItStarts) {
  sim::Clock clock;
  EFuseBlock fuses(clock, {{0x40, 0x12345678}}, false);
  sim::RegisterFile file;
  fuses.Attach(file);
  EXPECT_EQ(file.Read(EFuseBlock::kStatus, 4), 0u);

  file.Write(EFuseBlock::kAddress, 0x40, 4);
  clock.Advance(1000000);
  EXPECT_EQ(file.Read(EFuseBlock::kStatus, 4), 0u);  // the address alone reads nothing
  // 0x44 is 0x40 with bit 2 set: this write starts the read of word 0x40.
  file.Write(EFuseBlock::kAddress, 0x44, 4);
  // 9999 ns is one short of 10 us, so status and data still read 0.
  clock.Advance(9999);
  EXPECT_EQ(file.Read(EFuseBlock::kStatus, 4), 0u);
  EXPECT_EQ(file.Read(EFuseBlock::kData, 4), 0u);
  clock.Advance(1);
  EXPECT_EQ(file.Read(EFuseBlock::kStatus, 4), EFuseBlock::kDone);
  EXPECT_EQ(file.Read(EFuseBlock::kData, 4), 0x12345678u);
  // Status and data do not take writes; a new address clears DONE.
  file.Write(EFuseBlock::kData, 0, 4);
  EXPECT_EQ(file.Read(EFuseBlock::kData, 4), 0x12345678u);
  file.Write(EFuseBlock::kAddress, 0x80, 4);
  EXPECT_EQ(file.Read(EFuseBlock::kStatus, 4), 0u);
  file.Write(EFuseBlock::kAddress, 0x84, 4);
  // 0x84 requests word 0x80, which the constructor's map lacks, so the data reads 0 once DONE.
  clock.Advance(10000);
  EXPECT_EQ(file.Read(EFuseBlock::kData, 4), 0u);  // a word the board leaves out
}

TEST(EFuseBlock, NeverDoneLeavesTheStatusClear) {
  sim::Clock clock;
  // With the flag true, the request for word 0 never completes, even after a full second.
  EFuseBlock fuses(clock, {{0, 0xFF}}, true);
  sim::RegisterFile file;
  fuses.Attach(file);
  file.Write(EFuseBlock::kAddress, 0x4, 4);
  clock.Advance(1000000000);
  EXPECT_EQ(file.Read(EFuseBlock::kStatus, 4), 0u);
  EXPECT_EQ(file.Read(EFuseBlock::kData, 4), 0u);
}

}  // namespace
