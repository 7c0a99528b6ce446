// The library-driven power-state controls of the Talmo chips after the TX10
// and of the Quessa chips on sim adapters: the RLC microcode load (the
// chip's RAM and the access log) and state switches through the power
// library's dummy back end, with "ktreg.dat" in a temporary current
// directory.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "../../devices/FamilyMachines.h"
#include "KinetraBoard.h"
#include "devlib/controls/powerstate/CKinetraTableTN20.h"
#include "devlib/controls/powerstate/CQuessaKinetraControl.h"
#include "devlib/controls/powerstate/CZembraKinetraControl.h"
#include "devlib/controls/powerstate/RlcMicrocode.h"
#include "devlib/core/CEnvironment.h"
#include "devlib/core/DeviceData.h"
#include "devlib/core/DeviceStatus.h"
#include "devlib/devices/Tool.h"
#include "power/core/CRegistryStore.h"
#include "sim/bus/AccessLog.h"
#include "support/TempDir.h"

using kinetra_test::Adapter;
using kinetra_test::Bios;
using kinetra_test::KinetraBoard;
using kinetra_test::kModeRegister;
using kinetra_test::ThreeStates;
using Writes = std::vector<std::pair<uint32_t, uint32_t>>;

namespace {

// Tests the power-state controls of Zembra, Quessa and TN20 adapters on a simulated board: the RLC
// image load and its exact write sequence, DPM forcing and its timeout, the status printout's
// clock arithmetic and register reads, and mode switches through the library. Every adapter helper
// adjusts one Zembra description. Load rebuilds the write list a load must produce, for comparison
// with board.Writes, which the tests also call just to drain the log. The OnLibrary fixture keeps
// a temporary directory current for the whole test; its Start must run before control_ is used and
// builds a new board on each call, and TearDown drops that board before saving the registry so the
// save lands in the directory.
constexpr uint16_t kZembra = 0x9580;
// The five registers a load touches, passed to board.Writes as its filter: RLC control, address
// and data, the interrupt control, and 0x7C0, which Load writes last.
const std::vector<uint32_t> kRlcRegisters = {0x3F00, 0x3F2C, 0x3F30, 0xC124, 0x7C0};

// Every other helper starts from this one: the three-state table in the BIOS, the Zembra device
// ID, and changes as JSON text of register presets and faults; the default "{}" presets nothing.
Adapter Zembra(const char* changes = "{}") {
  Adapter adapter{.bios = Bios{.table = ThreeStates()}, .changes = changes};
  adapter.device = kZembra;
  return adapter;
}

// The three states in the integrated chips' layout (20-byte clock-info
// entries).
tools::qupa::KinetraTable Tn20States() {
  tools::qupa::KinetraTable table = ThreeStates();
  // Only the entry size differs from ThreeStates, so the clock values and the state count stay
  // those of the other chips.
  table.clockInfoSize = 20;
  return table;
}

// Built on Zembra so the changes apply the same way; the table is replaced after the copy so that
// the 20-byte layout overrides the one Zembra put in.
Adapter Tn20(const char* changes = "{}") {
  Adapter adapter = Zembra(changes);
  adapter.device = 0x9610;
  adapter.bios.table = Tn20States();
  return adapter;
}

// Keeps the Zembra table and changes only family and device, so the same three states reach the
// Quessa control.
Adapter Quessa(const char* changes = "{}") {
  Adapter adapter = Zembra(changes);
  adapter.family = "quessa";
  adapter.device = 0x9440;
  return adapter;
}

// The writes of a whole load: RLC off, interrupts masked, each word at its
// address, RLC on, interrupts back, the status cleared.
Writes Load(uint32_t interrupts) {
  // Bits 1, 19 and 20 are cleared for the load and only 19 and 20 are set again at the end, so bit
  // 1 stays clear: from 0xFFFFFFFD the masked value is 0xFFE7FFFD and the final write is
  // 0xFFFFFFFD again.
  const uint32_t masked = interrupts & ~(1u << 1 | 1u << 19 | 1u << 20);
  // RLC off, interrupts masked, address reset to 0 before the first word.
  Writes writes = {{0x3F00, 0}, {0xC124, masked}, {0x3F2C, 0}};
  // Two writes per word, the address then the data, so a load of n words makes 3 + 2n + 4 = 2n + 7
  // writes.
  for (uint32_t i = 0; i < devlib::kZembraRlcMicrocode.size(); ++i) {
    writes.emplace_back(0x3F2C, i);
    writes.emplace_back(0x3F30, devlib::kZembraRlcMicrocode[i]);
  }
  // Address back to 0, RLC on, bits 19 and 20 restored, 0x7C0 cleared.
  writes.insert(writes.end(), {{0x3F2C, 0}, {0x3F00, 1}, {0xC124, masked | 1u << 19 | 1u << 20}, {0x7C0, 0}});
  return writes;
}

// The control is built with the board, and its load shows in what the presets become: all-ones
// interrupts lose bit 1, the 0x55 in 0x7C0 becomes 0, the RLC is on and its RAM holds the image.
TEST(ZembraKinetraControl, TheDeviceBuildsItAndItLoadsTheRlcImageUnlessTheRlcRuns) {
  KinetraBoard board({Zembra(R"({"registers": {"0xC124": "0xFFFFFFFF", "0x7C0": "0x55"}})")});
  auto* control = dynamic_cast<devlib::CZembraKinetraControl*>(board.Control(0));
  ASSERT_NE(control, nullptr);
  EXPECT_EQ(board.Handle(0)->capabilities & kCapability3DPerformanceState,
            kCapability3DPerformanceState);
  const std::vector<uint32_t> image(devlib::kZembraRlcMicrocode.begin(), devlib::kZembraRlcMicrocode.end());
  EXPECT_EQ(board.RlcRam(0), image);
  EXPECT_EQ(board.Reg(0, 0x3F00), 1u);
  EXPECT_EQ(board.Reg(0, 0xC124), 0xFFFFFFFDu);
  EXPECT_EQ(board.Reg(0, 0x7C0), 0u);

  // A second control on the same device finds the RLC running and writes none of its registers.
  devlib::CZembraKinetraControl second(&board.Device(0));
  EXPECT_EQ(board.Writes(0, kRlcRegisters), Writes{});

  // With true the load runs even though the RLC is running, giving the whole sequence from the
  // current interrupt value 0xFFFFFFFD and leaving the RAM as it was.
  EXPECT_EQ(control->LoadRLCMicrocode(true), 1);
  EXPECT_EQ(board.Writes(0, kRlcRegisters), Load(0xFFFFFFFD));
  EXPECT_EQ(board.RlcRam(0), image);
}

// A missing table and one whose revision the import refuses both leave the slot with no control
// and the 3D performance capability bit clear.
TEST(ZembraKinetraControl, WithoutAUsableTableTheDeviceHasNoControl) {
  Adapter missing = Zembra();
  missing.bios.table.reset();
  Adapter rejected = Zembra();
  rejected.bios.content = 2;  // revision 4.2, which the import refuses
  for (const Adapter& adapter : {missing, rejected}) {
    KinetraBoard board({adapter});
    EXPECT_EQ(board.Control(0), nullptr);
    EXPECT_EQ(board.Handle(0)->capabilities & kCapability3DPerformanceState, 0u);
  }
}

// DPM forced to a level on a chip running in HIGH with the LOW, MED and
// HIGH profiles enabled; the profile engine moves the chip.
TEST(ZembraKinetraControl, ForcingADpmLevelLeavesOnlyItsProfileEnabledAndTheChipInIt) {
  // state is the level given to ToolForceDPMState (0 LOW, 1 MED, 2 HIGH, as the case names show);
  // status is what that call must return.
  struct Case {
    const char* name;
    int32_t state;
    const char* faults;
    int status;
    uint32_t current;                // the current profile afterwards
    std::vector<uint32_t> profiles;  // 0x700 (HIGH), 0x704 (MED), 0x708 (LOW) afterwards
  };
  const std::vector<uint32_t> all = {0x400, 0x400, 0x400};
  // With a stuck profile the chip stays in HIGH (2), all three profiles stay enabled and the call
  // fails.
  const Case cases[] = {
      {"LOW", 0, "{}", devlib::StatusOk, 0, all},
      {"MED", 1, "{}", devlib::StatusOk, 1, {0, 0x400, 0}},
      {"HIGH", 2, "{}", devlib::StatusOk, 2, {0x400, 0, 0}},
      {"a stuck profile", 0, R"({"profile_stuck": true})", devlib::StatusFail, 2, all},
  };
  for (const Case& c : cases) {
    // Presets: 0x618 = 1, all three profiles at 0x400 and 0x70C = 0xA, whose bits 2-3 give the
    // current profile (0xA >> 2) & 3 = 2, HIGH; the case's faults are spliced in as the last key.
    const std::string changes = std::string(R"({"registers": {"0x618": "0x1", "0x700": "0x400", "0x704": "0x400",)") +
                                R"("0x708": "0x400", "0x70C": "0xA", "0x790": "0x10001000"}, "faults": )" + c.faults +
                                "}";
    KinetraBoard board({Zembra(changes.c_str())});
    // The bounds below count 100 polls 1 ms apart as 100,000,000 units of this simulated clock, so
    // it runs in nanoseconds.
    const uint64_t start = board.machine().clock().Now();
    EXPECT_EQ(ToolForceDPMState(board.Handle(0), c.state), c.status) << c.name;
    const uint64_t took = board.machine().clock().Now() - start;
    EXPECT_EQ(board.Reg(0, 0x70C) >> 2 & 3, c.current) << c.name;
    EXPECT_EQ((std::vector<uint32_t>{board.Reg(0, 0x700), board.Reg(0, 0x704), board.Reg(0, 0x708)}), c.profiles)
        << c.name;
    // 0x790 and 0x794 end at all ones in every case, the stuck one included.
    EXPECT_EQ(board.Reg(0, 0x790), 0xFFFFFFFFu) << c.name;
    EXPECT_EQ(board.Reg(0, 0x794), 0xFFFFFFFFu) << c.name;
    if (c.status == devlib::StatusFail) {
      EXPECT_GE(took, 100'000'000u) << c.name;  // 100 polls 1 ms apart
      // Up to 20 ms beyond the 100 polls is allowed.
      EXPECT_LT(took, 120'000'000u) << c.name;
    }
  }
}

// Three slots: DPM off, DPM on with levels 7 and -1 that no profile has, and a Quessa with 0x618
// and 0x63C set; every call must fail without writing a DPM register.
TEST(ZembraKinetraControl, ForcingIsRefusedWithDpmOffForAnUnknownLevelAndOnQuessa) {
  Adapter dpmOff = Zembra();
  Adapter running = Zembra(R"({"registers": {"0x618": "0x1", "0x708": "0x400"}})");
  Adapter quessa = Zembra(R"({"registers": {"0x618": "0x1", "0x63C": "0x1"}})");
  quessa.family = "quessa";
  quessa.device = 0x9440;
  const std::vector<uint32_t> dpm = {0x700, 0x704, 0x708, 0x790, 0x794};
  KinetraBoard board({dpmOff, running, quessa});
  const std::pair<int, int32_t> cases[] = {{0, 0}, {1, 7}, {1, -1}, {2, 0}};
  for (const auto& [slot, state] : cases) {
    // Drains the write log so the check after the call sees only that call's writes.
    board.Writes(slot, dpm);
    EXPECT_EQ(ToolForceDPMState(board.Handle(slot), state), devlib::StatusFail) << slot << " " << state;
    EXPECT_EQ(board.Writes(slot, dpm), Writes{}) << slot << " " << state;
  }
}

std::string Status(KinetraBoard& board, int slot) {
  // The buffer is zeroed and the result is taken up to its first NUL.
  char text[16384] = {};
  EXPECT_EQ(ToolPrintKinetraStatus(board.Handle(slot), text, 0, 0), devlib::StatusOk);
  return text;
}

// Slots 0, 1 and 3 share the same registers, so only the device ID and the table layout change
// their numbers.
TEST(ZembraKinetraControl, TheStatusPrintoutReadsTheDpmRegisters) {
  // Step 0: feedback 0x50, post divider 1 + 1 (+ 2), step time 10; step 1
  // valid with a feedback of 0; memory levels 0 (feedback 0x64) and 1
  // (0x65, divided by 2); VIDs of the GPIO pins 1 and 3.
  const char* registers = R"({"registers": {"0x618": "0x403", "0x620": "0x1", "0x648": "0x505011",
      "0x64C": "0x80000200", "0x654": "0x80000000", "0x6E8": "0x6400", "0x6EC": "0x6500", "0x6F8": "0x10000",
      "0x700": "0x1E06", "0x708": "0x400", "0x710": "0xA", "0x724": "0x8", "0x720": "0x2", "0x71C": "0xA"}})";
  Adapter plain = Zembra(registers);
  Adapter doubled = Zembra(registers);
  doubled.device = 0x9590;  // doubled PLL feedback
  KinetraBoard board({plain, doubled, Zembra(), Tn20(registers)});
  // Slot 2 has no presets and prints only the disabled line.
  EXPECT_EQ(Status(board, 2), "        Power Management Disabled.\n");

  const std::string text = Status(board, 0);
  const char* const lines[] = {
      "\n          [Global Power Management Control]\n\n"
      "                        ACPI : ON\n"
      "          Thermal Protection : ON\n"
      "                   GEN2 PCIE : OFF\n"
      "Dynamic Spread Spectrum Ctrl : OFF\n"
      "       Back bias DPM control : OFF\n"
      "                    QVP SCLK : OFF\n"
      "                   IDCT SCLK : OFF\n"
      "       SCLK Power Management : OFF\n"
      "       MCLK Power Management : ON\n"
      "    Voltage Power Management : ON\n"
      "           Dynamic GFX clock : OFF\n\n",
      "         [DPM STATE LOW ENABLED]\n\n"
      "             SCLK = 540 Mhz (0)\n"
      "             MCLK = 1350 Mhz (0)\n"
      "              VID = 2 (0)\n"
      "         GEN2PCIE = NOT COMPATIBLE\n"
      "       SPLL RESET = DISABLED\n"
      "DISPLAY WATERMARK = LOW PERFORMANCE STATE\n\n"
      "         [DPM STATE HIGH ENABLED]\n\n"
      "             SCLK = 540 Mhz (0)\n"
      "             MCLK = 675 Mhz (1)\n"
      "              VID = 3 (2)\n"
      "         GEN2PCIE = COMPATIBLE\n"
      "       SPLL RESET = ENABLED\n"
      "DISPLAY WATERMARK = HIGH PERFORMANCE STATE\n\n"
      "        [CURRENT STATUS]\n\n",
      "          SCLK [0] = 540 Mhz : VCO = 2160, PD = 2, STEP_TIME = 10 (0.0740741 usec)\n"
      "          SCLK [1] = 0 Mhz : VCO = 0, PD = 0, STEP_TIME = 0 (n/a usec)\n"
      "          SCLK [2] = 0 Mhz : Not Valid\n",
      "          SCLK [19] = 0 Mhz : Not Valid\n\n"
      "          MCLK [0] = 1350 Mhz\n"
      "          MCLK [1] = 675 Mhz\n"
      "          MCLK [2] = 0 Mhz\n"
      "          MCLK [3] = 0 Mhz\n\n"
      "          VID [0] = 2\n"
      "          VID [1] = 1\n"
      "          VID [2] = 3\n"
      "          VID [3] = 0\n\n",
  };
  for (const char* line : lines) EXPECT_NE(text.find(line), std::string::npos) << line << "\nin\n" << text;
  EXPECT_TRUE(text.starts_with(lines[0])) << text;
  EXPECT_TRUE(text.ends_with(lines[3])) << text;

  // The doubled feedback doubles the VCO and both clocks (2160 to 4320, 540 to 1080, 1350 to 2700)
  // and halves the step time in microseconds, 0.0740741 to 0.037037.
  const std::string doubledText = Status(board, 1);
  for (const char* line : {"             SCLK = 1080 Mhz (0)\n", "             MCLK = 2700 Mhz (0)\n",
                           "          SCLK [0] = 1080 Mhz : VCO = 4320, PD = 2, STEP_TIME = 10 (0.037037 usec)\n"}) {
    EXPECT_NE(doubledText.find(line), std::string::npos) << line << "\nin\n" << doubledText;
  }
  // The TN20 doubles its PLL feedback too, but keeps the factor 2.
  const std::string tn20Text = Status(board, 3);
  for (const char* line : {"             SCLK = 540 Mhz (0)\n", "             MCLK = 1350 Mhz (0)\n"}) {
    EXPECT_NE(tn20Text.find(line), std::string::npos) << line << "\nin\n" << tn20Text;
  }
}

