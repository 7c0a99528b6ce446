#pragma once
// Video BIOSes whose ASIC_Init table would run for hours on the unposted
// Talmo board it comes with, unless every unit of the interpreter's work
// counts against its budgets: a register-port access whose IO program makes
// 21,000 register reads, a SWITCH of 5,000 cases, the copy engine started
// over and over on a moving destination, and one-microsecond delays on a
// GPU clock counter that does not run. Each must end with the budget's
// status. Shared by the posting test and the benchmark.

#include <cstdint>
#include <string>
#include <vector>

namespace devlib_test {

struct HostileTable {
  const char* name;
  // Machine-file text of the adapter entry's changes (the ROM part comes
  // with the slot's image file).
  std::string changes;
  std::vector<uint8_t> image;
};

std::vector<HostileTable> HostileTables();

// The adapter entries of a machine with one board per table, each with its
// video BIOS in the image file ImageFile(slot) of the machine's directory.
std::vector<std::string> HostileBoards(const std::vector<HostileTable>& tables);
std::string ImageFile(size_t slot);

}  // namespace devlib_test
