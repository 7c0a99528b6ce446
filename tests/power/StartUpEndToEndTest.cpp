// The library end to end, as an outside C program uses it: the probe
// (tests/power/probe) and the example program start the library on the
// first adapter of a machine file, with "ktreg.dat" and "TOOL.LOG" in the
// program's directory.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "devlib/devices/FamilyMachines.h"
#include "support/AdapterMachines.h"
#include "support/RunVelmoran.h"
#include "support/SimMachines.h"
#include "support/TempDir.h"
#include "tools/BiosImageBuilder.h"
#include "tools/QupaDataTables.h"

using devlib_test::FamilyAdapterText;
using testing_support::AsText;
using testing_support::ListOf;
using testing_support::PlatformText;
using testing_support::RunProgram;
using testing_support::RunResult;
using testing_support::TempDir;

namespace {

// Two states of one clock index each: battery at 300/400 MHz, performance at
// 600/800 MHz.
tools::qupa::KinetraTable TwoStates() {
  tools::qupa::KinetraTable table;
  // The expected outputs show state 0 reading the first clock info and classification and state 1
  // reading the second.
  table.states = {{0, 0}, {1, 1}};
  // Clocks are in units of 10 kHz: 30000 is the 300 MHz of the comment above.
  table.clockInfos = {{.engineClock = 30000, .memoryClock = 40000}, {.engineClock = 60000, .memoryClock = 80000}};
  // These classifications come back as "label 1" and "label 5" in the probe and example outputs.
  table.nonClocks = {{.classification = 1}, {.classification = 5}};
  return table;
}

// A video BIOS with the firmware information and the power-state table, and
// no command tables.
std::vector<uint8_t> StatesBios(uint16_t device) {
  // Board passes the same device id here and to the adapter entry, so the image and the adapter
  // describe the same chip.
  return tools::BiosImageBuilder()
      .DeviceId(device)
      .BiosSize(0x8000)
      .DataTable(4, tools::qupa::FirmwareInfoBody(tools::qupa::FirmwareInfo{}))
      .DataTable(15, tools::qupa::KinetraTableBody(TwoStates()))
      .Build();
}

// Lays out a one-adapter machine in a temporary directory and runs a built program there, so the
// test can read back the ktreg.dat and TOOL.LOG the run leaves beside it.
class PowerEndToEnd : public ::testing::Test {
 protected:
  // Each call rewrites bios.rom and machine.json; an empty registry writes no ktreg.dat, so the
  // run starts without one or with whatever a test put there itself.
  void Board(uint16_t device, const std::string& registry) {
    dir_.Write("bios.rom", AsText(StatesBios(device)));
    // The rom_part entry points the adapter at the bios.rom written just above as a plain image.
    dir_.Write("machine.json",
               PlatformText("{}", ListOf({FamilyAdapterText("talmo", device, 0,
                                                            R"({"rom_part": {"kind": "plain", "image": "bios.rom"}})")})));
    // A test that loops over Board reuses one directory, so a ktreg.dat written by an earlier pass
    // stays unless the test removes it.
    if (!registry.empty()) dir_.Write("ktreg.dat", registry);
  }
  // Runs without explicit arguments still get "3"; the example test passes an empty list to give
  // none.
  RunResult Run(const std::string& program, const std::vector<std::string>& args = {"3"}) {
    // The temporary directory is the run's directory, where these tests look for ktreg.dat and
    // TOOL.LOG afterwards.
    return RunProgram(program, args, dir_.path(), dir_ / "machine.json");
  }
  std::vector<std::string> OutputLines(const RunResult& r) { return Lines(r.output); }
  // getline drops the final newline without producing an empty last entry, so expected lists end
  // at their last real line.
  static std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }
  // Rereads TOOL.LOG on every call and matches substrings, so a line can be checked by its start
  // alone, as with "KHM_GetExtensionSize = ".
  bool LogHas(const std::string& text) { return dir_.Read("TOOL.LOG").find(text) != std::string::npos; }
  TempDir dir_;
};