TEST(QuessaKinetraControl, TheStatusPrintoutReadsItsOwnRegisters) {
  // A 27 MHz crystal; the engine PLL at 27 x 24 / 2 / 3 = 108 MHz. The
  // memory PLL's reference is the fixed 100 MHz when its select (byte 1
  // of dword 389) is 2, else the crystal: 516 / 8 eighths, / 2 / 2 / 8.
  // Current level 5; VIDs on the GPIO pins 0 and 2, the last one in the
  // status register.
  const std::string registers = R"({"registers": {"0x63C": "0x800403", "0x644": "0x80", "0x648": "0x20",
      "0x66C": "0x20030151", "0x670": "0x5", "0x674": "0x5", "0x678": "0x4", "0x600": "0x1014",
      "0x608": "0xFC060000", "0x61C": "0x2000", "0x62C": "0x24840", "0x614": ")";
  // The register text stops inside the value of 0x614 (dword 389 times 4), so each adapter closes
  // it: 0x200 puts 2 in byte 1 and selects the fixed 100 MHz, 0x100 puts 1 and selects the
  // crystal.
  Adapter fixed = Quessa((registers + R"(0x200"}})").c_str());
  Adapter crystal = Quessa((registers + R"(0x100"}})").c_str());
  // The 27 MHz crystal, given as 2700.
  for (Adapter* adapter : {&fixed, &crystal}) adapter->bios.referenceClock = 2700;
  KinetraBoard board({fixed, crystal});

  std::string expected =
      "\n          [Global Power Management Control]\n\n"
      "                        ACPI : ON\n"
      "          Thermal Protection : ON\n"
      "                   GEN2 PCIE : OFF\n"
      "Dynamic Spread Spectrum Ctrl : ON\n"
      "       Back bias DPM control : OFF\n"
      "                    QVP SCLK : OFF\n"
      "                   IDCT SCLK : OFF\n"
      "       SCLK Power Management : ON\n"
      "       MCLK Power Management : OFF\n"
      "    Voltage Power Management : ON\n"
      "           Dynamic GFX clock : ON\n\n"
      "        [CURRENT STATUS]\n\n"
      "         CURRENT STATE : UNKNOWN\n"
      "          TARGET STATE : MEDIUM\n"
      "    CURRENT SCLK INDEX : 3\n"
      "    CURRENT MCLK INDEX : 1\n"
      "     CURRENT VID INDEX : 2\n\n";
  // All 20 engine-clock lines print the same 108 MHz.
  for (int i = 0; i < 20; ++i) {
    expected += "          SCLK [" + std::to_string(i) + "] = 108 Mhz : Not available for Quessa yet\n";
  }
  expected += "\n";
  // The two printouts differ only in the MCLK lines, so the copy is taken before they are added:
  // fixed 100 x 516 / 8 / 32 = 201.56 prints 201, crystal 27 x 64.5 / 32 = 54.42 prints 54, the
  // fraction dropped.
  std::string crystalExpected = expected;
  for (int i = 0; i < 4; ++i) {
    expected += "          MCLK [" + std::to_string(i) + "] = 201 Mhz\n";
    crystalExpected += "          MCLK [" + std::to_string(i) + "] = 54 Mhz\n";
  }
  const std::string vids = "\n          VID [0] = 2\n          VID [1] = 3\n          VID [2] = 3\n          VID [3] = 1\n\n";
  EXPECT_EQ(Status(board, 0), expected + vids);
  EXPECT_EQ(Status(board, 1), crystalExpected + vids);

  // Each engine-clock line reads dword 385 between the PLL's control (384)
  // and feedback (386), each memory-clock line dword 396 after the memory
  // PLL's feedback (395): reads the hardware may latch on, their values
  // unused.
  board.machine().memory_log().Clear();
  // Logging is on only around one printout of slot 0, so the entries hold just its accesses.
  board.machine().memory_log().Enable(true);
  Status(board, 0);
  board.machine().memory_log().Enable(false);
  std::string reads;
  for (const sim::Access& access : board.machine().memory_log().entries()) {
    // Addresses become dword indexes from slot 0's register base: 384 is 0x600, 389 is 0x614, 396
    // is 0x630.
    const uint64_t index = (access.address - devlib_test::RegisterBase(0)) / 4;
    if (access.kind == sim::Access::Kind::MemoryRead && index >= 384 && index <= 396) {
      reads += std::to_string(index) + " ";
    }
  }
  std::string engine;
  // Each of the 20 SCLK lines reads 384, 385, 386 in that order, and each of the 4 MCLK lines
  // reads 395, 396, 391, 389; comparing the whole string checks both count and order.
  for (int i = 0; i < 20; ++i) engine += "384 385 386 ";
  std::string memory;
  for (int i = 0; i < 4; ++i) memory += "395 396 391 389 ";
  EXPECT_EQ(reads, engine + memory);
}

