#pragma once
// The entries of an extended host that a TN20 board needs beyond the
// device-library host: family 75 for the TN20 chips (0x9610-0x9617), the
// north bridge's two configuration functions as targets 2 (00:00.0) and 3
// (00:00.1), the refresh rate, active displays and the bitmap of active
// display controllers a test sets, memory releases it refuses, counted
// display blanking, a set of enabled platform options (0 among them), and a
// recorded KECI_ACPIUpdateHTLinkSettings, and the library's log lines kept
// on their way to the tool log. Installed into the host's table
// for the object's lifetime; one at a time.

#include <array>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "power/support/ExtendedHost.h"

namespace power_test {

class Tn20HostEntries {
 public:
  explicit Tn20HostEntries(ExtendedHost& host);
  ~Tn20HostEntries();
  Tn20HostEntries(const Tn20HostEntries&) = delete;
  Tn20HostEntries& operator=(const Tn20HostEntries&) = delete;

  uint32_t refreshRate = 0;  // 0: the call fails
  uint32_t displays = 1;
  std::optional<uint32_t> displayControllers;  // none: the call fails
  // Blocks whose release answers KT_Result_Failed (after releasing them).
  std::set<const void*> refusedReleases;
  std::set<uint32_t> platformOptions;
  bool acpiFails = false;

  uint32_t blanked = 0;
  uint32_t unblanked = 0;
  std::vector<std::array<uint32_t, 3>> acpiCalls;  // frequency, width, width
  // The library's log lines, kept whatever the tool log's level drops.
  std::vector<std::string> lines;
  bool Logged(const std::string& text) const;

 private:
  ExtendedHost& host_;
  KECI_Host saved_;
};

}  // namespace power_test
