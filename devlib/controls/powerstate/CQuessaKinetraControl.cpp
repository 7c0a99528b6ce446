#include "devlib/controls/powerstate/CQuessaKinetraControl.h"

#include "devlib/controls/powerstate/RlcMicrocode.h"

namespace devlib {
namespace {

constexpr CLibraryKinetraControl::Family kQuessa = {
    .name = "CQuessaKinetraControl",
    .microcode = kQuessaRlcMicrocode,
    .rlcStatus = CQuessaKinetraControl::kRlcStatus,
    .dpmControl = CQuessaKinetraControl::kPowerManagementControl,
    .loadsAtConstruction = false,
};

}  // namespace

CQuessaKinetraControl::CQuessaKinetraControl(CDevice* device) : CLibraryKinetraControl(device, kQuessa) {}

}  // namespace devlib
