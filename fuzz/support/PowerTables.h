#pragma once
// The video BIOS of the power library's fuzz target and its seeds: for each
// back end it drives (TX10, TX1x, TX20), the data tables the library reads
// (firmware information 4, power states 15, spread spectrum 26, ASIC
// profiling 31, voltage objects 32) in a form the back end starts with, and
// a command table 60 that answers fixed PLL dividers. One table can be given
// as raw bytes, common header included, so its size word is the caller's.

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace velmoran_fuzz {

enum class PowerBackEnd : uint8_t { Tx10, Tx1x, Tx20 };
constexpr size_t kPowerBackEnds = 3;

// The largest replacement table.
constexpr size_t kMaxPowerTable = 0x2000;

// The data tables that an input may replace.
constexpr std::array<uint32_t, 5> kPowerTables = {4, 15, 26, 31, 32};

// The PCI device ID of the back end's adapter.
uint16_t PowerDeviceId(PowerBackEnd backEnd);

// Data table `index` of the back end's BIOS, common header included.
std::vector<uint8_t> PowerTable(PowerBackEnd backEnd, uint32_t index);

// The back end's BIOS with data table `index` replaced by `table` (header
// included; bytes the table lacks of its header are taken as 0; cut at
// kMaxPowerTable bytes), which lies past the other tables.
std::vector<uint8_t> PowerBios(PowerBackEnd backEnd, uint32_t index, const std::vector<uint8_t>& table);

}  // namespace velmoran_fuzz
