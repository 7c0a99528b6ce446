// The control sections of the Talmo and Quessa constructors: every row is
// guarded, so a control that fails to build stays absent and the controls
// after it are still built (here the clock control's section, made to
// fail, on sim adapters of both families).

#include <gtest/gtest.h>

#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "ToolBoard.h"
#include "devlib/controls/mc/CMcControl.h"
#include "devlib/devices/CQuessaGraphicsDevice.h"
#include "devlib/devices/CTalmoGraphicsDevice.h"
#include "devlib/devices/ControlRows.h"

using devlib::Catch;
using devlib::ControlRow;

namespace {

std::string TraceOf(const ControlRow& row) { return row.trace == nullptr ? "" : row.trace; }

TEST(ControlRows, EverySectionOfTheTalmoAndQuessaConstructorsIsGuarded) {
  for (const auto rows : {devlib::CTalmoGraphicsDevice::ControlRows(), devlib::CQuessaGraphicsDevice::ControlRows()}) {
    for (const ControlRow& row : rows) EXPECT_NE(row.catches, Catch::kNone) << TraceOf(row);
  }
}

TEST(ControlRows, AClockControlThatFailsToBuildLeavesItOutAndTheNextControlsAreBuilt) {
  devlib_test::ToolBoard board({{"talmo", 0x9500}, {"quessa", 0x9440}});
  const std::span<const ControlRow> families[] = {devlib::CTalmoGraphicsDevice::ControlRows(),
                                                  devlib::CQuessaGraphicsDevice::ControlRows()};
  for (int slot : {0, 1}) {
    SCOPED_TRACE(slot);
    devlib::CGraphicsDevice& device = board.Device(slot);
    ASSERT_NE(device.GetClockControl(), nullptr);
    const devlib::CMcControl* mc = device.GetMcControl();
    // The clock row, made to fail, and the memory controller's row after it.
    std::vector<ControlRow> rows;
    for (const ControlRow& row : families[slot]) {
      if (TraceOf(row).find("Clock Control") != std::string::npos) {
        rows.push_back(row);
        rows.back().make = [](devlib::CGraphicsDevice&) { throw std::runtime_error("clock control failed"); };
      }
      if (TraceOf(row).find("MC ") != std::string::npos) rows.push_back(row);
    }
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_NO_THROW(devlib::AttachControls(device, rows));
    EXPECT_EQ(device.GetClockControl(), nullptr);
    EXPECT_NE(device.GetMcControl(), nullptr);
    EXPECT_NE(device.GetMcControl(), mc);  // built anew
  }
}

}  // namespace
