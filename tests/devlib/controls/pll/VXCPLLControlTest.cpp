// The video decoder's PLL controls and the decoder control on sim adapters:
// the dividers for a VCO per family, the VCO search ending at an exact
// match, the programming sequence as the sim's PLL records it, a PLL that
// never acknowledges, the read-back check, the TN20 clock modes, the Quessa
// start-up step and fraction mask, and what the setters refuse.

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "../../core/DevlibFixtures.h"
#include "../../devices/FamilyMachines.h"
#include "devlib/controls/pll/CQuessaVXCPLLControl.h"
#include "devlib/controls/display/CVXCControl.h"
#include "devlib/controls/pll/CZembraVXCPLLControl.h"
#include "devlib/core/DeviceStatus.h"
#include "devlib/devices/CQuessaGraphicsDevice.h"
#include "devlib/devices/CTalmoGraphicsDevice.h"
#include "sim/board/Adapter.h"
#include "sim/board/ChipTalmo.h"
#include "support/AdapterMachines.h"
#include "support/SimMachines.h"
#include "support/TempDir.h"

using devlib::CXPLLControl;
using devlib::StatusCheckFailed;
using devlib::StatusFail;
using devlib::StatusOk;
using devlib::XPLLPostDivider;
using devlib_test::FamilyAdapterText;
using devlib_test::RegisterBase;
using devlib_test::VideoBios;
using testing_support::AsText;
using testing_support::InstalledMachine;
using testing_support::TempDir;

namespace {

// A Talmo- or Quessa-family adapter whose video BIOS gives a 27 MHz
// reference clock; changes (machine-file text of an object) are merged into
// its entry.
class PllBoard {
 public:
  // Tests the video decoder PLL control CXPLLControl and its TN20 and Quessa subclasses, together
  // with CVXCControl, on simulated Talmo and Quessa adapters. PllBoard writes a video BIOS with
  // the given reference clock into a temporary directory and installs a machine whose adapter
  // entry loads it as a plain ROM, with the test's changes merged in. It then builds the family's
  // device, whose PLL control the tests drive. Results are compared with the sim Xpll's recorded
  // writes, its register values and its derived VCO and clocks. Members are built in declaration
  // order, so dir_ exists before Machine writes into it, and the device comes after the machine is
  // installed.
  PllBoard(const std::string& family, uint16_t device, std::string_view changes = "{}",
           uint16_t referenceClock = 2700)
      : machine_(Machine(dir_, family, device, changes, referenceClock)) {
    if (family == "quessa") {
      device_ = std::make_unique<devlib::CQuessaGraphicsDevice>(1, 0, RegisterBase(0), 0, 0, 0, 0xE000);
    } else {
      device_ = std::make_unique<devlib::CTalmoGraphicsDevice>(1, 0, RegisterBase(0), 0, 0, 0, 0xE000);
    }
  }

  devlib::CGraphicsDevice& device() { return *device_; }
  // The cast is by reference, so it throws std::bad_cast when the device's PLL control is not a
  // CXPLLControl.
  CXPLLControl& pll() { return dynamic_cast<CXPLLControl&>(*device_->GetVXCPLLControl()); }
  // The chip is always the one at bus 1, devfn 0, the only adapter this board installs.
  sim::ChipTalmo& chip() {
    return dynamic_cast<sim::ChipTalmo&>(
        *dynamic_cast<sim::Adapter&>(*machine_.machine().pci().Find(1, 0)).chip());
  }
  sim::Xpll& xpll() { return *chip().xpll(); }

 private:
  // This is static so that it can run in the initialiser list with the directory passed in
  // explicitly.
  static InstalledMachine Machine(const TempDir& dir, const std::string& family, uint16_t device,
                                  std::string_view changes, uint16_t referenceClock) {
    dir.Write("bios.rom", AsText(VideoBios(device, referenceClock)));
    // The test's changes are merged over the entry that already names the ROM part, so faults and
    // register presets sit beside it.
    const std::string entry = testing_support::MergedText(
        FamilyAdapterText(family, device, 0, R"({"rom_part": {"kind": "plain", "image": "bios.rom"}})"), changes);
    return testing_support::PlatformWith("{}", testing_support::ListOf({entry}), dir.path().string());
  }

