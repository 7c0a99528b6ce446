#pragma once
// Physical memory for the flash engine and the device library: windows onto physical ranges (the
// first megabyte directly, everything above through the DPMI host's mapping
// service), and the process-wide debug log helpers.

#include <cstdint>

#include "platform/PhysWindow.h"

// Everything below this address is conventional memory and the BIOS area,
// reached directly without a mapping.
constexpr uint32_t kConventionalMemoryTop = 0xFFFFF;

// Makes the whole address space reachable; 0 on success, -1 on failure.
int EnableNearPointers();
void DisableNearPointers();

// A window of size bytes at a physical address; invalid when the host
// refuses the mapping.
platform::PhysWindow MapPhysicalAddress(uint32_t physical, uint32_t size);
// Releases a window made by MapPhysicalAddress. Windows into the first
// megabyte were never mapped: the host refuses them and nothing changes.
void UnmapPhysicalAddress(const platform::PhysWindow& window);

// Process-wide debug output: messages of a level up to the threshold print,
// to the named file (appended) or to standard output. Threshold 0 is silent.
uint32_t GlobalSetDebugLevel(uint32_t threshold);
void GlobalSetDebugFile(const char* name);
int GlobalDebugPrint(uint32_t level, const char* format, ...) __attribute__((format(printf, 2, 3)));
void GlobalDebugPause(uint32_t level);
void GlobalDelay(uint32_t milliseconds);