// A control on a fresh board with the power library's registry in a
// temporary current directory.
class OnLibrary : public ::testing::Test {
 protected:
  // Call once per test or loop iteration before control_ is used; each call rewrites ktreg.dat
  // with the given back-end setting (1 by default) and replaces the board.
  void Start(Adapter adapter, uint32_t dummyBackEnd = 1) {
    dir_.Write("ktreg.dat", "KT_KhmUseDummyBackEnd = " + std::to_string(dummyBackEnd) + "\n");
    // The registry is the process's: loaded by its first user, perhaps an
    // earlier test of the same process.
    CRegistryStore::Instance().SetValue("KT_KhmUseDummyBackEnd", dummyBackEnd);
    // emplace destroys any earlier board before building this one, so control_ must be taken
    // afresh below.
    board_.emplace(std::vector<Adapter>{std::move(adapter)});
    // Selects this adapter for the Tool calls that follow.
    ToolSelectAdapter(board_->Handle(0));
    // The traces go to the tool log (kept for the process, as the
    // enumerator keeps its environments).
    static devlib::CEnvironment* const environment = new devlib::CEnvironmentDOS;
    devlib::SetEnvironment(environment);
    control_ = board_->Control(0);
    ASSERT_NE(control_, nullptr);
    // Drains the write log so tests see only writes made after Start.
    board_->Writes(0);
  }
  // The library stops and the registry is saved while the temporary
  // directory is current, not at exit wherever the process then is.
  void TearDown() override {
    board_.reset();
    KECI_SaveRegistryAtExit();
  }
  // The writes to the mode register since the last call.
  Writes ModeWrites() { return board_->Writes(0, {kModeRegister}); }

