#pragma once
// The device-library host with entries a test replaces: a copy of its table,
// installed for the lifetime of the object (the host in force before comes
// back when it goes). Entries left alone act on the device library's current
// device exactly as the production host does; a test sets the ones it
// extends (an adapter identity the production host never reports, I2C
// requests, north-bridge targets) before the library calls them.

#include "power/core/KECI_Host.h"

namespace power_test {

class ExtendedHost {
 public:
  ExtendedHost();
  ~ExtendedHost();
  ExtendedHost(const ExtendedHost&) = delete;
  ExtendedHost& operator=(const ExtendedHost&) = delete;

  // The installed table; entries may change while it is installed.
  KECI_Host& Table() { return table_; }

 private:
  KECI_Host table_;
  const KECI_Host* previous_;
};

}  // namespace power_test
