// Two engines alive at once on one adapter: the process-wide ROM-part
// drivers work for the engine that calls them, set that engine's error
// fields, and go on working for the second engine once the first has ended.

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "flash/CFlash.h"
#include "support/AdapterMachines.h"
#include "support/SimMachines.h"

namespace flash {
namespace {

using Bytes = std::vector<uint8_t>;

constexpr uint32_t kRomSize = 0x20000;

// An M25P10 behind the SEPROM engine of a TX02 (straps name the part); bit 0
// of the byte at 2 will not program.
testing_support::InstalledMachine Board() {
  return testing_support::AdapterMachine(R"({"device": 29061, "straps": 176,
      "rom_part": {"kind": "seprom_spi", "part": "M25P10",
                   "faults": {"unprogrammable": [{"address": 2, "mask": 1}]}}})");
}

std::unique_ptr<CFlash> SelectedEngine() {
  std::unique_ptr<CFlash> engine(CreateFlash(nullptr, 0));
  EXPECT_EQ(engine->SelectDevice(1, 0, 0), 1);
  return engine;
}

TEST(TwoEngines, EachEngineGetsItsOwnErrorsAndTheSecondOutlivesTheFirst) {
  testing_support::InstalledMachine machine(Board());
  std::unique_ptr<CFlash> first = SelectedEngine();
  std::unique_ptr<CFlash> second = SelectedEngine();
  const Bytes zeros(0x100, 0x00);

  // The failing write of each engine lands in its own error field only.
  first->last_error = FLASH_ERR_NONE;
  EXPECT_LT(second->Write(0, 0x100, zeros.data()), 0x100u);
  EXPECT_EQ(second->last_error, FLASH_ERR_VERIFY);
  EXPECT_EQ(second->last_error_address, 2u);
  EXPECT_EQ(first->last_error, FLASH_ERR_NONE);

  second->last_error = FLASH_ERR_NONE;
  second->last_error_address = 0;
  EXPECT_LT(first->Write(0, 0x100, zeros.data()), 0x100u);
  EXPECT_EQ(first->last_error, FLASH_ERR_VERIFY);
  EXPECT_EQ(first->last_error_address, 2u);
  EXPECT_EQ(second->last_error, FLASH_ERR_NONE);
  EXPECT_EQ(second->last_error_address, 0u);

  // The first engine's end closed the adapter they share: the second opens
  // it again, then erases, writes and reads back (every SEPROM command polls
  // the part's status through the driver).
  first.reset();
  ASSERT_EQ(second->SelectDevice(1, 0, 0), 1);
  EXPECT_EQ(second->BulkErase(), kRomSize);
  Bytes image(0x1000);
  for (size_t i = 0; i < image.size(); ++i) image[i] = static_cast<uint8_t>(i * 7 + 1) | 1;
  EXPECT_EQ(second->Write(0x8000, 0x1000, image.data()), 0x1000u);
  EXPECT_EQ(second->last_error, FLASH_ERR_NONE);
  Bytes back(0x1000);
  EXPECT_EQ(second->Read(0x8000, 0x1000, back.data()), 0x1000u);
  EXPECT_EQ(back, image);
  EXPECT_EQ(second->ReadStatusRegister() & 0x01, 0);
}

}  // namespace
}  // namespace flash
