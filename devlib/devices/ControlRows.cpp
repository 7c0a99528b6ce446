/*
 * Runs a family's control rows in table order: each row's trace, its chip test, its guarded
 * section and its after step, with every trace line flushed as it is written.
 */
#include "devlib/devices/ControlRows.h"

#include <exception>
#include <stdexcept>

#include "devlib/core/CEnvironment.h"

namespace devlib {
namespace {

void Trace(const char* text) {
  LogStream() << text << std::endl;
  FlushLog();
}

void Failed(const ControlRow& row, CGraphicsDevice& device, const char* text) {
  // The slot is emptied before the trace, so after a caught failure it holds no control, whatever
  // make had already set.
  row.empty(device);
  if (text != nullptr) Trace(text);
}

void BuildSection(const ControlRow& row, CGraphicsDevice& device) {
  switch (row.catches) {
    case Catch::kNone:
      row.make(device);
      return;
    case Catch::kSilently:
      try {
        row.make(device);
      } catch (...) {
        Failed(row, device, nullptr);
      }
      return;
    case Catch::kWhat:
      try {
        row.make(device);
      } catch (const std::exception& error) {
        Failed(row, device, error.what());
      }
      return;
    // Only a std::runtime_error is caught here; any other exception leaves the section and, with
    // it, the rows after this one.
    case Catch::kRuntimeError:
      try {
        row.make(device);
      } catch (const std::runtime_error& error) {
        Failed(row, device, error.what());
      }
      return;
    case Catch::kFatal:
      try {
        row.make(device);
      } catch (...) {
        row.empty(device);
        LogStream() << "Fatal error in " << row.name << std::endl;
        FlushLog();
      }
      return;
  }
}

}  // namespace

void AttachControls(CGraphicsDevice& device, std::span<const ControlRow> rows) {
  for (const ControlRow& row : rows) {
    if (row.trace != nullptr) Trace(row.trace);
    // The row's trace is written even on chips the test rejects, and after runs on those chips
    // too; an exception that leaves the section skips this row's after.
    if (row.chips == nullptr || row.chips(CChipFamily(&device))) BuildSection(row, device);
    if (row.after != nullptr) row.after(device);
  }
}

void AttachControlsGuarded(CGraphicsDevice& device, std::span<const ControlRow> rows, const char* fatalTrace) {
  try {
    AttachControls(device, rows);
  } catch (const std::exception& error) {
    Trace(error.what());
  } catch (...) {
    Trace(fatalTrace);
  }
}

void TraceControlAddress(const char* text, const void* control) {
  LogStream() << text << control << std::endl;
  FlushLog();
}

}  // namespace devlib
