/*
 * Tests the SMC model on its own register file: firmware is stored into big-endian SRAM through
 * the index/data pair, vectors are written, and a control write with bit 11 starts it, when the
 * boot check decides running or halted. Running, it answers mailbox messages after a delay unless
 * faults silence or refuse it, and from a driver state in SRAM it picks an active level by
 * comparing a busy count with each level's threshold. SmcBench repeats the host's loading steps in
 * that order.
 */
#include "sim/engines/Smc.h"

#include <gtest/gtest.h>

#include <vector>

#include "sim/regs/RegisterFile.h"
#include "tools/SmcFirmware.h"

namespace {

using sim::Smc;

sim::FaultConfig Faults(sim::FaultBits given = 0, uint32_t silentAfter = 0) {
  sim::FaultConfig faults;
  faults.given = given;
  faults.smc_silent_after = silentAfter;
  return faults;
}

// An SMC on its own register file, loaded the way a host loads it: dword by
// dword through the address and data registers.
class SmcBench {
 public:
  // activity sets the busy count that the level test reads back.
  explicit SmcBench(const sim::FaultConfig& faults = Faults(), uint32_t activity = 0) : smc_(clock_, activity, faults) {
    smc_.Attach(file_);
  }
  void Store(uint32_t address, const std::vector<uint8_t>& bytes) {
    for (size_t i = 0; i < bytes.size(); i += 4) {
      uint32_t word = 0;
      // Big-endian packing with a zero-padded tail: bytes 11 22 33 make 0x11223300.
      for (size_t k = 0; k < 4; ++k) word = word << 8 | (i + k < bytes.size() ? bytes[i + k] : 0);
      file_.Write(Smc::kIndex, static_cast<uint32_t>(address + i) | 0x10000, 4);
      file_.Write(Smc::kData, word, 4);
    }
  }
  void Load(const tools::SmcFirmwareImage& image) {
    Store(Smc::kImageStart, image.code);
    for (uint32_t k = 0; k < 10; ++k) {
      // Ten big-endian vectors from bytes 24–63; the reset-vector cases spoil bytes 61 and 63,
      // which lie in the last one.
      const uint8_t* v = image.vectors.data() + 24 + 4 * k;
      file_.Write(Smc::kFirstVector + 4 * k, uint32_t{v[0]} << 24 | v[1] << 16 | v[2] << 8 | v[3], 4);
    }
  }
  // Sets bits 0 and 11; bit 0 alone leaves the SMC stopped.
  void Start() { file_.Write(Smc::kControl, 0x801, 4); }
  // The answer byte once the SMC had time to answer.
  uint32_t Send(uint8_t message) {
    file_.Write(Smc::kMailbox, message, 4);
    // 25 µs is past the 20 µs before an answer; the answer byte is bits 8–15.
    clock_.Advance(sim::Microseconds(25));
    return file_.Read(Smc::kMailbox, 4) >> 8 & 0xFF;
  }
  // A driver state at 0xB1EC whose levels have the codes given, thresholds
  // and sampling periods.
  void DriverState(std::array<uint8_t, 3> codes, std::array<uint32_t, 3> thresholds, uint32_t period) {
    // Three 80-byte levels from offset 4; in each, byte 0 is the code, bytes 8–11 the threshold
    // and 12–15 the period, high byte first.
    std::vector<uint8_t> state(244, 0);
    for (size_t i = 0; i < 3; ++i) {
      uint8_t* level = state.data() + 4 + 80 * i;
      level[0] = codes[i];
      for (int b = 0; b < 4; ++b) {
        level[8 + b] = static_cast<uint8_t>(thresholds[i] >> (24 - 8 * b));
        level[12 + b] = static_cast<uint8_t>(period >> (24 - 8 * b));
      }
    }
    Store(Smc::kDriverState, state);
  }

