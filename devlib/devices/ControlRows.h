#pragma once
// The controls of a family as rows: one row per control, read in order by
// the family's constructor through AttachControls. A row names the slot the
// control goes to, which chips get it, how it is made, and how a failure
// while it is built is caught and traced. Adding a control to a family is
// adding a row to the family's table (its ControlRows()).

#include <memory>
#include <span>

#include "devlib/core/CChipFamily.h"
#include "devlib/core/CGraphicsDevice.h"

namespace devlib {

// How a control's section catches a failure. A caught failure leaves the
// slot empty and construction goes on with the next row.
enum class Catch {
  kNone,          // not guarded: the exception leaves the section
  kSilently,      // everything, nothing traced
  kWhat,          // std::exception, its what() traced
  kRuntimeError,  // std::runtime_error only, its what() traced
  kFatal,         // everything, "Fatal error in <name>" traced
};

struct ControlRow {
  const char* trace;                         // traced before the section; null: nothing
  bool (*chips)(const CChipFamily& family);  // which chips get the control; null: every chip
  void (*make)(CGraphicsDevice& device);     // builds the control into its slot
  void (*empty)(CGraphicsDevice& device);    // empties the slot after a caught failure
  Catch catches;
  const char* name;                          // the control's name in the kFatal trace
  void (*after)(CGraphicsDevice& device);    // runs after the section on every chip; null: nothing
};

// Builds a Control on the device into the slot.
template <auto Slot, typename Control>
void MakeControl(CGraphicsDevice& device) {
  (device.*Slot).Set(std::make_unique<Control>(&device));
}

template <auto Slot>
void EmptySlot(CGraphicsDevice& device) {
  (device.*Slot).Reset();
}

// A row whose control is built from the device alone.
template <auto Slot, typename Control>
constexpr ControlRow Row(const char* trace, bool (*chips)(const CChipFamily&), Catch catches,
                         const char* name = nullptr, void (*after)(CGraphicsDevice&) = nullptr) {
  return {trace, chips, &MakeControl<Slot, Control>, &EmptySlot<Slot>, catches, name, after};
}

// A row whose control is built by make.
template <auto Slot>
constexpr ControlRow RowMadeBy(const char* trace, bool (*chips)(const CChipFamily&),
                               void (*make)(CGraphicsDevice&), Catch catches, const char* name = nullptr,
                               void (*after)(CGraphicsDevice&) = nullptr) {
  return {trace, chips, make, &EmptySlot<Slot>, catches, name, after};
}

// Runs the rows in order on the device (the current device).
void AttachControls(CGraphicsDevice& device, std::span<const ControlRow> rows);

// Runs the rows inside one block that catches everything a row lets out:
// a std::exception traces its what(), anything else fatalTrace; the rows
// after it are skipped and their slots stay empty.
void AttachControlsGuarded(CGraphicsDevice& device, std::span<const ControlRow> rows, const char* fatalTrace);

// The trace of a control's address after its section: the text, then the
// address (0 when there is none).
void TraceControlAddress(const char* text, const void* control);

}  // namespace devlib