  // Declaration order matters here: the directory must outlive the machine that reads from it, and
  // the device is destroyed before the machine.
  TempDir dir_;
  InstalledMachine machine_;
  std::unique_ptr<devlib::CGraphicsDevice> device_;
};

// For Talmo, VCO = 2700 × feedback / (reference + 1) × multiplier; for example, 2700 × 148 / 4 =
// 99900. 200000 is clamped to 2700 × 222 / 4 = 149850. For Quessa the feedback carries 14 fraction
// bits: 2427259 / 16384 × 675 is about 99999.5, which is truncated to 99999.
TEST(VXCPLLControl, SetVCOGivesEachFamilysDividers) {
  struct Case {
    const char* family;
    uint16_t device;
    uint32_t requested;
    uint32_t feedback;
    uint32_t reference;
    uint32_t vco;
  };
  const Case cases[] = {
      {"talmo", 0x94C0, 100000, 148, 3, 99900},      // reference divider 3, multiplier 1
      {"talmo", 0x94C0, 200000, 222, 3, 149850},     // clamped to the upper bound
      {"talmo", 0x94C0, 101000, 149, 3, 100575},
      {"talmo", 0x9500, 100000, 148, 7, 99900},      // doubled feedback: divider 7, multiplier 2
      {"talmo", 0x9610, 100000, 296, 7, 99900},      // TN20: divider 7, multiplier 1
      {"quessa", 0x9440, 100000, 2427259, 3, 99999},  // 14 fraction bits
      {"quessa", 0x9440, 150000, 3640888, 3, 149999},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.device) + " " + std::to_string(c.requested));
    PllBoard board(c.family, c.device);
    CXPLLControl& pll = board.pll();
    EXPECT_EQ(pll.SetVCO(c.requested), StatusOk);
    EXPECT_EQ(pll.GetFeedbackDivider(), c.feedback);
    EXPECT_EQ(pll.GetReferenceDivider(), c.reference);
    uint32_t vco = 0;
    EXPECT_EQ(pll.GetVCO(&vco), StatusOk);
    EXPECT_EQ(vco, c.vco);
  }
}

TEST(VXCPLLControl, SetClocksProgramsTheExactMatchInTheOrderThePllNeeds) {
  PllBoard board("talmo", 0x94C0);
  CXPLLControl& pll = board.pll();
  // Writes recorded while the board was built are dropped, so only SetClocks' sixteen writes are
  // compared.
  board.xpll().writes().Clear();
  int32_t vclk = 0;
  int32_t dclk = 0;
  // 149850 is the first VCO the search tries: VCLK is it / 2, DCLK / 3.
  EXPECT_EQ(pll.SetClocks(74925, &vclk, 49950, &dclk, 0), StatusOk);
  EXPECT_EQ(vclk, 74925);  // the clocks of the dividers found
  EXPECT_EQ(dclk, 49950);
  const std::vector<sim::RegisterWrite> expected = {
      {0x7E0, 0x20030940}, {0x7E4, 0x02100000},                      // sources to 1 while reprogramming
      {0x7E0, 0x20030940}, {0x7E0, 0x20030941}, {0x7E0, 0x20030940},  // reset pulse
      {0x7E0, 0x20030954}, {0x7E0, 0x2003095C},                      // bypass, request
      {0x7E0, 0x20030954}, {0x7E0, 0x20030955},                      // request off, reset
      {0x7E0, 0x20030DF5},                                           // feedback 222 | 1, reference 3
      {0x7E4, 0x04231000},                                           // post dividers 2 and 3, sources 2
      {0x7E0, 0x20030DF4},                                           // reset released
      {0x7E0, 0x20030DE0},                                           // bypass off, feedback bit 0 off
      {0x7E0, 0x20030DE8}, {0x7E0, 0x20030DE0},                      // request, acknowledged
      {0x7E4, 0x04231000},
  };
  EXPECT_EQ(board.xpll().writes().all(), expected);
  // The sim derives the VCO as 2700 × 222 / 4 = 149850 and the clocks as 149850 / 2 and 149850 /
  // 3.
  EXPECT_EQ(board.xpll().Vco(), 149850u);
  EXPECT_EQ(board.xpll().Clock(0), 74925u);
  EXPECT_EQ(board.xpll().Clock(1), 49950u);
  EXPECT_EQ(pll.GetClocks(&vclk, &dclk), StatusOk);
  EXPECT_EQ(vclk, 74925);
  EXPECT_EQ(dclk, 49950);
}

