#pragma once
// KECI_GetAsicInfo answered from a test table, installed in an extended
// host for the lifetime of the object: the production host's answer for the
// current device, with the hardware revision the table gives for its chip
// ID (the TX23 revisions 21-40 that the production host never reports).

#include <cstdint>

#include "power/support/ExtendedHost.h"

namespace power_test {

class AsicInfoTable {
 public:
  explicit AsicInfoTable(ExtendedHost& host);
  ~AsicInfoTable();
  AsicInfoTable(const AsicInfoTable&) = delete;
  AsicInfoTable& operator=(const AsicInfoTable&) = delete;

  void SetRevision(uint32_t chipId, uint32_t hwRevision);

 private:
  ExtendedHost& host_;
  KT_Result (*previous_)(KECI_Handle, KHM_InitInfo*);
};

}  // namespace power_test