  // Declaration order matters: dir_ exists before current_ switches into it, and on destruction
  // the old current directory returns before the temporary directory is removed.
  testing_support::TempDir dir_;
  testing_support::ScopedCurrentDir current_{dir_.path()};
  std::optional<KinetraBoard> board_;
  // Owned by the board, not the fixture; valid only while board_ holds the board it came from.
  devlib::CKinetraControl* control_ = nullptr;
};

// Each case starts a fresh board, so no mode carries over; 65536 + 2 is 0x10002, whose low 16 bits
// select entry 2.
TEST_F(OnLibrary, ModesSelectTheLibrarysEntries) {
  struct Case {
    const char* name;
    int32_t mode;
    int status;
    Writes modeWrites;
  };
  // The library's entries: boot (0), 2D (1), 3D (2).
  const Case cases[] = {
      {"3D: the first entry flagged 3D performance", -1, devlib::StatusOk, {{kModeRegister, 2}}},
      {"2D: the entry of the table's 2D state", -65536, devlib::StatusOk, {{kModeRegister, 1}}},
      {"a numbered entry", 1, devlib::StatusOk, {{kModeRegister, 1}}},
      {"only the low 16 bits count", 65536 + 2, devlib::StatusOk, {{kModeRegister, 2}}},
      {"no such entry", 3, devlib::StatusFail, {}},
  };
  for (const Case& c : cases) {
    Start(Zembra());
    EXPECT_EQ(ToolSetKTMode(board_->Handle(0), c.mode), c.status) << c.name;
    EXPECT_EQ(ModeWrites(), c.modeWrites) << c.name;
    // -7 shows the call wrote the mode; after no mode write the library reports entry 0, the boot
    // entry.
    int32_t mode = -7;
    EXPECT_EQ(ToolGetKTMode(board_->Handle(0), &mode), devlib::StatusOk) << c.name;
    EXPECT_EQ(mode, c.modeWrites.empty() ? 0 : static_cast<int32_t>(c.modeWrites.back().second)) << c.name;
  }
}