TEST(VXCPLLControl, SetClocksFindsTheBestVcoBelowTheUpperBound) {
  struct Case {
    int32_t vclk, dclk;
    uint32_t flags;
    int32_t gotVclk, gotDclk;
  };
  // 100575 = 2700 x 149 / 4; 99900 = 2700 x 148 / 4.
  // A DCLK target of 0 takes the current DCLK (the VCO of 99900, undivided).
  for (const Case c : {Case{100575, 33525, 0, 100575, 33525}, Case{33300, 0, 0, 33300, 99900},
                       Case{49950, 24975, 0x20, 49950, 24975}}) {
    PllBoard board("talmo", 0x94C0);
    CXPLLControl& pll = board.pll();
    int32_t vclk = 0;
    int32_t dclk = 0;
    EXPECT_EQ(pll.SetClocks(c.vclk, &vclk, c.dclk, &dclk, c.flags), StatusOk);
    uint32_t v = 0;
    uint32_t d = 0;
    XPLLPostDivider divider;
    // The clocks are read back from the control's divider state, not from SetClocks' output
    // arguments.
    pll.GetVCLK(&v, &divider);
    pll.GetDCLK(&d, &divider);
    EXPECT_EQ(static_cast<int32_t>(v), c.gotVclk);
    EXPECT_EQ(static_cast<int32_t>(d), c.gotDclk);
  }
}

// SetVCO(101000) chooses 149, but programming ends by clearing bit 0 of the feedback field. The
// sim therefore runs at 2700 × 148 / 4 = 99900, not 100575.
TEST(VXCPLLControl, OddFeedbackDividerRunsOneLowerAfterProgramming) {
  PllBoard board("talmo", 0x94C0);
  CXPLLControl& pll = board.pll();
  EXPECT_EQ(pll.SetVCO(101000), StatusOk);
  EXPECT_EQ(pll.GetFeedbackDivider(), 149u);
  EXPECT_EQ(pll.UpdateXPLL(1), StatusOk);
  EXPECT_EQ((board.xpll().Value(0x7E0) >> 4) & 0xFFF, 148u);  // bit 0 of the feedback field cleared last
  EXPECT_EQ(board.xpll().Vco(), 99900u);
}

TEST(VXCPLLControl, PllThatNeverAcknowledgesFailsAfterTheWholeSequence) {
  PllBoard board("talmo", 0x94C0, R"({"faults": {"xpll_never_acknowledges": true}})");
  CXPLLControl& pll = board.pll();
  board.xpll().writes().Clear();
  // The failure comes only at the end: all sixteen writes are still made. The last one differs
  // from the successful sequence's final 0x04231000.
  EXPECT_EQ(pll.UpdateXPLL(1), StatusFail);
  const auto& writes = board.xpll().writes().all();
  ASSERT_EQ(writes.size(), 16u);
  EXPECT_EQ(writes.back(), (sim::RegisterWrite{0x7E4, 0x04200000}));
}

