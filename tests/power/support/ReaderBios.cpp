/*
 * Builds the test video BIOSes for the library's readers. ReaderCommandTables assembles command
 * tables that either copy their parameters into scratch registers or write fixed answers back into
 * the parameter block. ReaderBios packs those tables, together with caller-given data tables, into
 * a 64 KiB image for device 0x9400. BoundManager and LogAssertions prepare a manager and the debug
 * log, and Logged searches a LogMark's lines.
 */
#include "power/support/ReaderBios.h"

#include <cstring>

#include "power/core/KT_Debug.h"
#include "tools/BiosImageBuilder.h"
#include "tools/QupaAssembler.h"

namespace power_test {
namespace {

using namespace tools::qupa;

// Scratch registers are named by byte offset, but Reg takes a dword index, so 0x8500 becomes
// 0x2140.
uint16_t Index(uint32_t byteOffset) { return static_cast<uint16_t>(byteOffset / 4); }

}  // namespace

std::map<uint32_t, std::vector<uint8_t>> ReaderCommandTables() {
  std::map<uint32_t, std::vector<uint8_t>> tables;
  tables[10] = CommandTable(0, 4).Do(Op::Move, Reg(Index(kEngineClockSeen)), PS(0)).End().Body();
  tables[11] = CommandTable(0, 4).Do(Op::Move, Reg(Index(kMemoryClockSeen)), PS(0)).End().Body();
  // Overwrites all of dword 0 with 0xE500, so its byte 1 reads back as 0xE5.
  tables[58] = CommandTable(0, 12).Do(Op::Move, PS(0), Imm(0xE500)).End().Body();
  // Dword 1 is recorded before it is overwritten, so kPllActionSeen holds the action as the caller
  // passed it. The OR then sets bits 24 and 25 of dword 0 and keeps its lower bits.
  tables[60] = CommandTable(0, 8)
                   .Do(Op::Move, Reg(Index(kPllActionSeen)), PS(1))
                   .Do(Op::Move, PS(1), Imm(0x07012D02))
                   .Do(Op::Or, PS(0), Imm(0x03000000))
                   .End()
                   .Body();
  tables[63] = CommandTable(0, 8)
                   .Do(Op::Move, Reg(Index(kDynamicEngineSeen)), PS(0))
                   .Do(Op::Move, Reg(Index(kDynamicMemorySeen)), PS(1))
                   .End()
                   .Body();
  // Mode 1 jumps to "value" and mode 2 to "mask". Any other mode falls through, stores dword 0,
  // and ORs dwords 1 to 3 in workspace 0 before storing them.
  tables[67] = CommandTable(4, 16)
                   .Switch(PS(0), Src::Byte8, {{1, "value"}, {2, "mask"}})
                   .Do(Op::Move, Reg(Index(kVoltageSeen)), PS(0))
                   .Do(Op::Move, WS(0), PS(1))
                   .Do(Op::Or, WS(0), PS(2))
                   .Do(Op::Or, WS(0), PS(3))
                   .Do(Op::Move, Reg(Index(kBlockTailSeen)), WS(0))
                   .End()
                   .Label("value")
                   .Do(Op::Move, PS(0), Imm(0x50))
                   .End()
                   .Label("mask")
                   .Do(Op::Move, PS(0), Imm(0xF0))
                   .End()
                   .Body();
  return tables;
}

std::vector<uint8_t> ReaderBios(const std::map<uint32_t, std::vector<uint8_t>>& dataTables,
                                const std::map<uint32_t, uint8_t>& contentRevisions) {
  tools::BiosImageBuilder builder;
  builder.DeviceId(0x9400).BiosSize(0x10000);
  for (const auto& [index, body] : dataTables) {
    const auto content = contentRevisions.find(index);
    // Every data table gets format revision 1. Its content revision is taken from contentRevisions
    // and defaults to 1 when the index is missing there.
    builder.DataTable(index, body, 1, content == contentRevisions.end() ? 1 : content->second);
  }
  for (const auto& [index, body] : ReaderCommandTables()) builder.CommandTable(index, body);
  return builder.Build();
}

KHM_HwMgr BoundManager(KECI_Context& context, uint32_t chipId) {
  KHM_HwMgr hwMgr;
  // Zeroing first leaves every field except the call-out handle and chip ID at zero.
  std::memset(&hwMgr, 0, sizeof hwMgr);
  hwMgr.pKECI = &context;
  hwMgr.chipId = chipId;
  return hwMgr;
}

void LogAssertions() {
  // Sets the destinations to 1 outright, so whatever earlier tests left there is replaced.
  KT_GetDebugSettings()->logDestinations = 1;
}

bool Logged(const LogMark& mark, const std::string& text) {
  // Substring match over a fresh Lines() read, so a fragment of a line is enough.
  for (const std::string& line : mark.Lines()) {
    if (line.find(text) != std::string::npos) return true;
  }
  return false;
}

}  // namespace power_test
