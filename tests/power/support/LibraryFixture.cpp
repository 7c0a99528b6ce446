/*
 * Starts the library on a zeroed instance and copies out each entry of its power-state table;
 * TearDown frees the states and uninitialises only a library that started.
 */
#include "power/support/LibraryFixture.h"

#include <cstddef>
#include <cstdlib>

#include "power/core/KHM_EntryPoints.h"

namespace power_test {

void LibraryFixture::StartLibrary() {
  instance_ = static_cast<KT_Instance*>(std::calloc(1, KT_GetInstanceSize()));
  ASSERT_EQ(KT_Initialize(instance_, 0), 1);
  ASSERT_EQ(instance_->active, 1);
  hwMgr_ = instance_->hwMgr;
  const uint32_t count = KHM_GetNumberOfKinetraTableEntries(hwMgr_);
  for (uint32_t i = 0; i < count; ++i) {
    // Each state gets room up to its hardware part plus 64 bytes beyond it, all zeroed.
    states_.push_back(static_cast<KT_PowerState*>(std::calloc(1, offsetof(KT_PowerState, hardware) + 64)));
    ASSERT_EQ(KHM_GetKinetraTableEntry(hwMgr_, i, states_.back()), KT_Result_OK) << i;
  }
}

void LibraryFixture::TearDown() {
  for (KT_PowerState* state : states_) std::free(state);
  if (instance_ != nullptr && instance_->hwMgr != nullptr) KT_UnInitialize(instance_);
  std::free(instance_);
}

}  // namespace power_test