TEST_F(PowerEndToEnd, TheDummyBackEndServesEveryEntryPointWithoutTouchingTheChip) {
  // The registry key routes this board to the dummy back end.
  Board(0x9420, "KT_KhmUseDummyBackEnd = 1\n");
  const RunResult r = Run(POWER_PROBE);
  ASSERT_EQ(r.exit_code, 0) << r.errors;
  // The +4 is the table header the library reports on top of the body the builder produced.
  const std::string tableBytes = std::to_string(tools::qupa::KinetraTableBody(TwoStates()).size() + 4);
  // One line per call and its result, in call order; 1 is KT_Result_OK, so "KHM_SetPCIeLaneWidth
  // 17 = 2" is a refused width and the following read still gives 8.
  const std::vector<std::string> expected = {
      "KT_Initialize = 1: active 1 manager set disabledForLegacy 0",
      "KHM_GetPowerStateSize = 40",
      "KHM_GetNumberOfKinetraTableEntries = 2",
      // One clock index fills all three levels.
      "KHM_GetKinetraTableEntry 0 = 1: label 1",
      "entry level 0 = 1: engine 30000 memory 40000 vddc 0",
      "entry level 1 = 1: engine 30000 memory 40000 vddc 0",
      "entry level 2 = 1: engine 30000 memory 40000 vddc 0",
      "KHM_GetKinetraTableEntry 1 = 1: label 5",
      "entry level 0 = 1: engine 60000 memory 80000 vddc 0",
      "entry level 1 = 1: engine 60000 memory 80000 vddc 0",
      "entry level 2 = 1: engine 60000 memory 80000 vddc 0",
      "KHM_CheckStatesEqual = 1: 1",
      "KHM_SetPerformanceLevel 1 = 1",
      "set level 1 = 1: engine 50000 memory 60000 vddc 1100",
      // Level 1 higher, levels 2 and 0 equal: higher.
      "KHM_ComparePowerStates = 2",
      "KHM_SetClocks = 1",
      "clocks level 0 = 1: engine 30000 memory 40000 vddc 0",
      "clocks level 1 = 1: engine 30000 memory 40000 vddc 0",
      "clocks level 2 = 1: engine 33333 memory 44444 vddc 0",
      // Level 2 is compared first: lower, whatever level 1 says.
      "KHM_ComparePowerStates = 3",
      "KHM_GetClockInfo = 1: memory 40000-44444 engine 30000-33333",
      "KHM_IsBlankingNeeded = 0",
      "KHM_IsSafeForAsicBlock = 1",
      "KHM_SetPowerState = 1",
      "KHM_SetPowerStateDeferrable = 1",
      "KHM_ResetAsic = 1",
      "KHM_EnableDynamicStateManagement = 1",
      "KHM_DisableDynamicStateManagement = 1",
      "KHM_GetCurrentPerformanceSettings = 1: engine 30000 memory 40000 designation 0 index 0",
      "KHM_SetPCIeLaneWidth 8 = 1",
      "KHM_GetPCIeLaneWidth = 8",
      "KHM_SetPCIeLaneWidth 17 = 2",
      "KHM_GetPCIeLaneWidth = 8",
      "KHM_GetBusParameters = 1: 2500 16 16",
      "KHM_GetTemperature = 1: 88000",
      "KHM_StartThermalController = 1",
      "KHM_SetTemperatureRange = 1",
      "KHM_StopThermalController = 1",
      "KHM_RegisterThermalInterrupt = 1",
      "KHM_UnregisterThermalInterrupt = 1",
      "KHM_GetFanSpeedInfo = 2",
      "KHM_GetFanSpeedPercent = 2",
      "KHM_GetFanSpeedRPM = 2",
      "KHM_SetFanSpeedPercent = 2",
      "KHM_SetFanSpeedRPM = 2",
      "KHM_ResetFanSpeedToDefault = 1",
      "KHM_GetPlatformDescriptor: levels 3",
      "KHM_Test_GetKinetraTable = 1: " + tableBytes + " bytes",
      "KHM_SetupAsic = 1",
      "KHM_PowerDownAsic = 1",
      "KHM_RestrictPerformanceLevels = 1",
      "KHM_DisplayConfigurationChanged = 1",
      "KHM_SetAsicBlockGating = 1",
      "KHM_GetBiosEventInfo = 1",
      // The dummy has no BIOS-event flag hooks.
      "KHM_WriteBiosEventFlag = 2",
      "KHM_ReadBiosEventCode = 0",
      "KHM_EnableDPMEventSource = 1",
      "KHM_DisableDPMEventSource = 1",
      "KHM_RegisterExternalThrottleInterrupt = 1",
      "KHM_UnregisterExternalThrottleInterrupt = 1",
      "KHM_RegisterCTFInterrupt = 1",
      "KHM_UnregisterCTFInterrupt = 1",
      "KHM_IsHardwareReportedCTFActive = 0",
      "KHM_IsHardwareReportedDCModeActive = 0",
      "KHM_GetCurrentActivityPercent = 3",
      // No SMC: answered without a call.
      "KHM_NotifyHWOfPowerSource = 1",
      "KHM_GetNumberOfCustomThermalPolicyEntry = 1: 0",
      "KHM_GetCustomThermalPolicyEntry = 2",
      "KT_UnInitialize = 1",
  };
  // Whole-vector equality: an added, dropped or reordered line fails the test.
  EXPECT_EQ(OutputLines(r), expected);
  // These go to TOOL.LOG rather than stdout: start-up steps plus the assertion text behind the
  // three refused calls, the 17-lane width and the two absent BIOS-event hooks.
  for (const char* line : {"KT_Initialize_internal...", "KHM_GetExtensionSize = ", "KHM_Initialize, hwrev = 0",
                           "KHM_Initialize = 1", "KT_Initialize_Internal - Success",
                           "Assertion '((lanes >= 1) && (lanes <= 16))' has failed: Invalid number of PCIe Lanes!",
                           "Assertion '(NULL != pHwMgr->writeBiosEventFlag)' has failed: Missing Function Pointer!",
                           "Assertion '(NULL != pHwMgr->readBiosEventCode)' has failed: Missing Function Pointer!"}) {
    EXPECT_TRUE(LogHas(line)) << line;
  }
  // The log is searched for the register-write call by name as a sign that no entry point reached
  // a register.
  EXPECT_FALSE(LogHas("KECI_WriteRegister")) << "the dummy programs no register";
  // The key line the test wrote survives the run's registry write-back unchanged.
  EXPECT_NE(dir_.Read("ktreg.dat").find("KT_KhmUseDummyBackEnd = 1\n"), std::string::npos);
}