// UpdateXPLL(0) reads the registers back into the control. Each of the three source values fails
// the check, yet GetVCLK still answers, giving 0 unless bits 20-24 are set up as in 0x02200000.
TEST(VXCPLLControl, ReadBackChecksTheClockSources) {
  for (const char* sources : {"0x02100000", "0x04100000", "0x02200000"}) {
    PllBoard board("talmo", 0x94C0, R"({"xpll": {"0x7E4": ")" + std::string(sources) + "\"}}");
    EXPECT_EQ(board.pll().UpdateXPLL(0), StatusCheckFailed);
    uint32_t clock = 1;
    XPLLPostDivider divider;
    EXPECT_EQ(board.pll().GetVCLK(&clock, &divider), StatusOk);
    EXPECT_EQ(clock == 0, std::string(sources) != "0x02200000");  // VCLK's source is bits 20-24
  }
  PllBoard board("talmo", 0x94C0, R"({"xpll": {"0x7E0": "0x00031270", "0x7E4": "0x04231000"}})");
  EXPECT_EQ(board.pll().UpdateXPLL(0), StatusOk);
  // The feedback divider is read from bits 4-15 of 0x7E0: (0x00031270 >> 4) & 0xFFF = 0x127.
  EXPECT_EQ(board.pll().GetFeedbackDivider(), 0x127u);
  XPLLPostDivider divider;
  board.pll().GetDCLKPostDivider(&divider);
  EXPECT_EQ(divider.DIV_EN, 1);
  EXPECT_EQ(divider.HILEN, 0);
  EXPECT_EQ(divider.LOLEN, 1);
}

// The reported mode is not the value requested; for example, 0x18 reads back as 0x7E0. The gate
// register 0xF4A8 and the low two bits of 0xF4B0 change as each row gives.
TEST(VXCPLLControl, TN20ClockModes) {
  struct Case {
    uint32_t gates;  // dword 0x3D2A before
    uint32_t mode;
    uint32_t gatesAfter;
    uint32_t modeField;  // dword 0x3D2C bits 0-1 after (from 3)
    uint32_t reported;
  };
  for (const Case c : {Case{0x0000, 0x18, 0x3FFF, 3, 0x7E0}, Case{0x3FFF, 0x10, 0x0000, 3, 0},
                       Case{0x0000, 0x28, 0x0007, 3, 0x20}, Case{0x3FFF, 0x120, 0x3FC0, 3, 0x6C0},
                       Case{0x0000, 0x2 | 0x88, 0x0800, 1, 0x82}, Case{0x0800, 0x6, 0x0800, 0, 0x84}}) {
    PllBoard board("talmo", 0x9610,
                   R"({"xpll": {"0xF4A8": ")" + std::to_string(c.gates) + R"(", "0xF4B0": "3"}})");
    auto& pll = dynamic_cast<devlib::CTN20VXCPLLControl&>(board.pll());
    EXPECT_EQ(pll.SetClockMode(c.mode), StatusOk);
    EXPECT_EQ(board.xpll().Value(0xF4A8), c.gatesAfter);
    EXPECT_EQ(board.xpll().Value(0xF4B0) & 3, c.modeField);
    uint32_t mode = 0;
    EXPECT_EQ(pll.GetClockMode(&mode), StatusOk);
    EXPECT_EQ(mode, c.reported);
  }
  // A control that is not TN20 answers StatusNotSupported to both clock-mode calls.
  PllBoard zembra("talmo", 0x94C0);
  uint32_t mode = 0;
  EXPECT_EQ(zembra.pll().SetClockMode(0x18), devlib::StatusNotSupported);
  EXPECT_EQ(zembra.pll().GetClockMode(&mode), devlib::StatusNotSupported);
}

TEST(VXCPLLControl, TN20ClearsTheLoadBitAfterTheDividers) {
  PllBoard board("talmo", 0x9610);
  EXPECT_EQ(board.pll().UpdateXPLL(1), StatusOk);
  EXPECT_EQ(board.xpll().Value(0x30C0), 0u);
}

