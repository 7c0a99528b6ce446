#pragma once
// Steps the Talmo and Quessa devices share: the copy of the video BIOS
// through the PCI expansion-ROM aperture, the fallback to the legacy image at
// 0xC0000, the wait on the chip's GPU clock counter, the settling of a clock
// measurement, and the table of clock-source names.

#include <cstdint>
#include <functional>
#include <string>

#include "devlib/core/CDeviceAccess.h"
#include "devlib/core/CGraphicsDevice.h"

namespace devlib {

// Sets the I/O, memory and bus-master enables of the PCI command register
// (left set afterwards).
void EnableDecode(CGraphicsDevice& device);

// Places the expansion-ROM BAR at the aperture
// that follows the register BAR ((BAR 0x18 & 0xFFFE0000) ^ 0x80000), copies
// 64 KB from it into the image buffer and sets DeviceData.romImage. The
// caller has set up the chip's ROM control and restores it and the ROM BAR
// afterwards (the saved BAR is returned in savedRomBar). Returns the ROM
// address.
uint64_t CopyExpansionRom(CGraphicsDevice& device, CDeviceAccess& access, uint32_t* savedRomBar);

// The image buffer starts with the option-ROM signature 55 AA.
bool HasRomSignature(CGraphicsDevice& device);

// The legacy image at 0xC0000 in place of an unusable one, only when its PCI
// data structure names this device's vendor and device ID (it is the boot
// adapter's own BIOS); otherwise the image is left empty (zeros, no
// romImage) and the result is false.
bool TakeLegacyImageIfOwn(CGraphicsDevice& device);

// A reference clock (10 kHz units) from a video BIOS that the counter wait
// and the clock controls can work with: 1 MHz or more. A smaller one (0 in
// an image that leaves the field empty) counts as absent.
bool UsableReferenceClock(int32_t referenceClock);

// Waits on the GPU clock counter: capture() latches the counter and
// returns it. Ends when the counter has advanced by microseconds x
// (reference clock / 100) ticks, or once the platform's clock shows twice the
// request plus 10 ms (a counter that does not run). A counter that reads all
// ones (the chip no longer answers) is no counter: the wait runs on the
// platform's clock to that bound.
void DelayOnGpuClock(uint32_t microseconds, int32_t referenceClock, const std::function<uint64_t()>& capture);

// Reads the measurement counter (bits 17-31 of read()) until two reads in a
// row agree, at most limit times; the last count.
uint32_t SettledClockCount(const std::function<uint32_t()>& read, uint32_t limit);

// The name of a clock source padded on the left to 27 characters.
std::string ClockSourceName(const char* name);

}  // namespace devlib
