// The Talmo copy engine on virtual time: a copy takes the time its size
// needs, the memory shows the part done by now, the status is busy until the
// end, a command while a copy runs is ignored, and copies to a moving
// destination cost memory only as fast as virtual time lets them.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "sim/board/Adapter.h"
#include "sim/board/ChipTalmo.h"
#include "sim/engines/MemoryControllers.h"
#include "support/AdapterMachines.h"
#include "support/SimMachines.h"

using testing_support::AdapterEntry;
using testing_support::InstalledMachine;
using testing_support::MachineWith;

namespace {

constexpr uint64_t kRegisters = 0xFD000000;
using Engine = sim::TalmoCopyEngine;

class CopyEngine : public ::testing::Test {
 protected:
  CopyEngine() : m_(MachineWith({AdapterEntry({{"device", "0x9400"}, {"chip", "talmo"}})})) {}
  sim::FrameBuffer& Memory() {
    auto& adapter = dynamic_cast<sim::Adapter&>(*m_->pci().Find(1, 0));
    return dynamic_cast<sim::ChipTalmo&>(*adapter.chip()).memory();
  }
  void Set(uint32_t reg, uint32_t value) { m_->MemoryWrite(kRegisters + reg, value, 4); }
  uint32_t Status() { return m_->MemoryRead(kRegisters + Engine::kStatus, 4); }
  void Copy(uint32_t source, uint32_t destination, uint32_t bytes) {
    Set(Engine::kSource, source);
    Set(Engine::kDestination, destination);
    Set(Engine::kCommand, 0x80000000u | bytes);
  }

  InstalledMachine m_;
};

TEST_F(CopyEngine, ACopyTakesTheTimeItsSizeNeedsAndShowsWhatIsDoneByNow) {
  constexpr uint32_t kBytes = 0x10000;
  for (uint32_t at = 0; at < kBytes; at += 4) Memory().Write(at, at ^ 0xA5A5A5A5u);
  const uint64_t start = m_->clock().Now();
  Copy(0, 0x100000, kBytes);
  EXPECT_EQ(Status(), 1u);
  // Half the copy's time later, the first half is there and the rest not yet.
  m_->clock().Advance(sim::Microseconds(kBytes / Engine::kBytesPerUs / 2) - (m_->clock().Now() - start));
  EXPECT_EQ(Memory().Read(0x100000 + kBytes / 2 - 0x100), (kBytes / 2 - 0x100) ^ 0xA5A5A5A5u);
  EXPECT_EQ(Memory().Read(0x100000 + kBytes - 4), 0u);
  // A command while the copy runs is ignored.
  Copy(0, 0x200000, 4);
  m_->clock().Advance(sim::Microseconds(kBytes / Engine::kBytesPerUs));
  EXPECT_EQ(Status(), 0u);
  EXPECT_EQ(Memory().Read(0x100000 + kBytes - 4), (kBytes - 4) ^ 0xA5A5A5A5u);
  EXPECT_EQ(Memory().Read(0x200000), 0u);
}

TEST_F(CopyEngine, CopiesToAMovingDestinationCostMemoryOnlyAsTimePasses) {
  // Started over and over, each 2 MB copy to a new place: an engine that
  // copied at once would hold gigabytes after this loop.
  for (uint32_t i = 0; i < 10000; ++i) Copy(0, 0x200000 * (i + 1), 0x1FFFFC);
  const uint64_t copied = (m_->clock().Now() / 1000 + 1) * Engine::kBytesPerUs;
  EXPECT_LE(Memory().pages() * 4096, copied + 2 * 4096);
}

}  // namespace