// Erasing the 2D state makes the 2D mode fail, while 3D still works and writes 1 because the erase
// moves the 3D state down to entry 1.
TEST_F(OnLibrary, WithoutA2DStateThe2DModeSetsNothing) {
  tools::qupa::KinetraTable table = ThreeStates();
  table.states.erase(table.states.begin() + 1);
  Adapter no2D = Zembra();
  no2D.bios.table = table;
  Start(no2D);
  EXPECT_EQ(control_->SetKTMode(-65536), devlib::StatusFail);
  EXPECT_EQ(control_->SetKTMode(-1), devlib::StatusOk);
  EXPECT_EQ(ModeWrites(), (Writes{{kModeRegister, 1}}));
}

// The DPM steps of a switch as the trace shows them, without time stamps.
std::vector<std::string> DpmSteps(const std::string& trace) {
  // Markers in match order; "Disable DPM" comes first, so a line that holds it and a library call
  // name is recorded from the earlier marker, as the boot case expects.
  static const char* const kSteps[] = {"Disable DPM", "KHM_DisableDynamicStateManagement",
                                       "KHM_EnableDynamicStateManagement", "KHM_SetPowerState"};
  std::vector<std::string> steps;
  std::istringstream in(trace);
  for (std::string line; std::getline(in, line);) {
    for (const char* step : kSteps) {
      if (const size_t at = line.find(step); at != std::string::npos) {
        // Cutting at the marker drops the time stamp before it; break keeps one step per line.
        steps.push_back(line.substr(at));
        break;
      }
    }
  }
  return steps;
}

