/*
 * Interprets command tables of a video-BIOS image. QupaRunCommandTable copies the caller's
 * parameter block into a fixed-size space, runs a QupaParserContext over the image and copies the
 * space back. The context decodes each opcode through a table built at compile time and keeps a
 * stack of table frames for calls. A run stops at the final table end, on an error status or an
 * out-of-bounds throw, or when its instruction or delay budget is spent.
 */
#include "devlib/core/QupaInterpreter.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <new>

#include "devlib/core/CEnvironment.h"
#include "devlib/core/QupaImage.h"
#include "devlib/core/QupaParserContext.h"
#include "devlib/core/QupaServices.h"

namespace devlib {
namespace qupa {
namespace {

// The decoded form of one opcode. headerSize is how far ip moves before the handler runs; handlers
// of 0-sized entries read their operands from instruction_ and move ip themselves.
struct OpcodeEntry {
  Operation operation = Operation::kInvalid;
  uint8_t argument = 0;  // destination kind, jump condition or IO mode
  uint8_t headerSize = 0;
};

// The sixteen groups of six opcodes, one per destination kind.
struct OpcodeGroup {
  // Opcodes first to first + 5 run this operation with destination kinds 0 to 5.
  uint8_t first;
  Operation operation;
};
// Together with kSingles, these groups cover opcodes 1 to 122 with no overlap. Example: opcode 45
// is kAdd with destination kind 2.
constexpr OpcodeGroup kGroups[] = {
    {1, Operation::kMove},
    {7, Operation::kAnd},
    {13, Operation::kOr},
    {19, Operation::kShiftLeftImm},
    {25, Operation::kShiftRightImm},
    {31, Operation::kMul},
    {37, Operation::kDiv},
    {43, Operation::kAdd},
    {49, Operation::kSub},
    {60, Operation::kCompare},
    {74, Operation::kTest},
    {84, Operation::kClear},
    {92, Operation::kMask},
    {103, Operation::kXor},
    {109, Operation::kShiftLeft},
    {115, Operation::kShiftRight},
};

struct SingleOpcode {
  uint8_t opcode;
  OpcodeEntry entry;
};
// Opcode values with no entry here or in a group keep the default kInvalid.
constexpr SingleOpcode kSingles[] = {
    {55, {Operation::kSetRegisterPort, 0, 0}},
    {56, {Operation::kSetIOMode, 1, 0}},
    {57, {Operation::kSetIOMode, 2, 0}},
    {58, {Operation::kSetRegisterBlock, 0, 0}},
    {59, {Operation::kSetFBWindow, 0, 2}},
    {66, {Operation::kSwitch, 0, 2}},
    {67, {Operation::kJump, kAlways, 0}},
    {68, {Operation::kJump, kEqual, 0}},
    {69, {Operation::kJump, kBelow, 0}},
    {70, {Operation::kJump, kAbove, 0}},
    {71, {Operation::kJump, kBelowOrEqual, 0}},
    {72, {Operation::kJump, kAboveOrEqual, 0}},
    {73, {Operation::kJump, kNotEqual, 0}},
    {80, {Operation::kDelayMs, 0, 0}},
    {81, {Operation::kDelayUs, 0, 0}},
    {82, {Operation::kCall, 0, 0}},
    {83, {Operation::kUnsupported, 0, 0}},
    {90, {Operation::kNop, 0, 1}},
    {91, {Operation::kEnd, 0, 1}},
    {98, {Operation::kHook, 0, 0}},
    {99, {Operation::kUnsupported, 0, 0}},
    {100, {Operation::kUnsupported, 0, 0}},
    {101, {Operation::kUnsupported, 0, 0}},
    {102, {Operation::kSetDataBlock, 0, 0}},
    {121, {Operation::kHook, 0, 0}},
    {122, {Operation::kSkipData, 0, 0}},
};

// Built at compile time. Each group fills six entries with header size 2 and the destination kind
// as the argument, then the singles are written in.
constexpr std::array<OpcodeEntry, kLastOpcode + 1> MakeOpcodeTable() {
  std::array<OpcodeEntry, kLastOpcode + 1> table{};
  for (const OpcodeGroup& group : kGroups) {
    for (uint8_t kind = 0; kind < 6; ++kind) table[group.first + kind] = {group.operation, kind, 2};
  }
  for (const SingleOpcode& single : kSingles) table[single.opcode] = single.entry;
  return table;
}
constexpr std::array<OpcodeEntry, kLastOpcode + 1> kOpcodeTable = MakeOpcodeTable();

}  // namespace

uint32_t QupaParserContext::Run(uint8_t index) {
  // The IO-program list starts after the common header of data table kQupaIOPrograms. A 0 disables
  // indirect register access for the whole run.
  const uint32_t ioTable = GetMasterDataTable(image_).Entry(kQupaIOPrograms);
  ioProgramStart_ = ioTable == 0 ? 0 : ioTable + kQupaCommonHeaderSize;
  ioProgramPos_ = ioProgramStart_;
  // A run of an absent table counts as success and executes nothing.
  if (QupaCommandTableOffset(image_, index) == 0) return kQupaStatusOk;
  nextTable_ = index;
  uint32_t executed = 0;
  try {
    do {
      // EnterTable runs only while a call is pending, and Call sets that state to push the
      // callee's frame.
      if (status_ == kCallPending) EnterTable();
      // Statuses above kTableEnd are errors or budget stops, and they end the run.
      if (status_ > kTableEnd) break;
      status_ = kRunning;
      while (status_ == kRunning) {
        // The count spans every table the run enters, so one budget bounds nested calls and loops
        // alike.
        if (++executed > kQupaInstructionBudget) {
          status_ = kQupaStatusBudgetSpent;
          break;
        }
        Execute();
      }
    } while (!frames_.empty() && status_ <= kTableEnd);
  } catch (const OutOfBounds&) {
    // OutOfBounds, thrown among others for a call deeper than kQupaCallDepth, ends the whole run
    // with this status.
    status_ = kQupaStatusOutOfBounds;
  }
  // Frames are dropped on every exit, error or not.
  frames_.clear();
  // Only a run that reached its final table end reports kQupaStatusOk; any other status passes
  // through unchanged.
  return status_ == kTableEnd ? kQupaStatusOk : status_;
}

void QupaParserContext::EnterTable() {
  const uint32_t table = QupaCommandTableOffset(image_, nextTable_);
  if (table == 0) {
    status_ = kQupaStatusAbsentTable;
    return;
  }
  if (frames_.size() >= kQupaCallDepth) throw OutOfBounds{};
  // The workspace size is header byte 4 rounded up to whole dwords: 5 gives 8, and 8 stays 8.
  const uint32_t workspaceBytes = (Byte(table + 4) + 3u) & ~3u;
  // The frame and its workspace come from one allocation, and the frame is constructed in place at
  // its start.
  void* block = QupaHw_AllocWorkspace(sizeof(TableFrame) + workspaceBytes);
  if (block == nullptr) {
    status_ = kQupaStatusNoMemory;
    return;
  }
  // ip starts after the 6-byte command header. Jump and switch targets are relative to the table's
  // start.
  frames_.emplace_back(new (block) TableFrame{table, table + kQupaCommandHeaderSize, workspaceBytes});
  status_ = kRunning;
}

void QupaParserContext::EndTable() {
  status_ = kTableEnd;
  frames_.pop_back();
  // Takes back what Call added to psBase_ for this caller, restoring the caller's parameter base.
  if (!frames_.empty()) psBase_ -= CallerParameterDwords(frame());
}

void QupaParserContext::Execute() {
  // instruction_ keeps the opcode's address, and handlers read fixed operands relative to it while
  // ip moves on.
  instruction_ = frame().ip;
  const uint8_t opcode = Byte(instruction_);
  // Opcode 0 and any opcode past kLastOpcode stop the run with kQupaStatusBadOpcode.
  if (opcode == 0 || opcode > kLastOpcode) {
    status_ = kQupaStatusBadOpcode;
    return;
  }
  const OpcodeEntry& entry = kOpcodeTable[opcode];
  // End is handled before ip moves, because EndTable pops the frame that ip belongs to.
  if (entry.operation == Operation::kEnd) {
    EndTable();
    return;
  }
  frame().ip += entry.headerSize;
  destKind_ = entry.argument;
  // The attribute byte holds the source kind in bits 0-2, the source alignment in bits 3-5 and the
  // destination alignment in bits 6-7. Example: 0x4A gives kind 2, source alignment 1 and
  // destination alignment 1.
  if (entry.headerSize == 2) {
    const uint8_t attribute = Byte(instruction_ + 1);
    sourceKind_ = attribute & 7;
    sourceAlign_ = (attribute >> 3) & 7;
    destAlign_ = attribute >> 6;
  }
  switch (entry.operation) {
    case Operation::kMove:
      Move();
      break;
    case Operation::kAnd:
    case Operation::kOr:
    case Operation::kXor:
    case Operation::kAdd:
    case Operation::kSub:
    case Operation::kShiftLeft:
    case Operation::kShiftRight:
      Logic(entry.operation);
      break;
    case Operation::kShiftLeftImm:
    case Operation::kShiftRightImm:
      ShiftImmediate(entry.operation == Operation::kShiftLeftImm);
      break;
    case Operation::kMul:
    case Operation::kDiv:
    case Operation::kCompare:
    case Operation::kTest:
      Arithmetic(entry.operation);
      break;
    case Operation::kClear:
      Clear();
      break;
    case Operation::kMask:
      Mask();
      break;
    case Operation::kSetRegisterPort:
      ioMode_ = 0;
      // Setting a port turns IO mode off, so register access goes through the IO programs. The
      // instruction takes 3 bytes, and only the byte after the opcode is used.
      registerPort_ = Byte(instruction_ + 1);
      frame().ip += 3;
      break;
    case Operation::kSetIOMode:
      // IO mode 1 or 2 takes precedence over the register port in ReadRegister and WriteRegister.
      ioMode_ = entry.argument;
      frame().ip += 1;
      break;
    case Operation::kSetRegisterBlock:
      registerBlock_ = Word(instruction_ + 1);
      frame().ip += 3;
      break;
    case Operation::kSetFBWindow: {
      const uint32_t source = Get(sourceKind_);
      // The window is the source field selected by the source alignment, shifted down to bit 0.
      fbWindow_ = (source >> kAlignShift[sourceAlign_]) & kAlignMask[sourceAlign_];
      break;
    }
    case Operation::kSwitch:
      Switch();
      break;
    case Operation::kJump:
      Jump(entry.argument);
      break;
    case Operation::kDelayMs:
    case Operation::kDelayUs:
      sourceValue_ = Byte(instruction_ + 1);
      frame().ip += 2;
      // Delays add up over the run. The delay that pushes the total past kQupaDelayBudgetUs is not
      // performed and stops the run. One millisecond delay can add at most 255 ms.
      delayedUs_ += entry.operation == Operation::kDelayMs ? sourceValue_ * 1000ull : sourceValue_;
      if (delayedUs_ > kQupaDelayBudgetUs) {
        status_ = kQupaStatusBudgetSpent;
      } else if (entry.operation == Operation::kDelayMs) {
        QupaHw_DelayMs(sourceValue_);
      } else {
        QupaHw_DelayUs(sourceValue_);
      }
      break;
    case Operation::kCall:
      Call();
      break;
    case Operation::kHook:
      sourceValue_ = Byte(instruction_ + 1);
      frame().ip += 2;
      QupaHw_Hook(sourceValue_);
      break;
    case Operation::kSetDataBlock:
      SetDataBlock();
      break;
    case Operation::kSkipData:
      // Skips inline data: a 16-bit length after the opcode, plus the 3 bytes of the instruction
      // itself.
      frame().ip += Word(instruction_ + 1) + 3u;
      break;
    case Operation::kNop:
    case Operation::kEnd:
      break;
    case Operation::kUnsupported:
    // Opcodes 83 and 99-101, and any code without an entry, stop the run with
    // kQupaStatusUnsupported.
    case Operation::kInvalid:
      status_ = kQupaStatusUnsupported;
      break;
  }
}


void QupaParserContext::Move() {
  // With a nonzero source alignment only part of the destination changes, so its old value must be
  // read. A full move only steps over the destination operand.
  if (sourceAlign_ != 0) {
    destValue_ = GetDestination();
  } else {
    SkipDestination();
  }
  sourceValue_ = Get(sourceKind_);
  if (sourceAlign_ != 0) {
    destValue_ = (destValue_ & ~DestinationField()) | Align(sourceValue_);
  } else {
    destValue_ = sourceValue_;
  }
  Put();
}

void QupaParserContext::Logic(Operation operation) {
  destValue_ = GetDestination();
  sourceValue_ = Get(sourceKind_);
  const uint32_t source = Align(sourceValue_);
  switch (operation) {
    case Operation::kAnd:
      // AND acts only inside the destination field. The source bits are moved to the destination
      // position, and every bit outside the field is ORed in as 1 so it survives.
      destValue_ &= ((sourceValue_ >> kAlignShift[sourceAlign_]) << kDestShift[destAlign_]) | ~DestinationField();
      break;
    case Operation::kOr:
      destValue_ |= source;
      break;
    case Operation::kXor:
      destValue_ ^= source;
      break;
    case Operation::kAdd:
      destValue_ += source;
      break;
    case Operation::kSub:
      destValue_ -= source;
      break;
    case Operation::kShiftLeft:
      // Shift counts use the low five bits, so a count of 33 shifts by 1.
      destValue_ <<= source & 31;
      break;
    default:
      destValue_ >>= source & 31;
      break;
  }
  Put();
}

void QupaParserContext::ShiftImmediate(bool left) {
  const uint32_t field = kAlignMask[sourceAlign_] << kAlignShift[sourceAlign_];
  destValue_ = GetDestination();
  // The count byte follows the destination operand. Only bits inside the source-alignment field
  // move; bits shifted out of the field are lost, and bits outside it are kept.
  const uint32_t count = NextByte() & 31u;
  const uint32_t bits = destValue_ & field;
  destValue_ = (destValue_ & ~field) | ((left ? bits << count : bits >> count) & field);
  Put();
}

void QupaParserContext::Arithmetic(Operation operation) {
  const auto [destination, source] = GetBothAligned();
  switch (operation) {
    case Operation::kMul:
      // These operations write quotient_, remainder_ or compareFlag_, never the destination.
      quotient_ = destination * source;
      break;
    case Operation::kDiv:
      // Division by zero gives a quotient and remainder of 0 instead of trapping.
      quotient_ = source == 0 ? 0 : destination / source;
      remainder_ = source == 0 ? 0 : destination % source;
      break;
    case Operation::kCompare:
      // compareFlag_ is 0 for below, 1 for equal and 2 for above, which Jump tests. Test gives 1
      // when no bits are shared and 3 when some are, so after Test kEqual jumps on no match and
      // kNotEqual on any match.
      compareFlag_ = destination == source ? 1 : destination < source ? 0 : 2;
      break;
    default:
      compareFlag_ = (destination & source) != 0 ? 3 : 1;
      break;
  }
}

void QupaParserContext::Clear() {
  destValue_ = GetDestination();
  destValue_ &= ~(kAlignMask[sourceAlign_] << kAlignShift[sourceAlign_]);
  Put();
}

void QupaParserContext::Mask() {
  destValue_ = GetDestination();
  const uint32_t width = ImmediateWidth();
  // Example: width 1, destination shift 8, AND value 0x0F and OR value 0x30 make bits 8-15 (old &
  // 0x0F) | 0x30 and leave the other bits as they were.
  const uint32_t ones = Ones(width * 8);
  const uint32_t andValue = Bytes(frame().ip, width);
  const uint32_t orValue = Bytes(frame().ip + width, width);
  frame().ip += 2 * width;
  const uint32_t shift = kDestShift[destAlign_];
  const uint32_t keep = (andValue << shift) | ~(ones << shift);
  destValue_ = (destValue_ & keep) | ((orValue & ones) << shift);
  Put();
}

void QupaParserContext::Switch() {
  // A case list follows the instruction. Each case is a kSwitchCase byte, a value of the immediate
  // width and a 16-bit target relative to the table start, and two kSwitchEnd bytes close the
  // list. Example: with width 1, each case takes 4 bytes.
  uint32_t source = Get(sourceKind_);
  source = (source >> kAlignShift[sourceAlign_]) & kAlignMask[sourceAlign_];
  const uint32_t width = ImmediateWidth();
  uint32_t& ip = frame().ip;
  for (;;) {
    const uint8_t first = Byte(ip);
    if (first == kSwitchEnd && Byte(ip + 1) == kSwitchEnd) {
      ip += 2;
      return;
    }
    // Any other byte ends the scan with ip left on it, and that byte then executes as the next
    // instruction.
    if (first != kSwitchCase) return;
    const uint32_t value = Bytes(ip + 1, width);
    const uint16_t target = Word(ip + 1 + width);
    if (value == source) {
      ip = frame().tableStart + target;
      return;
    }
    ip += 1 + width + 2;
  }
}

void QupaParserContext::Jump(uint8_t condition) {
  const uint8_t flag = compareFlag_;
  bool taken = false;
  switch (condition) {
    case kAlways:
      taken = true;
      break;
    case kEqual:
      taken = flag == 1;
      break;
    case kBelow:
      taken = flag == 0;
      break;
    case kAbove:
      taken = flag == 2;
      break;
    case kBelowOrEqual:
      taken = flag == 1 || flag == 0;
      break;
    case kAboveOrEqual:
      taken = flag == 1 || flag == 2;
      break;
    default:
      taken = flag != 1;
      break;
  }
  const uint16_t target = Word(instruction_ + 1);
  // A jump takes 3 bytes: the opcode and a 16-bit target relative to the table start. A jump not
  // taken continues right after it.
  frame().ip = taken ? frame().tableStart + target : instruction_ + 3;
}

void QupaParserContext::Call() {
  const uint8_t table = Byte(instruction_ + 1);
  frame().ip += 2;
  // A call to an absent table is skipped like a no-op.
  if (QupaCommandTableOffset(image_, table) == 0) return;
  nextTable_ = table;
  // The callee's parameters start past the caller's CallerParameterDwords, and EndTable moves the
  // base back.
  psBase_ += CallerParameterDwords(frame());
  status_ = kCallPending;
}

void QupaParserContext::SetDataBlock() {
  const uint8_t selector = Byte(instruction_ + 1);
  frame().ip += 2;
  // Selector 0 clears the block, kCurrentTableBlock selects the current command table, and any
  // other selector takes a data-table list entry, which is 0 when absent.
  if (selector == 0) {
    dataBlock_ = 0;
  } else if (selector == kCurrentTableBlock) {
    // tableStart came from a 16-bit list entry, so the cast loses nothing.
    dataBlock_ = static_cast<uint16_t>(frame().tableStart);
  } else {
    dataBlock_ = GetMasterDataTable(image_).Entry(selector);
  }
}

}  // namespace qupa

uint32_t QupaRunCommandTable(QupaParserParams* params, uint8_t index) {
  // A non-null block of zero dwords is refused and logged before any run.
  if (params->parameterSpace != nullptr && params->parameterSpaceDwords == 0) {
    LogStream() << "QupaRunCommandTable() - parameter block of 0 dwords, table " << std::dec << int{index}
                << std::endl;
    FlushLog();
    return kQupaStatusEmptyBlock;
  }
  std::array<uint32_t, kQupaParameterSpaceDwords> space{};
  // At most kQupaParameterSpaceDwords dwords are copied in and back. Dwords beyond that in a
  // longer caller block stay untouched, and a shorter block leaves zeros in the rest of the run's
  // space. A null block copies nothing.
  const uint32_t dwords =
      std::min(params->parameterSpace == nullptr ? 0u : params->parameterSpaceDwords, kQupaParameterSpaceDwords);
  std::copy_n(params->parameterSpace, dwords, space.begin());
  qupa::QupaParserContext context(params->biosImage, space.data());
  const uint32_t status = context.Run(index);
  // Results are copied back whatever the status, so a failed run can still change the caller's
  // block.
  std::copy_n(space.begin(), dwords, params->parameterSpace);
  return status;
}

}  // namespace devlib
