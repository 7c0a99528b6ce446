#include "flash/drivers/CParallel.h"

#include <gtest/gtest.h>

#include <vector>

#include "flash/CFlash.h"
#include "sim/board/ParallelRom.h"
#include "support/RomBench.h"

namespace flash {
namespace {

using testing_support::RomBench;
using Kind = sim::ParallelOperation::Kind;

std::vector<uint8_t> Pattern(uint32_t size, uint8_t seed) {
  std::vector<uint8_t> data(size);
  for (uint32_t i = 0; i < size; ++i) data[i] = static_cast<uint8_t>(i * 13 + seed + (i >> 7));
  return data;
}

// The engine's settings for a part of the built-in parallel list.
void Configure(CParallel& parallel, const sim::ParallelPart& part) {
  parallel.rom_size = part.size;
  parallel.sec_size = part.page_size;
  parallel.erase_size = part.page_size;
  parallel.delay_ms = 1;
  parallel.retry = 1;
}

// What the engine does: the straight wiring first, then the alternative one.
uint16_t Identify(CParallel& parallel, uint32_t& attempt) {
  for (attempt = 0; attempt < 2; ++attempt) {
    parallel.attempt = attempt;
    const uint16_t id = parallel.ReadID();
    if (sim::FindParallelPart(id) != nullptr) return id;
  }
  return 0;
}

struct PartCase {
  const char* part;
  const char* wiring;
};

class ParallelPartTest : public testing::TestWithParam<PartCase> {};

// Identification, erase (byte parts), programming and read-back for a part of
// every command set, straight and permuted. (A page-write part cannot sit on
// the permuted wiring: it moves bus address lines 0-6 onto part pins 1-7, so
// every bus page straddles two pages of the part.)
TEST_P(ParallelPartTest, IdentifiesErasesProgramsAndReadsBack) {
  const auto [name, wiring] = GetParam();
  RomBench bench(R"({"kind": "parallel", "part": ")" + std::string(name) + R"(", "wiring": ")" + wiring + "\"}");
  sim::ParallelFlash& part = bench.part<sim::ParallelRom>().flash();
  ASSERT_TRUE(part.Load(Pattern(part.part().size, 0x5A)));
  CParallel& parallel = *Drivers().parallel;

  uint32_t attempt = 0;
  EXPECT_EQ(Identify(parallel, attempt), part.part().JedecId());
  EXPECT_EQ(attempt, std::string(wiring) == "straight" ? 0u : 1u);

  Configure(parallel, part.part());
  if (!part.part().PageWrite()) {
    EXPECT_EQ(parallel.BulkErase(), part.part().size);
    EXPECT_EQ(bench.engine().last_error, FLASH_ERR_NONE);
    EXPECT_EQ(parallel.retry_count, 0u);
  }
  const std::vector<uint8_t> image = Pattern(0x2000, 0x11);
  EXPECT_EQ(parallel.Write(image.data(), 0x6000, 0x2000), 0x2000u);
  EXPECT_EQ(bench.engine().last_error, FLASH_ERR_NONE);