TEST_F(OnLibrary, DpmRestartsWithTheFirstEntryAndABootTargetEndsWithItOff) {
  struct Case {
    const char* name;
    const char* changes;
    int32_t mode;
    std::vector<std::string> steps;
  };
  // With DPM on (0x618 = 1) the switch starts by disabling it, with it off by enabling it; a boot
  // target (mode 0) also disables it after the switch.
  const Case cases[] = {
      {"DPM off: enabled, never disabled", "{}", -1,
       {"KHM_EnableDynamicStateManagement : 1", "KHM_SetPowerState : from = 0, to = 2",
        "KHM_SetPowerState : result = 1"}},
      {"DPM on: disabled, then enabled", R"({"registers": {"0x618": "0x1"}})", -1,
       {"KHM_DisableDynamicStateManagement : ", "KHM_DisableDynamicStateManagement : 1",
        "KHM_SetPowerState : from = 0, to = 2", "KHM_SetPowerState : result = 1"}},
      {"the boot state: DPM off at the end", "{}", 0,
       {"KHM_EnableDynamicStateManagement : 1", "KHM_SetPowerState : from = 0, to = 0",
        "KHM_SetPowerState : result = 1", "Disable DPM : KHM_DisableDynamicStateManagement ",
        "Disable DPM : KHM_DisableDynamicStateManagement = 1"}},
  };
  for (const Case& c : cases) {
    Start(Zembra(c.changes));
    // Level 3 only around the switch, so the trace holds this switch alone.
    ToolSetLogLevel(3);
    EXPECT_EQ(control_->SetKTMode(c.mode), devlib::StatusOk) << c.name;
    ToolSetLogLevel(0);
    // TOOL.LOG may not exist when nothing was logged; it is removed afterwards so the next case's
    // trace starts empty.
    const std::string trace = dir_.Exists("TOOL.LOG") ? dir_.Read("TOOL.LOG") : "";
    std::filesystem::remove(dir_ / "TOOL.LOG");
    EXPECT_EQ(DpmSteps(trace), c.steps) << c.name << "\n" << trace;
  }
}

