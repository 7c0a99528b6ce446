#pragma once
// The I2C call-outs of the extended test host, on the device library's
// landed I2C controls: KECI_RegisterI2CChannel remembers the channel of a
// line; KECI_ExecuteI2C turns a one-register request into a register write
// (a START, the address, the register, the byte, a STOP) or a register read
// on the current device's I2C control, on the line's channel, and fills the
// response. A NAK or an engine error is KT_Result_Failed, as is a request
// on a line without a channel or without a current device.

#include "power/support/ExtendedHost.h"

namespace power_test {

// Sets both entries into the host's table and forgets the channels
// remembered before.
void InstallI2CEntries(ExtendedHost& host);

}  // namespace power_test
