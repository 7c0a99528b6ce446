#include "QupaFixture.h"

#include <nlohmann/json.hpp>

namespace devlib_test {

const nlohmann::json kDorvoExtras = {
    {"index_pairs", {{{"index", "0x400"}, {"data", "0x404"}, {"address_mask", "0xFF"}}}},
    {"triggered", {{{"trigger", "0x500"}, {"status", "0x504"}, {"done_bits", "0x100"}, {"after_us", 50}}}}};

QupaDevices::QupaDevices()
    : m_(testing_support::MachineWith(
          {FamilyAdapter("dorvo", 0x7142, 0, kDorvoExtras), FamilyAdapter("quessa", 0x9440, 1)})) {
  Add(std::make_unique<devlib::CDorvoGraphicsDevice>(1, 0, RegisterBase(0), 0, 0, 0, 0xE000));
  Add(std::make_unique<devlib::CQuessaGraphicsDevice>(1, 1 << 3, RegisterBase(1), 0, 0, 0, 0xE100));
  devlib::SetDeviceList(&list_);
}

}  // namespace devlib_test