  std::vector<uint8_t> back(0x2000);
  EXPECT_EQ(parallel.Read(back.data(), 0x6000, 0x2000), 0x2000u);
  EXPECT_EQ(back, image);
  if (std::string(wiring) == "straight") {
    const std::vector<uint8_t> cells = part.Save();
    EXPECT_TRUE(std::equal(image.begin(), image.end(), cells.begin() + 0x6000));
  }
}

INSTANTIATE_TEST_SUITE_P(CommandSets, ParallelPartTest,
                         testing::Values(PartCase{"AT29C010A", "straight"}, PartCase{"29EE010", "straight"},
                                         PartCase{"AT49F001N", "straight"}, PartCase{"SST39SF010", "alternate"},
                                         PartCase{"MX29F001", "straight"}, PartCase{"M29W010B", "alternate"}));

TEST(CParallelTest, EraseThatNeverCompletesFailsAfterItsTimeLimit) {
  RomBench bench(R"({"kind": "parallel", "part": "SST39SF010", "erase_never_completes": true})");
  CParallel& parallel = *Drivers().parallel;
  Configure(parallel, *sim::FindParallelPart("SST39SF010"));
  parallel.retry = 0;
  const uint64_t start = bench.NowMs();
  EXPECT_EQ(parallel.BulkErase(), 0u);
  EXPECT_EQ(bench.engine().last_error, FLASH_ERR_ERASE_ROM_BUSY);
  EXPECT_EQ(parallel.retry_count, 1u);
  // The 0.5 s settle and the 6 s poll.
  EXPECT_GE(bench.NowMs() - start, 6500u);
  EXPECT_LT(bench.NowMs() - start, 7500u);

  // A further pass takes its reference ID from the still busy part; it
  // fails too, on the blank check.
  parallel.retry = 1;
  EXPECT_EQ(parallel.BulkErase(), 0u);
  EXPECT_EQ(parallel.retry_count, 2u);
  EXPECT_NE(bench.engine().last_error, FLASH_ERR_NONE);
}

TEST(CParallelTest, RewritingTheContentSendsNoProgramCommand) {
  RomBench bench(R"({"kind": "parallel", "part": "SST39SF010"})");
  sim::ParallelFlash& part = bench.part<sim::ParallelRom>().flash();
  const std::vector<uint8_t> image = Pattern(0x20000, 3);
  ASSERT_TRUE(part.Load(image));
  part.ClearLog();
  CParallel& parallel = *Drivers().parallel;
  Configure(parallel, part.part());
  EXPECT_EQ(parallel.Write(image.data(), 0, 0x1000), 0x1000u);
  EXPECT_TRUE(part.operations().empty());
}

// A page rewritten unchanged still goes through the part's write cycle once
// its load window closes: the write returns only after that, so what is read
// next is the contents, not the status the part shows while busy.
TEST(CParallelTest, UnchangedPageIsWrittenOutBeforeTheWriteReturns) {
  RomBench bench(R"({"kind": "parallel", "part": "AT29C512"})");
  sim::ParallelFlash& part = bench.part<sim::ParallelRom>().flash();
  const std::vector<uint8_t> image = Pattern(0x10000, 7);
  ASSERT_TRUE(part.Load(image));
  CParallel& parallel = *Drivers().parallel;
  Configure(parallel, part.part());
  ASSERT_EQ(parallel.Write(image.data(), 0, 0x80), 0x80u);
  std::vector<uint8_t> back(0x400);
  EXPECT_EQ(parallel.Read(back.data(), 0, 0x400), 0x400u);
  EXPECT_TRUE(std::equal(back.begin(), back.end(), image.begin()));
  EXPECT_FALSE(part.Busy());
}

// Page writes must be aligned; ranges past the part or past the 128 KB ROM
// window are refused without a bus cycle outside the window.
TEST(CParallelTest, RefusesUnalignedPagesAndRangesBeyondTheWindow) {
  RomBench bench(R"({"kind": "parallel", "part": "AT29C020"})");
  sim::ParallelFlash& part = bench.part<sim::ParallelRom>().flash();
  CParallel& parallel = *Drivers().parallel;
  Configure(parallel, part.part());  // 256 KB, pages of 256 bytes
  const std::vector<uint8_t> data = Pattern(0x200, 9);
  part.ClearLog();

  EXPECT_EQ(parallel.Write(data.data(), 0, 100), 0u);
  EXPECT_EQ(parallel.Write(data.data(), 0x20000, 0x100), 0u);
  EXPECT_EQ(bench.engine().last_error, FLASH_ERR_VERIFY);
  EXPECT_TRUE(part.operations().empty());

  std::vector<uint8_t> buffer(16, 0xEE);
  EXPECT_EQ(parallel.Read(buffer.data(), 0x1FFF8, 16), 0u);
  EXPECT_EQ(buffer, std::vector<uint8_t>(16, 0xEE));
  // A blank part reads blank through the window: the erase pass succeeds.
  EXPECT_EQ(parallel.BulkErase(), 0x40000u);
  EXPECT_EQ(bench.engine().last_error, FLASH_ERR_NONE);
}

TEST(CParallelTest, NoRomWindow) {
  RomBench bench(R"({"kind": "parallel", "part": "SST39SF010"})", 0x9400,
                 R"({"rom": null, "bars": [{"index": 2, "kind": "mem32", "size": "0x20000", "address": "0xFD000000"}]})");
  CParallel& parallel = *Drivers().parallel;
  EXPECT_EQ(parallel.ReadID(), 0xFFFF);
  EXPECT_EQ(parallel.BulkErase(), 0u);
  EXPECT_EQ(bench.engine().last_error, FLASH_ERR_NO_ROM_WINDOW);
}

}  // namespace
}  // namespace flash
