#include "devlib/controls/powerstate/CZembraKinetraControl.h"

#include <string>

#include "devlib/controls/powerstate/RlcMicrocode.h"
#include "devlib/core/CChipFamily.h"
#include "devlib/core/DeviceStatus.h"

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

// The DPM profile registers and the thresholds (byte offsets).
constexpr uint32_t kHighProfile = 0x700;
constexpr uint32_t kMediumProfile = 0x704;
constexpr uint32_t kLowProfile = 0x708;
constexpr uint32_t kTargetAndCurrentProfile = 0x70C;
constexpr uint32_t kRaisingThresholds = 484 * 4;
constexpr uint32_t kLoweringThresholds = 485 * 4;
constexpr uint32_t kProfileEnabled = 0x400;
constexpr uint32_t kCurrentProfileShift = 2;
constexpr uint32_t kCurrentProfileMask = 0xC;
constexpr uint32_t kProfilePolls = 100;
constexpr uint32_t kDpmEnabled = 0x1;

constexpr const char* kForce = "CZembraKinetraControl::ForceDPMState() - ";

}  // namespace

CZembraKinetraControl::CZembraKinetraControl(CDevice* device) : CLibraryKinetraControl(device, kZembra) {
  if (device->HasDoubledPllFeedback() && !CChipFamily(device).IsTN20()) feedbackFactor_ = kDoubledFeedbackFactor;
}

bool CZembraKinetraControl::WaitForProfile(uint32_t profile) {
  return device()->WaitForRegister(kTargetAndCurrentProfile, profile << kCurrentProfileShift, kCurrentProfileMask,
                                   kProfilePolls, kWaitEqual);
}

int CZembraKinetraControl::ForceDPMState(int32_t state) {
  CDevice& chip = *device();
  if ((chip.ReadReg32(kGeneralPwrmgt) & kDpmEnabled) == 0) {
    Trace(std::string(kForce) + "DPM not enabled");
    return StatusFail;
  }
  if (state < 0 || state > 2) {
    Trace(std::string(kForce) + "unknown state = " + std::to_string(state));
    return StatusFail;
  }
  chip.WriteReg32(kRaisingThresholds, ~0u);
  chip.WriteReg32(kLoweringThresholds, ~0u);
  chip.WriteReg32(kLowProfile, chip.ReadReg32(kLowProfile) | kProfileEnabled);
  if (!WaitForProfile(0)) {
    Trace(std::string(kForce) + "timeout waiting for DPM to transition to LOW state");
    return StatusFail;
  }
  if (state == 0) return StatusOk;
  const uint32_t low = chip.ReadReg32(kLowProfile);
  const uint32_t medium = chip.ReadReg32(kMediumProfile);
  const uint32_t high = chip.ReadReg32(kHighProfile);
  if (state == 2) {
    chip.WriteReg32(kHighProfile, high | kProfileEnabled);
    chip.WriteReg32(kLowProfile, low & ~kProfileEnabled);
    chip.WriteReg32(kMediumProfile, medium & ~kProfileEnabled);
  } else {
    chip.WriteReg32(kMediumProfile, medium | kProfileEnabled);
    chip.WriteReg32(kLowProfile, low & ~kProfileEnabled);
    chip.WriteReg32(kHighProfile, high & ~kProfileEnabled);
  }
  if (!WaitForProfile(static_cast<uint32_t>(state))) {
    Trace(std::string(kForce) + "timeout waiting for DPM to force transition to " + (state == 2 ? "HIGH" : "MED") + " state");
    return StatusFail;
  }
  return StatusOk;
}

}  // namespace devlib
