/*
 * Builds the fixture's machine with a Dorvo carrying kDorvoExtras in slot 0 and a Quessa in slot
 * 1, gives each device its slot's register and I/O bases, and installs the list.
 */
#include "QupaFixture.h"

namespace devlib_test {

QupaDevices::QupaDevices()
    : m_(testing_support::PlatformWith(
          "{}", testing_support::ListOf({FamilyAdapterText("dorvo", 0x7142, 0, kDorvoExtras),
                                         FamilyAdapterText("quessa", 0x9440, 1)}))) {
  Add(std::make_unique<devlib::CDorvoGraphicsDevice>(1, 0, RegisterBase(0), 0, 0, 0, 0xE000));
  Add(std::make_unique<devlib::CQuessaGraphicsDevice>(1, 1 << 3, RegisterBase(1), 0, 0, 0, 0xE100));
  devlib::SetDeviceList(&list_);
}

}  // namespace devlib_test