TEST_F(PowerEndToEnd, AnUnsupportedChipStartsInactiveUnlessTheLegacyKeyKeepsTheLibraryOff) {
  // Per registry: the whole expected probe output, and one line ktreg.dat must hold after the run.
  struct Case {
    const char* registry;
    std::vector<std::string> output;
    const char* keyLine;
  };
  // Without the key the start reports 1 with no manager and the key is stored as 0; with the key
  // at 1 the start reports 0 and the probe prints no uninitialise line.
  const Case cases[] = {
      {"",
       {"KT_Initialize = 1: active 0 manager null disabledForLegacy 0", "KHM_GetNumberOfKinetraTableEntries = 0",
        "KT_UnInitialize = 1"},
       "KT_DisableKTLibForLegacy = 0\n"},
      {"KT_DisableKTLibForLegacy = 1\n",
       {"KT_Initialize = 0: active 0 manager null disabledForLegacy 1", "KHM_GetNumberOfKinetraTableEntries = 0"},
       "KT_DisableKTLibForLegacy = 1\n"},
  };
  for (const Case& c : cases) {
    // The first case runs on a fresh directory, so it starts with no ktreg.dat at all.
    Board(0x9610, c.registry);
    const RunResult r = Run(POWER_PROBE);
    ASSERT_EQ(r.exit_code, 0) << r.errors;
    EXPECT_EQ(OutputLines(r), c.output) << c.registry;
    // In the first case the file did not exist before the run, so finding the key line shows the
    // library wrote its default.
    EXPECT_NE(dir_.Read("ktreg.dat").find(c.keyLine), std::string::npos) << dir_.Read("ktreg.dat");
    // Both outputs show a null manager, and the log keeps the assertion recorded when the library
    // is handed it.
    EXPECT_TRUE(LogHas("Assertion '(NULL != pHwMgr)' has failed: Invalid Input!"));
  }
}

