// The family constructors' control sections as "TOOL.LOG" shows them at log
// level 3, through the flat interface (tests/devlib/probe) on a machine file:
// the section traces in the order the controls are built, Quessa's
// capability trace after its controls; and the video decoder's controls
// only on the chips that have the decoder.

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <set>
#include <sstream>

#include "FamilyMachines.h"
#include "devlib/core/CEnvironment.h"
#include "devlib/devices/CQuessaGraphicsDevice.h"
#include "devlib/devices/CTalmoGraphicsDevice.h"
#include "support/RunVelmoran.h"
#include "support/SimMachines.h"
#include "support/TempDir.h"

using devlib_test::FamilyAdapterText;
using devlib_test::RegisterBase;
using testing_support::ListOf;
using testing_support::PlatformText;
using testing_support::PlatformWith;
using testing_support::RunProgram;
using testing_support::RunResult;
using testing_support::TempDir;

namespace {

// TX10, group Z, an ID of the family's first range in no group, and Quessa.
std::string FourBoards() {
  // The slot argument gives each board its place on bus 1; the expected traces in the first test
  // follow this order, three Talmo boards and then the Quessa one.
  return ListOf({FamilyAdapterText("talmo", 0x9400, 0), FamilyAdapterText("talmo", 0x9500, 1),
                 FamilyAdapterText("talmo", 0x9420, 2), FamilyAdapterText("quessa", 0x9440, 3)});
}

// The section traces of the constructors, in log order, each with its
// prefix; a control address reads "<address>" unless it is null.
std::vector<std::string> SectionTraces(const std::string& log) {
  // A trace is kept only when its text after the "() : " separator equals one of these strings
  // exactly, trailing spaces included; the XPLL_CONTROL and capabilities traces carry values, so
  // they are matched by prefix further down.
  static const std::set<std::string> kSections = {
      "MC Control",          "ROM Control",          "PCIE control",           "XPLL Control",
      "== MC control ==",    "== ROM Control ==",    "== PCIE Control ==",     "== Display Control ==",
      "== XPLL Control ==",  "CTalmoGraphicsDevice:: instantiating CVIPControl member",
      "Thermal Control",     "Current Control",      "== Thermal Control ==",  "== Current Control ==",
      "Voltage Control",     "CTalmoGraphicsDevice:: using QupaBIOSVoltageControl ",
      "CTalmoGraphicsDevice:: using ZembraVoltageControl ", "== Preparing Voltage Control ==",
      "using QuessaVoltageControl ", "VoltageControl Detected ",
      "CTalmoGraphicsDevice:: VoltageControl Detected ",
      "CTalmoGraphicsDevice:: VoltageControl not available ",
      "CTalmoGraphicsDevice:: VID Voltage Control not supported ", "VID Voltage Control not supported ",
  };
  std::vector<std::string> traces;
  std::istringstream in(log);
  for (std::string line; std::getline(in, line);) {
    // Lines without the "(Debug) " marker are not constructor traces and are skipped.
    const size_t debug = line.find("(Debug) ");
    if (debug == std::string::npos) continue;
    // The 8 skipped characters are the "(Debug) " marker itself.
    const std::string text = line.substr(debug + 8);
    // The function name ends at "() : ", so a line "CTalmoGraphicsDevice() : MC Control" becomes
    // prefix "CTalmoGraphicsDevice" and trace "MC Control", later joined as "CTalmoGraphicsDevice:
    // MC Control".
    const size_t colon = text.find("() : ");
    if (colon == std::string::npos) continue;
    const std::string prefix = text.substr(0, colon);
    std::string trace = text.substr(colon + 5);
    // Any non-null XPLL address becomes one placeholder, so the expected list needs no machine
    // addresses, while "XPLL_CONTROL = 0" stays as it is and a null control remains
    // distinguishable.
    if (trace.rfind("XPLL_CONTROL = ", 0) == 0 && trace != "XPLL_CONTROL = 0") trace = "XPLL_CONTROL = <address>";
    // The capabilities trace keeps its value, so the Quessa expectation checks the exact bits.
    if (kSections.count(trace) || trace.rfind("XPLL_CONTROL = ", 0) == 0 ||
        trace.rfind("sDeviceData.capabilities = ", 0) == 0) {
      traces.push_back(prefix + ": " + trace);
    }
  }
  return traces;
}

// Compares the whole filtered list, so a section traced out of order, twice or not at all on any
// of the four boards fails the test.
TEST(ConstructorTraces, SectionsAreTracedInTheOrderTheControlsAreBuilt) {
  TempDir dir;
  std::ofstream(dir / "machine.json") << PlatformText("{}", FourBoards());
  // Log level 3 is what makes the constructors write these section traces to TOOL.LOG in the
  // working directory.
  const RunResult r = RunProgram(DEVLIB_PROBE, {"loglevel", "3", "init"}, dir.path(), dir / "machine.json");
  ASSERT_EQ(r.exit_code, 0) << r.errors;
  // Builds one Talmo board's expected traces: the voltage header, then either the chosen voltage
  // control and its detection or "not available" when control is null, then the VID line, and last
  // the remaining controls in construction order.
  const auto talmo = [](const std::string& xpll, const char* control) {
    std::vector<std::string> voltage = {"CTalmoGraphicsDevice: Voltage Control"};
    if (control != nullptr) {
      voltage.insert(voltage.end(), {std::string("CTalmoGraphicsDevice: CTalmoGraphicsDevice:: using ") + control,
                                     "CTalmoGraphicsDevice: CTalmoGraphicsDevice:: VoltageControl Detected "});
    } else {
      voltage.push_back("CTalmoGraphicsDevice: CTalmoGraphicsDevice:: VoltageControl not available ");
    }
    voltage.push_back("CTalmoGraphicsDevice: CTalmoGraphicsDevice:: VID Voltage Control not supported ");
    const std::vector<std::string> rest = {
        "CTalmoGraphicsDevice: Thermal Control", "CTalmoGraphicsDevice: Current Control",
        "CTalmoGraphicsDevice: MC Control",   "CTalmoGraphicsDevice: ROM Control",
        "CTalmoGraphicsDevice: PCIE control", "CTalmoGraphicsDevice: XPLL Control",
        "CTalmoGraphicsDevice: " + xpll,      "CTalmoGraphicsDevice: CTalmoGraphicsDevice:: instantiating CVIPControl member",
    };
    voltage.insert(voltage.end(), rest.begin(), rest.end());
    return voltage;
  };
  std::vector<std::string> expected;
  // One pair per Talmo board, in slot order: the XPLL trace and the voltage control it uses, or
  // nullptr for none.
  const std::pair<const char*, const char*> talmos[] = {{"XPLL_CONTROL = 0", "QupaBIOSVoltageControl "},
                                                        {"XPLL_CONTROL = <address>", "ZembraVoltageControl "},
                                                        {"XPLL_CONTROL = 0", nullptr}};
  for (const auto& [xpll, control] : talmos) {
    const auto device = talmo(xpll, control);
    expected.insert(expected.end(), device.begin(), device.end());
  }
  // Quessa traces with "== ... ==" headers, builds a Display control that the Talmo boards do not
  // trace, and ends with its capabilities after the XPLL control.
  expected.insert(expected.end(), {"CQuessaGraphicsDevice: == Preparing Voltage Control ==",
                                   "CQuessaGraphicsDevice: using QuessaVoltageControl ",
                                   "CQuessaGraphicsDevice: VoltageControl Detected ",
                                   "CQuessaGraphicsDevice: VID Voltage Control not supported ",
                                   "CQuessaGraphicsDevice: == Thermal Control ==",
                                   "CQuessaGraphicsDevice: == Current Control ==",
                                   "CQuessaGraphicsDevice: == MC control ==", "CQuessaGraphicsDevice: == ROM Control ==",
                                   "CQuessaGraphicsDevice: == PCIE Control ==",
                                   "CQuessaGraphicsDevice: == Display Control ==",
                                   "CQuessaGraphicsDevice: == XPLL Control ==",
                                   "CQuessaGraphicsDevice: sDeviceData.capabilities = 0x00001000"});  // its own sensor
  // TOOL.LOG is read after the probe exits, so it holds every constructor's traces in the order
  // they were written.
  EXPECT_EQ(SectionTraces(dir.Read("TOOL.LOG")), expected);
}

TEST(ConstructorTraces, OnlyChipsWithTheVideoDecoderGetItsControls) {
  // Kept for the whole loop so the four boards exist while each device is built against them.
  const auto machine = PlatformWith("{}", FourBoards());
  struct Case {
    int slot;
    bool decoder;
  };
  for (const Case& c : {Case{0, false}, Case{1, true}, Case{2, false}, Case{3, true}}) {
    // Each slot gets its own I/O base, 0x100 apart: slot 2 gives 0xE200.
    const uint16_t io = static_cast<uint16_t>(0xE000 + 0x100 * c.slot);
    // The slot is the device number in bits 3 to 7 of devfn, function 0: slot 3 gives 0x18.
    const uint8_t devfn = static_cast<uint8_t>(c.slot << 3);
    std::unique_ptr<devlib::CGraphicsDevice> device;
    // Slot 3 holds the Quessa board; the other three are Talmo.
    if (c.slot == 3) {
      device = std::make_unique<devlib::CQuessaGraphicsDevice>(1, devfn, RegisterBase(c.slot), 0, 0, 0, io);
    } else {
      device = std::make_unique<devlib::CTalmoGraphicsDevice>(1, devfn, RegisterBase(c.slot), 0, 0, 0, io);
    }
    // Both video-decoder controls must be present on slots 1 and 3 and absent on slots 0 and 2;
    // the PCIE check below shows the constructor still built its other controls.
    EXPECT_EQ(device->GetVXCPLLControl() != nullptr, c.decoder) << c.slot;
    EXPECT_EQ(device->GetVXCControl() != nullptr, c.decoder) << c.slot;
    EXPECT_NE(device->GetPCIEControl(), nullptr) << c.slot;
  }
  // Leaves the process-wide current device null, since all four devices are destroyed by the end
  // of the loop.
  devlib::SetCurrentDevice(nullptr);
}

}  // namespace
