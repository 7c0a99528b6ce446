/*
 * Windows onto physical memory and the process-wide debug helpers. A range that starts at or below
 * kConventionalMemoryTop gets a window whose linear address is the physical address itself, with
 * no request to the host. A range that starts higher takes the linear address from the installed
 * machine's mapping service. The Global* functions all forward to one shared DebugSettings object.
 */
#include "hwaccess/PhysicalMemory.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "hwaccess/DebugLog.h"
#include "platform/Platform.h"

namespace {

// The settings are built on the first call, so they exist before any helper touches them.
DebugSettings& GlobalSettings() {
  static DebugSettings settings;
  return settings;
}

}  // namespace

int EnableNearPointers() { return 0; }

void DisableNearPointers() {}

platform::PhysWindow MapPhysicalAddress(uint32_t physical, uint32_t size) {
  if (physical <= kConventionalMemoryTop) return platform::PhysWindow(physical, size, physical);
  auto linear = platform::Current().MapPhysical(physical, size);
  if (!linear) return {};
  return platform::PhysWindow(physical, size, *linear);
}

void UnmapPhysicalAddress(const platform::PhysWindow& window) {
  if (window) platform::Current().UnmapPhysical(window.linear());
}

uint32_t GlobalSetDebugLevel(uint32_t threshold) { return GlobalSettings().SetThreshold(threshold); }

void GlobalSetDebugFile(const char* name) { GlobalSettings().SetFile(name); }

int GlobalDebugPrint(uint32_t level, const char* format, ...) {
  va_list args;
  va_start(args, format);
  const int printed = GlobalSettings().Print(level, format, args);
  va_end(args);
  return printed;
}

void GlobalDebugPause(uint32_t level) { GlobalSettings().Pause(level); }

void GlobalDelay(uint32_t milliseconds) { platform::DelayMilliseconds(milliseconds); }