// "ktreg.dat" as something the store must not read: the probe starts with
// the defaults (the legacy key in the large file is not read) and the name
// keeps what it was.
TEST_F(PowerEndToEnd, ARegistryNameThatIsNoSmallFileLeavesTheDefaultsAndIsLeftAlone) {
  // Four ktreg.dat shapes the store must not read: a FIFO, a link to a device, a directory and a
  // regular file far larger than a settings file.
  enum Kind { kFifo, kDeviceLink, kFolder, kLargeFile };
  for (Kind kind : {kFifo, kDeviceLink, kFolder, kLargeFile}) {
    // Failures print the enum's number, naming the kind that failed.
    SCOPED_TRACE(kind);
    Board(0x9610, "");
    const std::filesystem::path registry = dir_ / "ktreg.dat";
    // remove_all also clears the directory a previous pass left, which Board's overwrites could
    // not replace.
    std::filesystem::remove_all(registry);
    switch (kind) {
      case kFifo:
        // Opening a FIFO for reading blocks until a writer appears.
        ASSERT_EQ(mkfifo(registry.c_str(), 0600), 0);
        break;
      case kDeviceLink:
        // The link's target yields data without end if followed.
        std::filesystem::create_symlink("/dev/urandom", registry);
        break;
      case kFolder:
        std::filesystem::create_directory(registry);
        break;
      case kLargeFile:
        dir_.Write("ktreg.dat", "KT_DisableKTLibForLegacy = 1\n");
        // 100 << 20 is 104857600 bytes; the legacy key at the start of the file must not be read,
        // so the output still shows disabledForLegacy 0.
        std::filesystem::resize_file(registry, 100u << 20);
        break;
    }
    const RunResult r = Run(POWER_PROBE);
    ASSERT_EQ(r.exit_code, 0) << r.errors;
    EXPECT_EQ(OutputLines(r), (std::vector<std::string>{"KT_Initialize = 1: active 0 manager null disabledForLegacy 0",
                                                         "KHM_GetNumberOfKinetraTableEntries = 0",
                                                         "KT_UnInitialize = 1"}));
    // Matched from the colon on, so the text before it may differ for each kind.
    EXPECT_TRUE(LogHas(": the defaults stand and the file is left as it is"));
    // symlink_status does not follow the link, so the device-link case inspects the link itself.
    const std::filesystem::file_status status = std::filesystem::symlink_status(registry);
    switch (kind) {
      case kFifo:
        EXPECT_EQ(status.type(), std::filesystem::file_type::fifo);
        break;
      case kDeviceLink:
        // The link still names its target, so it was not replaced by a regular file of defaults.
        EXPECT_EQ(std::filesystem::read_symlink(registry), "/dev/urandom");
        break;
      case kFolder:
        EXPECT_EQ(status.type(), std::filesystem::file_type::directory);
        break;
      case kLargeFile:
        // The size is unchanged: the file was neither truncated nor rewritten.
        EXPECT_EQ(std::filesystem::file_size(registry), 100u << 20);
        break;
    }
  }
}

TEST_F(PowerEndToEnd, TheExampleListsTheTablesStatesAndWritesTheMachineBack) {
  Board(0x9420, "KT_KhmUseDummyBackEnd = 1\n");
  // Back-dating the machine file a day means a write-back during the run moves its time forward
  // even where file times are coarse.
  const auto old = std::filesystem::file_time_type::clock::now() - std::chrono::hours(24);
  std::filesystem::last_write_time(dir_ / "machine.json", old);
  // An empty argument list replaces Run's default "3".
  const RunResult r = Run(POWER_EXAMPLE, {});
  ASSERT_EQ(r.exit_code, 0) << r.errors;
  // One line per state listing all three levels; each state has one clock index, so every level
  // repeats that index's clocks.
  EXPECT_EQ(r.output,
            "state 0: label 1, level 0 engine 30000 memory 40000, level 1 engine 30000 memory 40000, "
            "level 2 engine 30000 memory 40000\n"
            "state 1: label 5, level 0 engine 60000 memory 80000, level 1 engine 60000 memory 80000, "
            "level 2 engine 60000 memory 80000\n");
  EXPECT_GT(std::filesystem::last_write_time(dir_ / "machine.json"), old) << "the machine file is written back";
  EXPECT_TRUE(dir_.Exists("TOOL.LOG"));
}

TEST_F(PowerEndToEnd, TheTx1xBackEndStoresItsTuningDefaultsAndKeepsGivenValues) {
  // No response times in the table: both delays default to 1000 us.
  Board(0x94C0, "KT_TX10ThermalProtectUnit = 20\nKT_TX10VcoStepPercent = 0\n");
  const RunResult r = Run(POWER_PROBE);
  ASSERT_EQ(r.exit_code, 0) << r.errors;
  const std::string registry = dir_.Read("ktreg.dat");
  // Each line is either a default the back end stored for an absent key or one of the two keys
  // given before the run; VcoStepPercent keeps its given 0 rather than taking a default.
  for (const char* line :
       {"KT_TX10VotingRightsClients = 49155\n", "KT_TX10ActivityHysteresis = 5\n", "KT_TX10GfxIdleThreshold = 512\n",
        "KT_TX10VoltageResponseDelay = 1000\n", "KT_TX10BackbiasResponseDelay = 1000\n",
        "KT_TX10VoltageResponseUnit = 3\n", "KT_TX10SPLLStepTime = 4096\n", "KT_TX10MPLLResetTime = 150\n",
        "KT_TX10EndingVcoStepPercent = 5\n", "KT_ASPML0sInactivity = 3\n", "KT_ASPML1Inactivity = 4\n",
        "KT_TX10ThermalProtectUnit = 20\n", "KT_TX10VcoStepPercent = 0\n"}) {
    // The whole registry is printed with a failure so the neighbouring values can be compared.
    EXPECT_NE(registry.find(line), std::string::npos) << line << registry;
  }
}

}  // namespace
