#pragma once
// Registers described as data: a chip family (or any block of a chip) lists
// its 32-bit registers as one constant table of rows, and a RegisterBlock
// serves them in an adapter's register file. Plain behaviour comes from the
// row alone:
//
//   reset               the value at power-on
//   read_only           bits a write leaves as they are
//   write_one_to_clear  bits a write of 1 clears and a write of 0 leaves
//   clear_on_read       bits a read returns and then clears (latched status)
//   hook                the row's register has behaviour: reads pass through
//                       OnRead, writes end in OnWrite
//   fields              the register's named fields (RegisterField: shift
//                       and width), which the model reads with Extract and
//                       changes with Deposit instead of shifting by hand
//
// A write stores (old & read_only) | (value & ~read_only & ~w1c) |
// (old & w1c & ~value). Byte and word accesses are merged into whole
// registers by the register file, so a read of any byte of a register clears
// its clear_on_read bits. Hand-written code is needed only for the
// registers with a hook, in one switch over the offsets:
//
//   constexpr RegisterRow kPllRows[] = {
//       {.offset = 0x0400, .name = "PLL_CNTL", .reset = 0x00000003, .hook = RegisterHook::kWrite},
//       {.offset = 0x0404, .name = "PLL_STATUS", .read_only = ~0u, .hook = RegisterHook::kRead},
//       {.offset = 0x0408, .name = "PLL_INT", .write_one_to_clear = 0x1},
//       {.offset = 0x040C, .name = "PLL_ID", .reset = 0x0E21, .read_only = ~0u},
//   };
//
//   class Pll : public RegisterBlock {
//    public:
//     Pll(Clock& clock) : RegisterBlock(kPllRows), clock_(clock) {}
//    private:
//     uint32_t OnRead(const RegisterRow& row, uint32_t value) override {
//       switch (row.offset) {
//         case 0x0404: return clock_.Reached(locked_at_) ? 1 : 0;  // LOCKED
//         default: return value;
//       }
//     }
//     void OnWrite(const RegisterRow& row, uint32_t) override {
//       switch (row.offset) {
//         case 0x0400: locked_at_ = clock_.After(Microseconds(50)); break;  // relock
//         default: break;
//       }
//     }
//     Clock& clock_;
//     uint64_t locked_at_ = 0;
//   };
//
// Rows are sorted by offset, dword-aligned and unique, and a row's fields lie
// inside the register without overlapping (the constructor checks). Values that come from the board or the part rather than the
// family (device ID, fuses, design revisions) are set by the model's
// constructor with SetValue. The owner of the block attaches it to the
// register file once; every row is then found by its dword in one step.

#include <cstdint>
#include <functional>
#include <span>
#include <vector>

namespace sim {

class RegisterFile;

enum class RegisterHook : uint8_t { kNone = 0, kRead = 1, kWrite = 2, kReadWrite = 3 };

// A named field of a register: `width` bits from bit `shift`.
struct RegisterField {
  const char* name = "";
  uint8_t shift = 0;
  uint8_t width = 1;

  constexpr uint32_t Mask() const { return (width >= 32 ? ~0u : (1u << width) - 1) << shift; }
  // The field's value out of a register value.
  constexpr uint32_t Extract(uint32_t value) const { return (value & Mask()) >> shift; }
  // The register value with the field set to `field` (cut to its width).
  constexpr uint32_t Deposit(uint32_t value, uint32_t field) const {
    return (value & ~Mask()) | ((field << shift) & Mask());
  }
};

struct RegisterRow {
  uint32_t offset = 0;
  const char* name = "";
  uint32_t reset = 0;
  uint32_t read_only = 0;
  uint32_t write_one_to_clear = 0;
  uint32_t clear_on_read = 0;
  RegisterHook hook = RegisterHook::kNone;
  std::span<const RegisterField> fields = {};
};

class RegisterBlock {
 public:
  // rows must outlive the block (a constant table). Throws std::logic_error
  // for rows that are unsorted, unaligned or repeated, and for fields
  // outside their register or over each other.
  explicit RegisterBlock(std::span<const RegisterRow> rows);
  virtual ~RegisterBlock() = default;
  RegisterBlock(const RegisterBlock&) = delete;
  RegisterBlock& operator=(const RegisterBlock&) = delete;

  // Claims every row's register in the register file. Blocks with more than
  // their rows (pads, engines) extend it.
  virtual void Attach(RegisterFile& registers);

  // The model's own view: the stored value, bypassing masks and hooks.
  // Throws std::logic_error for an offset without a row.
  uint32_t Value(uint32_t offset) const;
  void SetValue(uint32_t offset, uint32_t value);
  // The same by one of the block's own rows (an element of rows()), found
  // without a search: for hooks that run on every access.
  uint32_t Value(const RegisterRow& row) const { return values_[IndexOfRow(row)]; }
  void SetValue(const RegisterRow& row, uint32_t value) { values_[IndexOfRow(row)] = value; }
  // A field of a stored value, by the same view.
  uint32_t FieldValue(uint32_t offset, const RegisterField& field) const { return field.Extract(Value(offset)); }
  void SetField(uint32_t offset, const RegisterField& field, uint32_t value) {
    SetValue(offset, field.Deposit(Value(offset), value));
  }

  std::span<const RegisterRow> rows() const { return rows_; }
  // The row at an offset, or null.
  const RegisterRow* Row(uint32_t offset) const;

 protected:
  // The value a read of a hooked register returns; value is the stored one.
  virtual uint32_t OnRead(const RegisterRow&, uint32_t value) { return value; }
  // Called after a write to a hooked register has been stored; value is what
  // was written.
  virtual void OnWrite(const RegisterRow&, uint32_t) {}

 private:
  // The register file calls the rows' registers directly.
  friend class RegisterFile;
  uint32_t ReadRow(size_t index) {
    const RegisterRow& row = rows_[index];
    const uint32_t value = HasHook(row, RegisterHook::kRead) ? OnRead(row, values_[index]) : values_[index];
    values_[index] &= ~row.clear_on_read;
    return value;
  }
  void WriteRow(size_t index, uint32_t value) {
    const RegisterRow& row = rows_[index];
    const uint32_t old = values_[index];
    const uint32_t w1c = row.write_one_to_clear & ~row.read_only;
    values_[index] = (old & row.read_only) | (value & ~row.read_only & ~w1c) | (old & w1c & ~value);
    if (HasHook(row, RegisterHook::kWrite)) OnWrite(row, value);
  }
  static bool HasHook(const RegisterRow& row, RegisterHook hook) {
    return (static_cast<uint8_t>(row.hook) & static_cast<uint8_t>(hook)) != 0;
  }
  int IndexOf(uint32_t offset) const;
  size_t RowIndex(uint32_t offset) const;
  size_t IndexOfRow(const RegisterRow& row) const {
    const std::less<const RegisterRow*> before;
    if (before(&row, rows_.data()) || !before(&row, rows_.data() + rows_.size())) NotARow(row);
    return static_cast<size_t>(&row - rows_.data());
  }
  [[noreturn]] static void NotARow(const RegisterRow& row);

  std::span<const RegisterRow> rows_;
  std::vector<uint32_t> values_;
};

}  // namespace sim
