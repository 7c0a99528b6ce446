#pragma once
// A call-out host for the power library's tests, installed for its lifetime
// (the host in force before comes back when it goes): registers by dword
// index with read and write hooks and a write log, a ROM image, integer and
// byte-block registry keys, any adapter identity, the configuration space of
// the adapter (target 0) and its upstream port (target 1), an I2C hook,
// allocations that fail on demand, and every trace captured as text.

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "power/core/KECI_Host.h"

namespace power_test {

class FakeKeciHost {
 public:
  FakeKeciHost();
  ~FakeKeciHost();
  FakeKeciHost(const FakeKeciHost&) = delete;
  FakeKeciHost& operator=(const FakeKeciHost&) = delete;

  static const KECI_Host& Table();

  // Registers: a read gives onRead(index, stored) when the hook is set.
  std::map<uint32_t, uint32_t> registers;
  std::function<uint32_t(uint32_t index, uint32_t stored)> onRead;
  std::function<void(uint32_t index, uint32_t value)> onWrite;
  std::vector<std::pair<uint32_t, uint32_t>> writes;
  bool guiIdle = true;
  bool mcIdle = true;

  std::vector<uint8_t> rom;
  std::map<std::string, uint32_t> keys;
  std::map<std::string, std::vector<uint8_t>> byteKeys;
  // A byte-block read answers this many bytes less than the key holds.
  uint32_t byteKeyShortfall = 0;

  uint16_t vendorId = 0x1F3C;
  uint16_t deviceId = 0x9400;
  // Chip capabilities the adapter reports, and whether it is the VGA one.
  std::set<uint32_t> asicCaps;
  bool vgaEnabled = false;

  std::array<std::array<uint32_t, 64>, 2> config{};

  std::function<KT_Result(const void* input, void* output)> i2c;

  // -1: allocations never fail; n: the next n succeed, the rest fail.
  int allocationsLeft = -1;
  int allocations = 0;
  int releases = 0;

  std::vector<uint32_t> syncModes;
  std::vector<uint32_t> commandTables;
  std::vector<std::string> traces;

  // The traces joined, one per line.
  std::string Traces() const;

 private:
  const KECI_Host* previous_;
};

}  // namespace power_test
