/*
 * Copies the device-library host's table and installs the copy; destruction reinstalls the
 * previous host.
 */
#include "power/support/ExtendedHost.h"

#include "devlib/powerhost/KECI_DevlibHost.h"

namespace power_test {

ExtendedHost::ExtendedHost() : table_(*KECI_DevlibHost()), previous_(KECI_SetHost(&table_)) {}

ExtendedHost::~ExtendedHost() { KECI_SetHost(previous_); }

}  // namespace power_test
