#pragma once
// The device-library host with an interrupt controller of its own: a
// registration reaches the device-library host as before and is kept by
// source, and the test raises a source as the hardware would, calling the
// handler of the record registered for it with the record's context. One at
// a time; it comes off when it goes, as an ExtendedHost.

#include <cstdint>

#include "power/support/ExtendedHost.h"

namespace power_test {

class InterruptHost : public ExtendedHost {
 public:
  InterruptHost();
  ~InterruptHost();

  // Calls the handler registered last for the source; false when none is.
  bool Raise(uint32_t source);
};

}  // namespace power_test
