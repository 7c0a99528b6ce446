#pragma once
// The base every ROM-part driver shares: the engine it works for, seen as
// its platform base (COsDepend), through which it reaches the chip and in
// which it leaves its trace and error codes. The drivers are process-wide;
// the engine that dispatches binds them to itself first and unbinds them
// when it ends, so a driver never works for an engine that is gone.

#include "flash/COsDepend.h"

namespace flash {

class BoundDriver {
 public:
  void Bind(COsDepend* engine) { flash = engine; }

 protected:
  BoundDriver() = default;
  ~BoundDriver() = default;

  COsDepend* flash = nullptr;
};

}  // namespace flash
