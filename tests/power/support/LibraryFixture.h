#pragma once
// A fixture that starts the power library through KT_Initialize on the
// adapter the test selected and reads every state of its power-state table;
// the states, the library and the instance go at the test's end.

#include <gtest/gtest.h>

#include <vector>

#include "power/KT_Instance.h"

namespace power_test {

class LibraryFixture : public ::testing::Test {
 protected:
  void StartLibrary();
  void TearDown() override;

  KT_Instance* instance_ = nullptr;
  KHM_HwMgr* hwMgr_ = nullptr;
  std::vector<KT_PowerState*> states_;
};

}  // namespace power_test
