/*
 * Checks at compile time that the library's records are plain data that can be zero-filled and
 * copied byte by byte, with the hardware state 8-byte aligned, and provides the capability bit
 * helpers over KHM_PlatformCapsWords 32-bit words.
 */
#include "power/core/KHM_HwMgr.h"

#include <cstddef>
#include <type_traits>

// The library zero-fills and copies its records byte by byte.
static_assert(std::is_trivially_copyable_v<KHM_InitInfo>);
static_assert(std::is_trivially_copyable_v<KHM_RuntimeTable>);
static_assert(std::is_trivially_copyable_v<KHM_PlatformDescriptor>);
static_assert(std::is_trivially_copyable_v<KHM_HwMgr>);
static_assert(std::is_trivially_copyable_v<KT_PowerState>);
static_assert(std::is_trivially_copyable_v<KT_FanSpeedInfo>);
static_assert(std::is_trivially_copyable_v<KHM_BiosEventInfo>);
static_assert(std::is_trivially_copyable_v<KHM_PerformanceLevel>);
static_assert(std::is_standard_layout_v<KT_PowerState>);
static_assert(offsetof(KT_PowerState, hardware) % 8 == 0, "back ends place 64-bit fields in the hardware state");
static_assert(sizeof(KT_FanSpeedInfo) == 20);

namespace {

// Two words give caps 0 to 63.
constexpr uint32_t kCapBits = 32 * KHM_PlatformCapsWords;

}  // namespace

extern "C" {

uint32_t KHM_GetExtensionSize(void) { return static_cast<uint32_t>(sizeof(KHM_HwMgr)); }

uint32_t KHM_CapEnabled(const uint32_t* caps, uint32_t n) {
  if (n >= kCapBits) return 0;
  // Example: cap 40 is word 40 / 32 = 1, bit 40 % 32 = 8.
  return caps[n / 32] >> (n % 32) & 1u;
}

void KHM_SetCap(uint32_t* caps, uint32_t n) {
  // A cap past the array is ignored rather than written out of bounds.
  if (n < kCapBits) caps[n / 32] |= 1u << (n % 32);
}

void KHM_UnsetCap(uint32_t* caps, uint32_t n) {
  if (n < kCapBits) caps[n / 32] &= ~(1u << (n % 32));
}

}  // extern "C"
