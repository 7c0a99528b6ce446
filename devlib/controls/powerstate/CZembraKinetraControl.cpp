#include "devlib/controls/powerstate/CZembraKinetraControl.h"

#include "devlib/controls/powerstate/RlcMicrocode.h"
#include "devlib/core/CChipFamily.h"

namespace devlib {
namespace {

constexpr CLibraryKinetraControl::Family kZembra = {
    .name = "CZembraKinetraControl",
    .microcode = kZembraRlcMicrocode,
    .rlcStatus = CZembraKinetraControl::kRlcStatus,
    .dpmControl = CZembraKinetraControl::kGeneralPwrmgt,
    .loadsAtConstruction = true,
};

constexpr uint32_t kDoubledFeedbackFactor = 4;

}  // namespace

CZembraKinetraControl::CZembraKinetraControl(CDevice* device) : CLibraryKinetraControl(device, kZembra) {
  if (device->HasDoubledPllFeedback() && !CChipFamily(device).IsTN20()) feedbackFactor_ = kDoubledFeedbackFactor;
}

}  // namespace devlib
