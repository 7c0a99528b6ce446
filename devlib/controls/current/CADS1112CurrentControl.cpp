/*
 * Builds and probes an ADS1112 at construction, throwing when it does not answer, and reads input
 * 2 for every current query.
 */
#include "devlib/controls/current/CADS1112CurrentControl.h"

#include <exception>
#include <stdexcept>

#include "devlib/core/CDevice.h"

namespace devlib {

CADS1112CurrentControl::CADS1112CurrentControl(CDevice* device, int32_t line) : CCurrentControl(device) {
  try {
    converter_ = std::make_unique<CADS1112>(device->GetI2CControl(), line);
    // The null check runs before Detect, so a device without an I2C control fails with the
    // not-detected error and no probe.
    if (device->GetI2CControl() == nullptr || !converter_->Detect()) {
      converter_.reset();
      throw std::runtime_error("ADS1112CurrentControl not available because ADS1112 is not detected");
    }
  } catch (const std::exception&) {
    throw;
  } catch (...) {
    // Exceptions not derived from std::exception become a runtime_error.
    throw std::runtime_error("Unknown error in CADS1112CurrentControl constructor");
  }
  currentSupported = true;
  ads1112 = true;
}

double CADS1112CurrentControl::GetCurrent(uint8_t) { return converter_ ? converter_->ReadChannel2() : -1.0; }

}  // namespace devlib
