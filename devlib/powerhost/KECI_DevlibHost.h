#pragma once
// The power-management library's call-out host on the device library: every
// call-out acts on the device library's current device and traces to the
// environment's log stream (the tool log's Debug stream), one line each.
// Linking velmoran_power_keci makes this the library's default host (the
// program links the whole archive, so that its registration runs at start).
//
// Traces the log would drop are not formatted at all. Without a current
// device, identity, command tables, the ROM image and PCI fail with a
// "Cannot find active device" trace. PCI configuration is reached only in
// the first 256 bytes, writes only dword-aligned; ROM reads stay inside the
// device's 128 KB image buffer. An exception inside a call-out becomes its
// failure value and a "FERRUN_ERROR : " trace.

#include <cstdint>
#include <exception>
#include <ostream>

#include "power/core/KECI_Host.h"

// The host's table.
const KECI_Host* KECI_DevlibHost();

// Traces the host has formatted since the process started.
uint64_t KECI_DevlibHostTraceCount();

// Hexadecimal, upper case, fill '0', width 8 for the next number; base, case
// and fill stay set on the stream.
std::ostream& KECI_Hex8(std::ostream& stream);

namespace keci_host {

// Runs a call-out's body; an exception becomes failure and a trace.
template <typename Result, typename Body>
Result Guarded(const char* call, Result failure, Body&& body) noexcept;

void TraceException(const char* call, const char* what) noexcept;

template <typename Result, typename Body>
Result Guarded(const char* call, Result failure, Body&& body) noexcept {
  try {
    return body();
  } catch (const std::exception& e) {
    TraceException(call, e.what());
  } catch (...) {
    TraceException(call, "unknown exception");
  }
  return failure;
}

}  // namespace keci_host