// Only the first programming of a Quessa control writes 0x50000 to 0x720 and then 4 to 0x718. The
// fraction mask set through the SetClocks flags is kept for later programming.
TEST(VXCPLLControl, QuessaStartUpStepRunsOnceAndTheFractionMaskStays) {
  PllBoard board("quessa", 0x9440);
  auto& pll = dynamic_cast<devlib::CQuessaVXCPLLControl&>(board.pll());
  board.xpll().writes().Clear();
  int32_t vclk = 0;
  int32_t dclk = 0;
  // 0x80020000: the mask on, with value 1.
  EXPECT_EQ(pll.SetClocks(50000, &vclk, 25000, &dclk, 0x80020000), StatusOk);
  EXPECT_TRUE(pll.HasFractionMask());
  EXPECT_EQ(pll.GetFractionMask(), 1u);
  const auto& first = board.xpll().writes().all();
  ASSERT_GE(first.size(), 2u);
  EXPECT_EQ(first[0], (sim::RegisterWrite{0x720, 0x50000}));  // the one-time step
  EXPECT_EQ(first[1], (sim::RegisterWrite{0x718, 0x4}));
  // With mask value 1, bits 0-13 of 0x720 hold only bit 0 of the divider, while bits 14 up carry
  // the divider unchanged.
  const uint32_t feedback = board.xpll().Value(0x720);
  EXPECT_EQ(feedback & 0x3FFF, pll.GetFeedbackDivider() & 1);
  EXPECT_EQ(feedback >> 14, pll.GetFeedbackDivider() >> 14);
  EXPECT_EQ(board.xpll().Value(0x718) & 0x7, 0u);  // out of reset and bypass
  EXPECT_EQ(board.xpll().Value(0x71C) >> 20, 0x42u);

  board.xpll().writes().Clear();
  EXPECT_EQ(pll.SetVCO(100000), StatusOk);
  EXPECT_EQ(pll.UpdateXPLL(1), StatusOk);
  EXPECT_NE(board.xpll().writes().all().front().reg, 0x720u);  // no second start-up step
  // 2427259 is odd, so it is written with its fraction bits reduced to 1.
  EXPECT_EQ(board.xpll().Value(0x720), (2427259u & ~0x3FFFu) | (2427259u & 1));
}

TEST(VXCPLLControl, QuessaSearchTriesEveryHalfMegahertzWhenNothingMatches) {
  devlib_test::CapturedLog log;
  PllBoard board("quessa", 0x9440);
  int32_t vclk = 0;
  int32_t dclk = 0;
  // Both targets are above every VCO, so the search runs through all candidates. Each try logs one
  // VCO_CALC line, and the loop counts 1401 of them.
  EXPECT_EQ(board.pll().SetClocks(200000, &vclk, 200000, &dclk, 0), StatusOk);  // above every VCO
  const std::string text = log.text.str();
  size_t tried = 0;
  for (size_t at = text.find("VCO_CALC"); at != std::string::npos; at = text.find("VCO_CALC", at + 1)) ++tried;
  EXPECT_EQ(tried, 1401u);
  EXPECT_NE(text.find("Optimal VCO = 1500\n"), std::string::npos);
  EXPECT_EQ(vclk, 149999);
}

TEST(VXCPLLControl, QuessaPllThatNeverAcknowledgesFails) {
  PllBoard board("quessa", 0x9440, R"({"faults": {"xpll_never_acknowledges": true}})");
  EXPECT_EQ(board.pll().UpdateXPLL(1), StatusFail);
  EXPECT_EQ(board.xpll().writes().all().back(), (sim::RegisterWrite{0x71C, 0x04200000}));
}