  sim::Clock clock_;
  sim::RegisterFile file_;
  Smc smc_;
};

TEST(Smc, BootsFromAGoodImageAndHaltsOnABadOne) {
  const tools::SmcFirmwareImage b = tools::BuildSmcFirmware('B');
  struct Case {
    const char* name;
    void (*spoil)(tools::SmcFirmwareImage&);
    Smc::Boot boot;
  };
  // One flipped filler byte at 0x400 is enough to fail the boot check.
  const Case cases[] = {
      {"image B", [](tools::SmcFirmwareImage&) {}, Smc::Boot::kRunning},
      {"a filler byte changed", [](tools::SmcFirmwareImage& i) { i.code[0x400] ^= 1; }, Smc::Boot::kHalted},
      {"no magic", [](tools::SmcFirmwareImage& i) { i.code[0] = 0; }, Smc::Boot::kHalted},
      {"reset vector into the header", [](tools::SmcFirmwareImage& i) { i.vectors[63] = 0x10; }, Smc::Boot::kHalted},
      {"reset vector past the image", [](tools::SmcFirmwareImage& i) { i.vectors[61] = 0xB0; }, Smc::Boot::kHalted},
  };
  for (const Case& c : cases) {
    tools::SmcFirmwareImage image = b;
    c.spoil(image);
    SmcBench bench;
    bench.Load(image);
    EXPECT_EQ(bench.smc_.boot(), Smc::Boot::kStopped) << c.name;
    bench.file_.Write(Smc::kControl, 0x1, 4);
    EXPECT_EQ(bench.smc_.boot(), Smc::Boot::kStopped) << c.name << ": bit 11 still clear";
    bench.Start();
    EXPECT_EQ(bench.smc_.boot(), c.boot) << c.name;
    EXPECT_EQ(bench.Send(0x16), c.boot == Smc::Boot::kRunning ? 1u : 0u) << c.name;
  }
}

TEST(Smc, SramIsBigEndianAndBoundedAndStuckSramNeverBoots) {
  SmcBench bench;
  bench.file_.Write(Smc::kIndex, 0x12345 | 0x3, 4);  // bits 0-1 ignored
  bench.file_.Write(Smc::kData, 0x11223344, 4);
  // Index 0x12347 lands at byte 0x2344: neither bit 16 nor bits 0–1 pick the byte, and the word's
  // high byte comes first.
  EXPECT_EQ(bench.smc_.Byte(0x2344), 0x11);
  EXPECT_EQ(bench.smc_.Byte(0x2347), 0x44);
  EXPECT_EQ(bench.file_.Read(Smc::kData, 4), 0x11223344u);
  // 0xC000 lies past the SRAM: the write is dropped and the read gives all ones.
  bench.file_.Write(Smc::kIndex, 0xC000, 4);
  bench.file_.Write(Smc::kData, 0x55, 4);
  EXPECT_EQ(bench.file_.Read(Smc::kData, 4), 0xFFFFFFFFu);

  SmcBench stuck(Faults(sim::Bit(sim::Fault::kSmcSramStuck)));
  stuck.Load(tools::BuildSmcFirmware('A'));
  EXPECT_EQ(stuck.smc_.Dword(0x100), 0u);
  stuck.Start();
  EXPECT_EQ(stuck.smc_.boot(), Smc::Boot::kHalted);
}

TEST(Smc, AnswersMessagesAfter20UsOnlyWhileRunningAndKeepsTheHostsAnswerByteUntilThen) {
  SmcBench bench;
  bench.Load(tools::BuildSmcFirmware('A'));
  EXPECT_EQ(bench.Send(0x17), 0u) << "stopped";
  bench.Start();
  // At 10 µs the host's written answer byte is still there; the SMC replaces it only when it
  // answers.
  bench.file_.Write(Smc::kMailbox, 0x0117, 4);  // a stale answer byte written back
  bench.clock_.Advance(sim::Microseconds(10));
  EXPECT_EQ(bench.file_.Read(Smc::kMailbox, 4), 0x0117u) << "not yet answered";
  bench.file_.Write(Smc::kMailbox, 0x0042, 4);
  bench.clock_.Advance(sim::Microseconds(25));
  // Unknown message 0x42 gets 0xFF in the answer byte, with the message staying in the low byte.
  EXPECT_EQ(bench.file_.Read(Smc::kMailbox, 4), 0xFF42u);
  const struct {
    uint8_t message;
    uint32_t answer;
  } cases[] = {{0x13, 1}, {0x14, 1}, {0x15, 1}, {0x16, 1}, {0x17, 1}, {0x12, 0xFF}, {0x18, 0xFF}, {0x20, 0xFF}};
  for (const auto& c : cases) EXPECT_EQ(bench.Send(c.message), c.answer) << std::hex << int{c.message};
  // One entry per mailbox write in this test, including the one sent while stopped.
  EXPECT_EQ(bench.smc_.messages().size(), 11u);
  // Clearing bit 0 with bit 11 set stops the SMC, which then answers 0.
  bench.file_.Write(Smc::kControl, 0x800, 4);
  EXPECT_EQ(bench.smc_.boot(), Smc::Boot::kStopped);
  EXPECT_EQ(bench.Send(0x16), 0u);
}

TEST(Smc, FaultsSilenceOrRefuse) {
  const struct {
    sim::FaultConfig faults;
    std::vector<uint32_t> answers;  // of three messages 0x16
  } cases[] = {
      {Faults(sim::Bit(sim::Fault::kSmcSilent)), {0, 0, 0}},
      {Faults(sim::Bit(sim::Fault::kSmcRefuses)), {0xFE, 0xFE, 0xFE}},
      {Faults(sim::Bit(sim::Fault::kSmcSilentAfter), 1), {1, 0, 0}},
      {Faults(sim::Bit(sim::Fault::kSmcSilentAfter), 0), {0, 0, 0}},
  };
  // Silence reads as 0 and refusal as 0xFE; kSmcSilentAfter with a count of 1 answers once, and
  // with 0 never.
  for (const auto& c : cases) {
    SmcBench bench(c.faults);
    bench.Load(tools::BuildSmcFirmware('B'));
    bench.Start();
    for (uint32_t expected : c.answers) EXPECT_EQ(bench.Send(0x16), expected);
  }
}

TEST(Smc, TheActiveStatesLevelFollowsActivityUpToTheAllowedLevel) {
  SmcBench bench(Faults(), 80);  // busy count 80 x 1000 / 200 = 400 at each level
  bench.Load(tools::BuildSmcFirmware('B'));
  bench.Start();
  bench.DriverState({10, 11, 13}, {100, 100, 100}, 1000);
  EXPECT_EQ(bench.Send(0x20), 0xFFu) << "level codes 10, 11, 13";
  // A rejected state leaves the SMC inactive and its level status 0; the cases below use codes 10,
  // 11, 12.
  EXPECT_FALSE(bench.smc_.active());
  EXPECT_EQ(bench.file_.Read(Smc::kLevelStatus, 4), 0u);

  const struct {
    std::array<uint32_t, 3> thresholds;
    uint8_t restrict;  // 0: none
    uint32_t level;
  } cases[] = {
      {{100, 100, 100}, 0, 2}, {{100, 500, 100}, 0, 1}, {{500, 100, 100}, 0, 0},
      {{100, 100, 100}, 0x14, 1}, {{100, 100, 100}, 0x15, 0}, {{100, 100, 100}, 0x13, 2},
  };
  // The level climbs from 0 while the busy count 400 reaches the current level's threshold, so
  // thresholds 100, 500, 100 stop at 1. Messages 0x13, 0x14 and 0x15 then cap it at 2, 1 and 0.
  for (const auto& c : cases) {
    bench.DriverState({10, 11, 12}, c.thresholds, 1000);
    ASSERT_EQ(bench.Send(0x20), 1u);
    if (c.restrict != 0) {
      ASSERT_EQ(bench.Send(c.restrict), 1u);
    }
    EXPECT_EQ(bench.file_.Read(Smc::kLevelStatus, 4) >> 4 & 0xF, c.level);
    EXPECT_EQ(bench.file_.Read(Smc::kBusyCount, 4), 400u);
  }
  // The host's 0xF0 leaves level 2 in bits 4–7, reading 0x20.
  bench.file_.Write(Smc::kLevelStatus, 0xF0, 4);
  EXPECT_EQ(bench.file_.Read(Smc::kLevelStatus, 4), 0x20u) << "bits 4-7 are the SMC's";
}

}  // namespace
