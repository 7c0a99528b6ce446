#pragma once
// The frame every flat function with a handle runs in: the handle's device
// (none for a null handle, before ToolInitialize, or for a device number
// outside the list) becomes the current device, the control comes from the
// device's getter, and the call runs; any of them missing gives the
// function's failure value. An exception of the call is caught, its text
// traced to "TOOL.LOG", and the failure value returned: nothing thrown may
// leave a function that a C program calls.
//
// A flat function is one line: WithDevice or OnDevice for the device's own
// operations,
// Forward for a control operation whose result is passed on (converted to
// the function's result type), Full for one whose true answers 0 and false
// 1; ForwardChecked and FullChecked first refuse a null pointer among the
// arguments.

#include <exception>
#include <functional>
#include <type_traits>

#include "devlib/core/CEnvironment.h"
#include "devlib/core/DeviceList.h"
#include "devlib/core/DeviceStatus.h"

namespace devlib::tool {

// Traces the text of an exception that ended a flat function.
void TraceFailure(const char* what);

// Runs call, answering failure for anything it throws.
template <typename Result, typename Call>
Result Guarded(Result failure, Call&& call) {
  try {
    return call();
  } catch (const std::exception& error) {
    TraceFailure(error.what());
  } catch (...) {
    TraceFailure("unknown exception");
  }
  return failure;
}

// call(device) on the handle's device; the current device stays.
template <typename Result, typename Call>
Result WithDevice(DeviceData* handle, Result failure, Call&& call) {
  return Guarded(failure, [&]() -> Result {
    CGraphicsDevice* device = DeviceOf(handle);
    if (device == nullptr) return failure;
    return call(*device);
  });
}

// call(device) on the handle's device, made current.
template <typename Result, typename Call>
Result OnDevice(DeviceData* handle, Result failure, Call&& call) {
  return WithDevice(handle, failure, [&](CGraphicsDevice& device) -> Result {
    SetCurrentDevice(&device);
    return call(device);
  });
}

// call(control) on the control Getter gives of the handle's device.
template <auto Getter, typename Result, typename Call>
Result OnControl(DeviceData* handle, Result failure, Call&& call) {
  return OnDevice(handle, failure, [&](CGraphicsDevice& device) -> Result {
    auto* control = std::invoke(Getter, device);
    if (control == nullptr) return failure;
    return call(*control);
  });
}

// The control's Operation with the arguments; its result as Result.
template <auto Getter, auto Operation, typename Result, typename... Args>
Result Forward(DeviceData* handle, Result failure, Args... args) {
  return OnControl<Getter>(handle, failure, [&](auto& control) {
    return static_cast<Result>(std::invoke(Operation, control, args...));
  });
}

// The control's Operation with the arguments: 0 for true, 1 for false.
template <auto Getter, auto Operation, typename... Args>
int Full(DeviceData* handle, Args... args) {
  return OnControl<Getter>(handle, 1, [&](auto& control) { return std::invoke(Operation, control, args...) ? 0 : 1; });
}

// Whether any of the pointer arguments is null.
template <typename... Args>
bool AnyNull(const Args&... args) {
  const auto null = [](const auto& arg) {
    if constexpr (std::is_pointer_v<std::decay_t<decltype(arg)>>) {
      return arg == nullptr;
    } else {
      return false;
    }
  };
  return (null(args) || ...);
}

// Forward with the failure value 1; a null pointer argument fails at once.
template <auto Getter, auto Operation, typename... Args>
int ForwardChecked(DeviceData* handle, Args... args) {
  if (AnyNull(args...)) return StatusFail;
  return Forward<Getter, Operation>(handle, 1, args...);
}

// Full; a null pointer argument fails at once.
template <auto Getter, auto Operation, typename... Args>
int FullChecked(DeviceData* handle, Args... args) {
  if (AnyNull(args...)) return StatusFail;
  return Full<Getter, Operation>(handle, args...);
}

}  // namespace devlib::tool