TEST_F(OnLibrary, DescribingAModeLogsTheTableDumpAndAnswersTheStateText) {
  Start(Zembra());
  std::string expected;
  // The table's own DescribeState gives the expected text; the tool call must answer the same and,
  // at level 3, log the table dump.
  ASSERT_EQ(control_->GetKinetraTable()->DescribeState(expected, -1, 1), devlib::StatusOk);
  ToolSetLogLevel(3);
  char text[1024] = {};
  EXPECT_EQ(ToolDescribeKTMode(board_->Handle(0), text, -1, 1), devlib::StatusOk);
  ToolSetLogLevel(0);
  EXPECT_EQ(text, expected);
  EXPECT_NE(dir_.Read("TOOL.LOG").find("               == Kinetra Table =="), std::string::npos);
}

TEST_F(OnLibrary, QuessaLoadsTheRlcImageBeforeALibraryCallThatFindsTheRlcStopped) {
  // On Quessa 0x700 takes the place of 0x7C0 in the list; preset to 0x33, it reads 0 after the
  // load.
  const std::vector<uint32_t> rlc = {0x3F00, 0x3F2C, 0x3F30, 0xC124, 0x700};
  Adapter quessa = Zembra(R"({"registers": {"0x700": "0x33"}})");
  quessa.family = "quessa";
  quessa.device = 0x9440;
  Start(quessa);
  ASSERT_NE(dynamic_cast<devlib::CQuessaKinetraControl*>(control_), nullptr);
  EXPECT_EQ(board_->RlcRam(0), std::vector<uint32_t>(1024, 0));  // nothing loaded when built
  int32_t mode = 0;
  // The first library call finds the RLC stopped and loads the Quessa image first, in 2n + 7
  // writes like Load's.
  EXPECT_EQ(ToolGetKTMode(board_->Handle(0), &mode), devlib::StatusOk);
  const std::vector<uint32_t> image(devlib::kQuessaRlcMicrocode.begin(), devlib::kQuessaRlcMicrocode.end());
  EXPECT_EQ(board_->RlcRam(0), image);
  EXPECT_EQ(board_->Reg(0, 0x700), 0u);
  EXPECT_EQ(board_->Writes(0, rlc).size(), 2 * image.size() + 7);

  // The RLC now runs, so a second call loads nothing.
  EXPECT_EQ(ToolGetKTMode(board_->Handle(0), &mode), devlib::StatusOk);
  EXPECT_EQ(board_->Writes(0, rlc), Writes{});

  // Stopping the RLC and draining the log makes the next library call, a mode set this time, load
  // again.
  board_->Device(0).WriteReg32(0x3F00, 0);
  board_->Writes(0);
  EXPECT_EQ(ToolSetKTMode(board_->Handle(0), 1), devlib::StatusOk);
  EXPECT_EQ(board_->Writes(0, rlc).size(), 2 * image.size() + 7);
}