// Refused requests return StatusFail and leave the stored post divider alone. A DCLK of 3300 fits,
// with the divider of 30 stored as 14 and 14.
TEST(VXCPLLControl, SettersRefuseWhatThePllCannotHold) {
  PllBoard board("talmo", 0x94C0);
  CXPLLControl& pll = board.pll();
  const XPLLPostDivider none;
  XPLLPostDivider kept;
  EXPECT_EQ(pll.SetDCLK(0, none, 0), StatusFail);
  EXPECT_EQ(pll.SetVCLK(0, none, 1), StatusFail);
  EXPECT_EQ(pll.SetDCLK(3000, none, 0), StatusFail);  // 99900 / 3000 needs a divider of 33
  EXPECT_EQ(pll.SetVCLKPostDivider({1, 16, 0}), StatusFail);
  EXPECT_EQ(pll.SetDCLK(20000, {1, 0, 16}, 1), StatusFail);
  pll.GetDCLKPostDivider(&kept);
  EXPECT_EQ(kept.DIV_EN, 0);  // unchanged by the refusals
  EXPECT_EQ(pll.SetDCLK(3300, none, 0), StatusOk);  // a divider of 30 fits
  pll.GetDCLKPostDivider(&kept);
  EXPECT_EQ(kept.HILEN, 14);
  EXPECT_EQ(kept.LOLEN, 14);

  board.xpll().writes().Clear();
  int32_t vclk = 0;
  int32_t dclk = 0;
  // SetClocks fails before writing anything to the PLL when no VCO can reach the targets.
  EXPECT_EQ(pll.SetClocks(1000, &vclk, 1000, &dclk, 0), StatusFail);  // below every VCO / 32
  EXPECT_TRUE(board.xpll().writes().all().empty());

  // SetMaxVCO clamps into 80000 to 150000. After a limit of 120000, SetVCO(150000) is held to it:
  // 4 × 120000 / 2700 = 177 after integer division.
  EXPECT_EQ(pll.SetMaxVCO(1000), StatusOk);
  EXPECT_EQ(pll.GetMaxVCO(), 80000u);
  EXPECT_EQ(pll.SetMaxVCO(1000000), StatusOk);
  EXPECT_EQ(pll.GetMaxVCO(), 150000u);
  EXPECT_EQ(pll.SetMaxVCO(120000), StatusOk);
  EXPECT_EQ(pll.SetVCO(150000), StatusOk);
  EXPECT_EQ(pll.GetFeedbackDivider(), 4u * 120000 / 2700);
}

// A BIOS reference clock of 0 is ignored, and the device keeps 10000.
TEST(VXCPLLControl, ABiosReferenceClockOfZeroLeavesTheDefaultCrystal) {
  PllBoard board("quessa", 0x9440, "{}", 0);
  EXPECT_EQ(board.device().GetReferenceClock(), 10000);
}

// All four status values count as present. Only 0x2 and the all-ones read count as active.
TEST(VXCControl, DecoderPresenceAndActivity) {
  for (const auto& [status, active] : std::vector<std::pair<const char*, bool>>{
           {"0x2", true}, {"0x1", false}, {"0x4", false}, {"0xFFFFFFFF", true}}) {
    PllBoard board("quessa", 0x9440,
                   R"({"vxc": {"0xF6BC": ")" + std::string(status) + R"(", "0xF690": "0x40"}})");
    devlib::CVXCControl* vxc = board.device().GetVXCControl();
    ASSERT_NE(vxc, nullptr);
    EXPECT_TRUE(vxc->IsVXCPresent());
    EXPECT_EQ(vxc->IsVXCActive(), active);
  }
  // A control built on a null device reports neither present nor active.
  devlib::CVXCControl plain(nullptr);
  EXPECT_FALSE(plain.IsVXCPresent());
  EXPECT_FALSE(plain.IsVXCActive());
}

// 0x9400 gets no decoder controls, so both getters return null. Only 0x9612 gets the TN20 PLL
// control and only Quessa gets the Quessa one.
TEST(VXCControl, EachChipAttachesItsDecoderControls) {
  struct Case {
    const char* family;
    uint16_t device;
    bool decoder;
    bool tn20;
    bool quessa;
  };
  for (const Case c : {Case{"talmo", 0x9400, false, false, false}, Case{"talmo", 0x9580, true, false, false},
                       Case{"talmo", 0x9612, true, true, false}, Case{"quessa", 0x9540, true, false, true}}) {
    SCOPED_TRACE(c.device);
    PllBoard board(c.family, c.device);
    devlib::CVXCPLLControl* pll = board.device().GetVXCPLLControl();
    EXPECT_EQ(pll != nullptr, c.decoder);
    EXPECT_EQ(board.device().GetVXCControl() != nullptr, c.decoder);
    EXPECT_EQ(dynamic_cast<devlib::CTN20VXCPLLControl*>(pll) != nullptr, c.tn20);
    EXPECT_EQ(dynamic_cast<devlib::CQuessaVXCPLLControl*>(pll) != nullptr, c.quessa);
  }
}

}  // namespace
