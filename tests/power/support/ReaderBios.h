#pragma once
// Video BIOSes for the library's readers: built with tools/ from data-table
// bodies and command tables that act as a BIOS does (they store their
// parameter in a scratch register, or write their answers into the
// parameter block), loaded into a talmo adapter of the power board, and a
// manager bound to the device-library host on it.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "power/support/PowerBoard.h"
#include "power/core/KHM_HwMgr.h"

namespace power_test {

// Scratch registers the command tables below store into (byte offsets).
constexpr uint32_t kEngineClockSeen = 0x8500;   // table 10: its clock
constexpr uint32_t kMemoryClockSeen = 0x8504;   // table 11: its clock
constexpr uint32_t kPllActionSeen = 0x8508;     // table 60: dword 1 as given (the action)
constexpr uint32_t kDynamicEngineSeen = 0x850C; // table 63: dword 0
constexpr uint32_t kDynamicMemorySeen = 0x8510; // table 63: dword 1
constexpr uint32_t kVoltageSeen = 0x8514;       // table 67 mode 0: dword 0
constexpr uint32_t kBlockTailSeen = 0x8518;     // table 67 mode 0: dwords 1-3 ORed

// Table 60 answers reference divider 2, feedback divider 0x12D, post
// divider 7 and bits 24 and 25 of dword 0; table 58 answers 0xE5 in byte 1;
// table 67 answers GPIO mask 0xF0 (mode 2) and value 0x50 (mode 1).
std::map<uint32_t, std::vector<uint8_t>> ReaderCommandTables();

// A BIOS with these data tables and the command tables above.
std::vector<uint8_t> ReaderBios(const std::map<uint32_t, std::vector<uint8_t>>& dataTables,
                                const std::map<uint32_t, uint8_t>& contentRevisions = {});

// A zeroed manager whose call-out handle is the context given.
KHM_HwMgr BoundManager(KECI_Context& context, uint32_t chipId = 0x9400);

// The library's log on, whatever tests before left, so that assertions and
// warnings reach "TOOL.LOG" while a LogMark raises it.
void LogAssertions();

// Whether a line since the mark contains the text.
bool Logged(const LogMark& mark, const std::string& text);

}  // namespace power_test