// The clone switches to 3D (entry 2) and is destroyed; the original then reads 2 and can still
// switch, and the log shows one library start for both.
TEST_F(OnLibrary, ClonesShareOneLibraryStart) {
  Start(Zembra());
  ToolSetLogLevel(3);
  std::unique_ptr<devlib::CKinetraControl> clone(control_->Clone());
  EXPECT_EQ(clone->SetKTMode(-1), devlib::StatusOk);
  clone.reset();
  int32_t mode = -7;
  EXPECT_EQ(control_->GetKTMode(&mode), devlib::StatusOk);
  EXPECT_EQ(control_->SetKTMode(1), devlib::StatusOk);
  ToolSetLogLevel(0);
  EXPECT_EQ(mode, 2);
  const std::string log = dir_.Read("TOOL.LOG");
  size_t starts = 0;
  // Counts every occurrence, resuming one character past each match.
  for (size_t at = 0; (at = log.find("::InitializeHardwareManager() - KT_Initialize() = ", at)) != std::string::npos;
       ++at) {
    ++starts;
  }
  EXPECT_EQ(starts, 1u);
}

TEST_F(OnLibrary, ALibraryThatDoesNotStartAnswers1ToEveryCall) {
  // The TN20 has no back end of its own yet.
  Adapter tn20 = Zembra();
  tn20.device = 0x9610;
  // Back-end setting 0, so the library does not start: every call fails and leaves the caller's
  // mode and text and the mode register as they were.
  Start(tn20, 0);
  int32_t mode = -7;
  char text[64] = "untouched";
  EXPECT_EQ(ToolGetKTMode(board_->Handle(0), &mode), devlib::StatusFail);
  EXPECT_EQ(ToolSetKTMode(board_->Handle(0), 0), devlib::StatusFail);
  EXPECT_EQ(ToolDescribeKTMode(board_->Handle(0), text, 0, 0), devlib::StatusFail);
  EXPECT_STREQ(text, "untouched");
  EXPECT_EQ(mode, -7);
  EXPECT_EQ(ModeWrites(), Writes{});
}

TEST_F(OnLibrary, ALaneChangeFailingAfterTheSwitchFailsTheModeWithTheSwitchDone) {
  // The 3D state asks for 17 lanes, which the back end refuses.
  tools::qupa::KinetraTable table = ThreeStates();
  table.nonClocks[2].settings = 16 << 3;
  Adapter adapter = Zembra();
  adapter.bios.table = table;
  Start(adapter);
  // The switch itself is done, entry 2 written and read back, yet the call reports failure.
  EXPECT_EQ(ToolSetKTMode(board_->Handle(0), -1), devlib::StatusFail);
  EXPECT_EQ(ModeWrites(), (Writes{{kModeRegister, 2}}));
  int32_t mode = -7;
  EXPECT_EQ(ToolGetKTMode(board_->Handle(0), &mode), devlib::StatusOk);
  EXPECT_EQ(mode, 2);
}

TEST_F(OnLibrary, TheIntegratedChipsTableSwitchesAndDescribesItsStates) {
  Start(Tn20());
  // The TN20 gets its own table type; modes -1 and -65536 write entries 2 and 1, and its
  // description holds the TN20 clock line.
  ASSERT_NE(dynamic_cast<devlib::CKinetraTableTN20*>(control_->GetKinetraTable()), nullptr);
  EXPECT_EQ(ToolSetKTMode(board_->Handle(0), -1), devlib::StatusOk);
  EXPECT_EQ(ToolSetKTMode(board_->Handle(0), -65536), devlib::StatusOk);
  EXPECT_EQ(ModeWrites(), (Writes{{kModeRegister, 2}, {kModeRegister, 1}}));
  std::string expected;
  ASSERT_EQ(control_->GetKinetraTable()->DescribeState(expected, -1, 1), devlib::StatusOk);
  char text[1024] = {};
  EXPECT_EQ(ToolDescribeKTMode(board_->Handle(0), text, -1, 1), devlib::StatusOk);
  EXPECT_EQ(text, expected);
  EXPECT_NE(expected.find("LOW ENG = 750, HIGH ENG = 0 Mhz, MEM = 900 Mhz"), std::string::npos) << expected;
}

}  // namespace
