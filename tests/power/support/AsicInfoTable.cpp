/*
 * Swaps the GetAsicInfo entry of an ExtendedHost for one that asks the device-library host, then
 * replaces the hardware revision by chip ID from a process-wide map. The destructor restores the
 * earlier entry and empties the map. Failed queries and unlisted chips come back unchanged.
 */
#include "AsicInfoTable.h"

#include <map>

#include "devlib/powerhost/KECI_DevlibHost.h"

namespace power_test {
namespace {

std::map<uint32_t, uint32_t>& Revisions() {
  static std::map<uint32_t, uint32_t> revisions;
  return revisions;
}

KT_Result FromTable(KECI_Handle handle, KHM_InitInfo* info) {
  const KT_Result result = KECI_DevlibHost()->GetAsicInfo(handle, info);
  if (result != KT_Result_OK) return result;
  const auto found = Revisions().find(info->chipId);
  if (found != Revisions().end()) info->hwRevision = found->second;
  return result;
}

}  // namespace

AsicInfoTable::AsicInfoTable(ExtendedHost& host) : host_(host), previous_(host.Table().GetAsicInfo) {
  host_.Table().GetAsicInfo = FromTable;
}

AsicInfoTable::~AsicInfoTable() {
  host_.Table().GetAsicInfo = previous_;
  Revisions().clear();
}

void AsicInfoTable::SetRevision(uint32_t chipId, uint32_t hwRevision) { Revisions()[chipId] = hwRevision; }

}  // namespace power_test
