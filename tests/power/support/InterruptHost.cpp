/*
 * Adds an interrupt entry to the extended host that forwards each registration to the
 * device-library host and remembers the record per source, so a test can call that record's
 * handler itself through Raise.
 */
#include "power/support/InterruptHost.h"

#include <map>

#include "devlib/powerhost/KECI_DevlibHost.h"

namespace power_test {
namespace {

std::map<uint32_t, KECI_InterruptRecord*>& Registered() {
  static std::map<uint32_t, KECI_InterruptRecord*> records;
  return records;
}

KT_Result Register(KECI_Handle handle, KECI_InterruptRecord* record, uint32_t source, uint32_t word) {
  // A later registration for the same source replaces the earlier record.
  Registered()[source] = record;
  return KECI_DevlibHost()->RegisterInterrupt(handle, record, source, word);
}

}  // namespace

InterruptHost::InterruptHost() {
  Registered().clear();
  Table().RegisterInterrupt = Register;
}

InterruptHost::~InterruptHost() { Registered().clear(); }

bool InterruptHost::Raise(uint32_t source) {
  const auto found = Registered().find(source);
  if (found == Registered().end() || found->second->handler == nullptr) return false;
  found->second->handler(found->second->context);
  return true;
}

}  // namespace power_test
