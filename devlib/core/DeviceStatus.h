#pragma once
// The device library's status values: the int results of control operations
// and of the flat device interface.

namespace devlib {

constexpr int StatusOk = 0;
constexpr int StatusFail = 1;            // also: the family does not implement the operation
constexpr int StatusCheckFailed = 2;     // done, but the final read-back did not show the expected values
constexpr int StatusNotSupported = 3;    // the operation or the kind asked for is not supported

}  // namespace devlib
