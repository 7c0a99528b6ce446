#pragma once
// The current control on input 2 of an ADS1112 converter on one I2C line of
// the device. The control owns its converter.

#include <cstdint>
#include <memory>

#include "devlib/controls/current/CADS1112.h"
#include "devlib/controls/current/CCurrentControl.h"

namespace devlib {

class CADS1112CurrentControl : public CCurrentControl {
 public:
  // Throws std::runtime_error when no converter answers on the line.
  CADS1112CurrentControl(CDevice* device, int32_t line);

  // Volts of input 2; the rail is not used.
  double GetCurrent(uint8_t rail) override;

 private:
  std::unique_ptr<CADS1112> converter_;
};

}  // namespace devlib
