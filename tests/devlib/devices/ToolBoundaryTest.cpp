// Every function of the flat interface that takes a handle, on handles it
// must refuse: no machine installed, no device list, a null handle, device
// numbers outside the list, and a device without the function's control.
// Each answers its failure value, throws nothing and puts nothing on the
// adapters' I2C lines.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "ToolBoard.h"
#include "devlib/core/CEnvironment.h"
#include "devlib/devices/Tool.h"

using devlib_test::BoardAdapter;
using devlib_test::ToolBoard;

namespace {

// The value of kOnDorvo doubles as the slot the Dorvo adapter takes in ThreeFamilies. kPresent is
// also ExpectAllFail's default, meaning "no filter".
enum Missing {
  kPresent = -1,  // every family of the board has the control
  kOnDorvo = 0,   // slot of the board whose device lacks it
};

// One function of the flat interface under test. A failed expectation reports it by name, and its
// missing value decides whether the missing-control test calls it.
struct Row {
  const char* name;
  // kOnDorvo marks a function the Dorvo device at slot 0 lacks. Only those rows run when
  // ExpectAllFail is given kOnDorvo.
  Missing missing;
  std::function<bool(DeviceData*)> fails;  // called the function; true when it answered its failure value
};

// Buffers the functions may be handed; they stay untouched on failure.
struct Buffers {
  // Five elements give room for calls that take several out pointers. Most rows pass the same
  // array more than once, or b.i and b.i + 1, so no call writes past the end.
  int32_t i[5] = {};
  uint32_t u[5] = {};
  unsigned un[5] = {};
  int in[5] = {};
  uint8_t bytes[16] = {0xA0, 0};
  char text[kToolTextSize] = "";
  ToolXPLLPostDivider divider = {};
};
// This is a single shared instance because the row lambdas capture nothing and can reach buffers
// only through a global.
Buffers b;

// This wraps functions that return nothing. For them, returning at all counts as failing. What
// they must not do is throw, which ExpectAllFail checks, or touch a line, which ExpectQuietLines
// checks.
bool Void(const std::function<void()>& call) {
  call();
  return true;
}

// The table is a function-local static, built on the first call and shared by every later call and
// test.
const std::vector<Row>& Rows() {
  static const std::vector<Row> rows = {
      {"ToolSelectAdapter", kPresent, [](DeviceData* h) { return Void([h] { ToolSelectAdapter(h); }); }},
      {"ToolDelay", kPresent, [](DeviceData* h) { return Void([h] { ToolDelay(h, 10); }); }},
      {"ToolReadReg32", kPresent, [](DeviceData* h) { return ToolReadReg32(h, 0) == 0; }},
      {"ToolWriteReg32", kPresent, [](DeviceData* h) { return Void([h] { ToolWriteReg32(h, 0x1000, 1); }); }},
      {"ToolReadPLLReg32", kPresent, [](DeviceData* h) { return ToolReadPLLReg32(h, 1) == 0; }},
      {"ToolWritePLLReg32", kPresent, [](DeviceData* h) { return Void([h] { ToolWritePLLReg32(h, 1, 1); }); }},
      {"ToolReadMCReg32", kPresent, [](DeviceData* h) { return ToolReadMCReg32(h, 1) == 0; }},
      {"ToolWriteMCReg32", kPresent, [](DeviceData* h) { return Void([h] { ToolWriteMCReg32(h, 1, 1); }); }},
      {"ToolGetRomImageAddress", kPresent, [](DeviceData* h) { return ToolGetRomImageAddress(h) == 0; }},
      {"ToolGetDeviceID", kPresent, [](DeviceData* h) { return ToolGetDeviceID(h) == 0; }},
      {"ToolGetAsicSerialNumber", kPresent, [](DeviceData* h) { return ToolGetAsicSerialNumber(h) == 0; }},
      {"ToolGetSpareWord", kPresent, [](DeviceData* h) { return ToolGetSpareWord(h) == 0; }},
      {"ToolGetPCIDeviceManager", kPresent, [](DeviceData* h) {
         // The out pointer starts non-null, so a refused call that leaves it alone is caught. With
         // a non-null handle the function must both return 1 and clear manager. With a null handle
         // it only has to return 1, and manager may stay &b.
         void* manager = &b;
         return ToolGetPCIDeviceManager(h, &manager) == 1 && (h == nullptr || manager == nullptr);
       }},
      {"ToolVIPRegWrite", kOnDorvo, [](DeviceData* h) { return ToolVIPRegWrite(h, 1, 2, 3) == 1; }},
      {"ToolVIPRegRead", kOnDorvo, [](DeviceData* h) { return ToolVIPRegRead(h, 1, 2, b.u) == 1; }},
      {"ToolVIPInit", kOnDorvo, [](DeviceData* h) { return ToolVIPInit(h) == 1; }},
      {"ToolGetDisplayInfo", kOnDorvo, [](DeviceData* h) { return ToolGetDisplayInfo(h, 0, b.i) == 1; }},
      {"ToolPCIESetInfo", kPresent, [](DeviceData* h) { return ToolPCIESetInfo(h, 0, 1) == 1; }},
      {"ToolPCIEGetInfo", kPresent, [](DeviceData* h) { return ToolPCIEGetInfo(h, 0, b.i) == 1; }},
      {"ToolRomOpen", kOnDorvo, [](DeviceData* h) { return ToolRomOpen(h, 1, 0) == 1; }},
      {"ToolRomGetInfoString", kOnDorvo, [](DeviceData* h) { return ToolRomGetInfoString(h, 0, b.text) == 1; }},
      {"ToolRomGetInfo", kOnDorvo, [](DeviceData* h) { return ToolRomGetInfo(h, 0, b.i) == 1; }},
      {"ToolRomRead", kOnDorvo, [](DeviceData* h) { return ToolRomRead(h, 0, b.u, b.bytes) == 1; }},
      {"ToolRomErase", kOnDorvo, [](DeviceData* h) { return ToolRomErase(h, 0, b.u) == 1; }},
      {"ToolRomWrite", kOnDorvo, [](DeviceData* h) { return ToolRomWrite(h, 0, b.u, b.bytes) == 1; }},
      {"ToolRomReservedOperation", kOnDorvo, [](DeviceData* h) { return ToolRomReservedOperation(h, 0, 0) == 1; }},
      {"ToolMcSetVref", kOnDorvo, [](DeviceData* h) { return ToolMcSetVref(h, 0, b.in, b.in, b.in, b.in) == 1; }},
      {"ToolMcPrintACTiming", kOnDorvo, [](DeviceData* h) { return ToolMcPrintACTiming(h) == 1; }},
      {"ToolMcPrintSettings", kOnDorvo, [](DeviceData* h) { return ToolMcPrintSettings(h) == 1; }},
      {"ToolMcPrintHelp", kOnDorvo, [](DeviceData* h) { return ToolMcPrintHelp(h) == 1; }},
      {"ToolMcResetAsicDLL", kOnDorvo, [](DeviceData* h) { return ToolMcResetAsicDLL(h) == 1; }},
      {"ToolMcSyncMCClock", kOnDorvo, [](DeviceData* h) { return ToolMcSyncMCClock(h) == 1; }},
      {"ToolMcSetConfig", kOnDorvo, [](DeviceData* h) { return ToolMcSetConfig(h, 0, 0) == 1; }},
      {"ToolMcGetConfig", kOnDorvo, [](DeviceData* h) { return ToolMcGetConfig(h, 0, b.in) == 1; }},
      {"ToolMcGetGroupOffset", kOnDorvo, [](DeviceData* h) { return ToolMcGetGroupOffset(h, "x", b.un) == 1; }},
      {"ToolMcGetGroupName", kOnDorvo, [](DeviceData* h) { return ToolMcGetGroupName(h, 0, b.text) == 1; }},
      {"ToolMcWriteRegisterGroup", kOnDorvo,
       [](DeviceData* h) { return ToolMcWriteRegisterGroup(h, 0, 0, b.un, b.un) == 1; }},
      {"ToolMcReadRegisterGroup", kOnDorvo,
       [](DeviceData* h) { return ToolMcReadRegisterGroup(h, 0, b.un, b.in, b.un) == 1; }},
      {"ToolMcWriteRegisters", kOnDorvo, [](DeviceData* h) { return ToolMcWriteRegisters(h, b.un, b.in, b.un) == 1; }},
      {"ToolMcReadRegisters", kOnDorvo, [](DeviceData* h) { return ToolMcReadRegisters(h, b.un, b.in, b.un) == 1; }},
      {"ToolMcGetRegisterList", kOnDorvo, [](DeviceData* h) { return ToolMcGetRegisterList(h, b.un, b.un) == 1; }},
      {"ToolMcGetRegisterOffset", kOnDorvo, [](DeviceData* h) { return ToolMcGetRegisterOffset(h, "x", b.un) == 1; }},
      {"ToolMcGetRegisterName", kOnDorvo, [](DeviceData* h) { return ToolMcGetRegisterName(h, 0, b.text) == 1; }},
      {"ToolMcWriteRegister", kOnDorvo, [](DeviceData* h) { return ToolMcWriteRegister(h, 0, 0) == 1; }},
      {"ToolMcReadRegister", kOnDorvo, [](DeviceData* h) { return ToolMcReadRegister(h, 0, b.in) == 1; }},
      {"ToolMcDecodeTermCode", kOnDorvo, [](DeviceData* h) { return ToolMcDecodeTermCode(h, 0, b.in, b.in) == 1; }},
      {"ToolMcDecodeDriveCode", kOnDorvo, [](DeviceData* h) { return ToolMcDecodeDriveCode(h, 0, b.in, b.in) == 1; }},
      {"ToolMcSetTermination", kOnDorvo, [](DeviceData* h) { return ToolMcSetTermination(h, b.un, b.un) == 1; }},
      {"ToolMcGetTermination", kOnDorvo, [](DeviceData* h) { return ToolMcGetTermination(h, b.in, b.in) == 1; }},
      {"ToolMcSetBufferStrength", kOnDorvo,
       [](DeviceData* h) { return ToolMcSetBufferStrength(h, b.un, b.un, b.un, b.un, b.un) == 1; }},
      {"ToolMcGetBufferStrength", kOnDorvo,
       [](DeviceData* h) { return ToolMcGetBufferStrength(h, b.in, b.in, b.in, b.in, b.in) == 1; }},
      {"ToolMcSetDriverImpedance", kOnDorvo,
       [](DeviceData* h) { return ToolMcSetDriverImpedance(h, b.un, b.un, b.un, b.un, b.un) == 1; }},
      {"ToolMcGetDriverImpedance", kOnDorvo,
       [](DeviceData* h) { return ToolMcGetDriverImpedance(h, b.in, b.in, b.in, b.in, b.in) == 1; }},
      {"ToolMcSetDriverDuty", kOnDorvo,
       [](DeviceData* h) { return ToolMcSetDriverDuty(h, b.un, b.un, b.un, b.un, b.un) == 1; }},
      {"ToolMcGetDriverDuty", kOnDorvo,
       [](DeviceData* h) { return ToolMcGetDriverDuty(h, b.in, b.in, b.in, b.in, b.in) == 1; }},
      {"ToolMcSetReceiverDuty", kOnDorvo, [](DeviceData* h) { return ToolMcSetReceiverDuty(h, b.un, b.un) == 1; }},
      {"ToolMcGetReceiverDuty", kOnDorvo, [](DeviceData* h) { return ToolMcGetReceiverDuty(h, b.in, b.in) == 1; }},
      {"ToolMcSetAutoCal", kOnDorvo, [](DeviceData* h) { return ToolMcSetAutoCal(h, b.in, b.in, b.in, b.in, b.in) == 1; }},
      {"ToolMcGetAutoCal", kOnDorvo, [](DeviceData* h) { return ToolMcGetAutoCal(h, b.in, b.in, b.in, b.in, b.in) == 1; }},
      {"ToolMcSetWriteDelay", kOnDorvo,
       [](DeviceData* h) { return ToolMcSetWriteDelay(h, b.un, b.un, b.un, b.un, b.un) == 1; }},
      {"ToolMcGetWriteDelay", kOnDorvo,
       [](DeviceData* h) { return ToolMcGetWriteDelay(h, b.in, b.in, b.in, b.in, b.in) == 1; }},
      {"ToolMcSetReadAdjust", kOnDorvo, [](DeviceData* h) { return ToolMcSetReadAdjust(h, b.un, b.un, b.un, b.un) == 1; }},
      {"ToolMcGetReadAdjust", kOnDorvo, [](DeviceData* h) { return ToolMcGetReadAdjust(h, b.in, b.in, b.in, b.in) == 1; }},
      {"ToolMcSetChannelMap", kOnDorvo, [](DeviceData* h) { return ToolMcSetChannelMap(h, "0123") == 1; }},
      {"ToolMcGetChannelMap", kOnDorvo, [](DeviceData* h) { return ToolMcGetChannelMap(h, b.text) == 1; }},
      {"ToolGetCGPerfMonitorData", kPresent, [](DeviceData* h) { return ToolGetCGPerfMonitorData(h, 0, b.i) == 1; }},
      {"ToolSetCGPerfMonitorControl", kPresent, [](DeviceData* h) { return ToolSetCGPerfMonitorControl(h, 0, 0) == 1; }},
      {"ToolGetDefaultClocks", kPresent, [](DeviceData* h) { return ToolGetDefaultClocks(h, b.i, b.i + 1) == 1; }},
      {"ToolClockReserved5", kPresent, [](DeviceData* h) { return ToolClockReserved5(h, 0, 0) == 1; }},
      {"ToolClockReserved4", kPresent, [](DeviceData* h) { return ToolClockReserved4(h, 0, 0) == 1; }},
      {"ToolGetClocks", kPresent, [](DeviceData* h) { return ToolGetClocks(h, b.i, b.i + 1, 0) == 1; }},
      {"ToolSetClocks", kPresent, [](DeviceData* h) { return ToolSetClocks(h, 1, b.i, 2, b.i + 1, 0) == 1; }},
      {"ToolGetAdapterInfoText", kPresent, [](DeviceData* h) { return ToolGetAdapterInfoText(h) == nullptr; }},
      {"ToolGetClockInfoText", kPresent, [](DeviceData* h) { return ToolGetClockInfoText(h) == nullptr; }},
      {"ToolGetClockSourceInfo", kPresent, [](DeviceData* h) { return ToolGetClockSourceInfo(h, b.text, 0, b.i) == 1; }},
      {"ToolGetMeasuredClocks", kPresent, [](DeviceData* h) { return ToolGetMeasuredClocks(h, b.i, b.i + 1, 0) == 0; }},
      {"ToolCanMeasureClocks", kPresent, [](DeviceData* h) { return ToolCanMeasureClocks(h) == 0; }},
      {"ToolHasKinetraControl", kOnDorvo, [](DeviceData* h) { return ToolHasKinetraControl(h) == 1; }},
      {"ToolForceDPMState", kOnDorvo, [](DeviceData* h) { return ToolForceDPMState(h, 0) == 1; }},
      {"ToolFindKinetraState", kOnDorvo, [](DeviceData* h) { return ToolFindKinetraState(h, b.i, "BOOT") == 1; }},
      {"ToolPrintKinetraStatus", kOnDorvo, [](DeviceData* h) { return ToolPrintKinetraStatus(h, b.text, 0, 0) == 1; }},
      {"ToolDescribeKTMode", kOnDorvo, [](DeviceData* h) { return ToolDescribeKTMode(h, b.text, 0, 0) == 1; }},
      {"ToolGetKTMode", kOnDorvo, [](DeviceData* h) { return ToolGetKTMode(h, b.i) == 1; }},
      {"ToolSetKTMode", kOnDorvo, [](DeviceData* h) { return ToolSetKTMode(h, 0) == 1; }},
      {"ToolGetVXCState", kOnDorvo, [](DeviceData* h) { return ToolGetVXCState(h, b.i) == 1; }},
      {"ToolGetVXCClockMode", kOnDorvo, [](DeviceData* h) { return ToolGetVXCClockMode(h, b.u) == 1; }},
      {"ToolSetVXCClockMode", kOnDorvo, [](DeviceData* h) { return ToolSetVXCClockMode(h, 0) == 1; }},
      {"ToolGetVXCClocks", kOnDorvo, [](DeviceData* h) { return ToolGetVXCClocks(h, b.i, b.i + 1) == 1; }},
      {"ToolSetVXCClocks", kOnDorvo, [](DeviceData* h) { return ToolSetVXCClocks(h, 1, b.i, 1, b.i + 1, 0) == 1; }},
      {"ToolGetVCLKPostDivider", kOnDorvo, [](DeviceData* h) { return ToolGetVCLKPostDivider(h, &b.divider) == 1; }},
      {"ToolSetVCLKPostDivider", kOnDorvo, [](DeviceData* h) { return ToolSetVCLKPostDivider(h, b.divider) == 1; }},
      {"ToolGetDCLKPostDivider", kOnDorvo, [](DeviceData* h) { return ToolGetDCLKPostDivider(h, &b.divider) == 1; }},
      {"ToolSetDCLKPostDivider", kOnDorvo, [](DeviceData* h) { return ToolSetDCLKPostDivider(h, b.divider) == 1; }},
      {"ToolSetXPLLUpdateFlags", kOnDorvo, [](DeviceData* h) { return ToolSetXPLLUpdateFlags(h, 0) == 1; }},
      {"ToolUpdateXPLL", kOnDorvo, [](DeviceData* h) { return ToolUpdateXPLL(h, 0) == 1; }},
      {"ToolGetVCO", kOnDorvo, [](DeviceData* h) { return ToolGetVCO(h, b.u) == 1; }},
      {"ToolSetVCO", kOnDorvo, [](DeviceData* h) { return ToolSetVCO(h, 100000) == 1; }},
      {"ToolGetVCLK", kOnDorvo, [](DeviceData* h) { return ToolGetVCLK(h, b.u, &b.divider) == 1; }},
      {"ToolSetVCLK", kOnDorvo, [](DeviceData* h) { return ToolSetVCLK(h, 1000, b.divider, 0) == 1; }},
      {"ToolGetDCLK", kOnDorvo, [](DeviceData* h) { return ToolGetDCLK(h, b.u, &b.divider) == 1; }},
      {"ToolSetDCLK", kOnDorvo, [](DeviceData* h) { return ToolSetDCLK(h, 1000, b.divider, 0) == 1; }},
      {"ToolGetTemperature", kPresent, [](DeviceData* h) { return ToolGetTemperature(h) == 0.0L; }},
      {"ToolGetCurrent", kPresent, [](DeviceData* h) { return ToolGetCurrent(h, 0) == 0.0L; }},
      {"ToolGetFanSpeedRPM", kPresent, [](DeviceData* h) { return ToolGetFanSpeedRPM(h) == 0; }},
      {"ToolSetFanPWM", kPresent, [](DeviceData* h) { return Void([h] { ToolSetFanPWM(h, 0x40); }); }},
      {"ToolGetFanPWM", kPresent, [](DeviceData* h) { return ToolGetFanPWM(h) == 0; }},
      {"ToolSetFanPWMMode", kPresent, [](DeviceData* h) { return Void([h] { ToolSetFanPWMMode(h, 0x400); }); }},
      {"ToolGetFanPWMMode", kPresent, [](DeviceData* h) { return ToolGetFanPWMMode(h) == 0; }},
      {"ToolSetVoltage", kOnDorvo, [](DeviceData* h) { return ToolSetVoltage(h, 1.2, 0x20) == 0.0L; }},
      {"ToolGetVoltage", kOnDorvo, [](DeviceData* h) { return ToolGetVoltage(h, 0x20) == 0.0L; }},
      {"ToolSetVoltage VID", kOnDorvo, [](DeviceData* h) { return ToolSetVoltage(h, 1.2, 0x100000) == 0.0L; }},
      {"ToolGetVoltage VID", kOnDorvo, [](DeviceData* h) { return ToolGetVoltage(h, 0x200000) == 0.0L; }},
      {"ToolI2CGetStatus", kPresent, [](DeviceData* h) { return ToolI2CGetStatus(h) == 1; }},
      {"ToolI2CRead", kPresent, [](DeviceData* h) { return ToolI2CRead(h, 0xA1, 2, b.bytes, 0) == 1; }},
      {"ToolI2CWrite", kPresent, [](DeviceData* h) { return ToolI2CWrite(h, 2, b.bytes, 0) == 1; }},
      {"ToolI2CSelectLine", kPresent, [](DeviceData* h) { return ToolI2CSelectLine(h, 0) == 1; }},
  };
  // Each row returns true only when the call gave back its failure value. That value is 0, 1,
  // nullptr or 0.0 depending on the function, as each lambda spells out.
  return rows;
}

// Every row, or those whose control is missing on the slot, on the handle.
void ExpectAllFail(DeviceData* handle, const std::string& situation, Missing only = kPresent) {
  // With only == kPresent every row runs. With only == kOnDorvo, rows marked kPresent are skipped,
  // because slot 0 does provide those controls.
  for (const Row& row : Rows()) {
    if (only != kPresent && row.missing != only) continue;
    bool failed = false;
    // failed is assigned inside EXPECT_NO_THROW, so a throwing call leaves it false. The following
    // EXPECT_TRUE then fails as well, naming the same row.
    EXPECT_NO_THROW(failed = row.fails(handle)) << row.name << ", " << situation;
    EXPECT_TRUE(failed) << row.name << ", " << situation;
  }
}

std::vector<BoardAdapter> ThreeFamilies() {
  const std::string eeprom = devlib_test::I2CLines({{0, R"([{"kind": "eeprom", "address": "0xA0"}])"}});
  return {{"dorvo", 0x7142, eeprom}, {"talmo", 0x9400, eeprom}, {"quessa", 0x9440, eeprom}};
}

void ExpectQuietLines(ToolBoard& board, const std::string& situation) {
  // TakeTrace clears what it returns, so each call covers only what happened since the previous
  // check. The bound 3 matches the three adapters of ThreeFamilies.
  for (int slot = 0; slot < 3; ++slot) EXPECT_EQ(board.TakeTrace(slot, 0), "") << slot << ", " << situation;
}

TEST(ToolBoundary, WithoutAnInstalledMachineEveryFunctionFails) {
  // No ToolBoard exists here, so no machine is installed. Clearing the list removes whatever an
  // earlier test may have left. The zeroed handle's index 0 would name a real slot if a list
  // existed, so the failure must come from the missing machine.
  devlib::SetDeviceList(nullptr);
  DeviceData handle{};
  ExpectAllFail(&handle, "no machine");
  // Null is tried on its own because it takes a different path from a handle with an index.
  ExpectAllFail(nullptr, "no machine, null handle");
}

TEST(ToolBoundary, WithoutTheDeviceListEveryFunctionFails) {
  // The board installs the machine and its list. The handles used below are genuine, so each
  // failure here is caused by the unset list alone.
  ToolBoard board(ThreeFamilies());
  devlib::SetDeviceList(nullptr);
  for (int slot = 0; slot < 3; ++slot) ExpectAllFail(board.Handle(slot), "list unset, slot " + std::to_string(slot));
  ExpectQuietLines(board, "list unset");
}

TEST(ToolBoundary, NullHandlesAndDeviceNumbersOutsideTheListFail) {
  ToolBoard board(ThreeFamilies());
  // Slot 2 is made current first, so the check at the end can see whether a refused handle changed
  // the selection.
  devlib::SetCurrentDevice(&board.Device(2));
  ExpectAllFail(nullptr, "null handle");
  // 3 is one past the last of the three slots. 1000 is far beyond the list. -1 and INT32_MIN test
  // negative indices, the latter at the bottom of the int32 range.
  for (int32_t index : {3, 1000, -1, INT32_MIN}) {
    DeviceData stray{};
    stray.index = index;
    ExpectAllFail(&stray, "index " + std::to_string(index));
  }
  ExpectQuietLines(board, "refused handles");
  EXPECT_EQ(devlib::GetCurrentDevice(), &board.Device(2));  // nothing was selected
}

// Unlike a stray handle, a valid handle whose device lacks the control is selected before the call
// is refused. That is why the current device ends up as slot 0, not whatever was current before.
TEST(ToolBoundary, AMissingControlFailsAndSelectsTheDevice) {
  ToolBoard board(ThreeFamilies());
  ExpectAllFail(board.Handle(0), "Dorvo", kOnDorvo);
  EXPECT_EQ(devlib::GetCurrentDevice(), &board.Device(0));
}

}  // namespace
