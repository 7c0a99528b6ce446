#include "devlib/core/QupaInterpreter.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "devlib/core/QupaImage.h"
#include "devlib/core/QupaServices.h"

namespace devlib {
namespace {

// Operand kinds: destinations use 0-5 (REG, PS, WS, FB, PLL, MC), sources
// 0-7 with ID and IMM at 4 and 5 and PLL and MC moved to 6 and 7.
enum Kind : uint8_t { kReg = 0, kPS = 1, kWS = 2, kFB = 3, kID = 4, kImm = 5, kPLL = 6, kMC = 7 };
enum DestinationKind : uint8_t { kDestinationPLL = 4 };
constexpr std::array<uint8_t, 6> kDestinationSourceKind = {kReg, kPS, kWS, kFB, kPLL, kMC};

constexpr std::array<uint32_t, 8> kAlignMask = {0xFFFFFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFF, 0xFF, 0xFF, 0xFF};
constexpr std::array<uint32_t, 8> kAlignShift = {0, 0, 8, 16, 0, 8, 16, 24};
constexpr std::array<uint32_t, 4> kDestShift = {0, 8, 16, 24};

// Internal statuses of the run loop.
constexpr uint32_t kRunning = 0;
constexpr uint32_t kCallPending = 1;
constexpr uint32_t kTableEnd = 0x10;

constexpr uint8_t kLastOpcode = 122;
constexpr uint8_t kSwitchCase = 'c';
constexpr uint8_t kSwitchEnd = 0x5A;
constexpr uint8_t kCurrentTableBlock = 0xFF;

// Work-space slots with a meaning of their own.
enum Slot : uint8_t {
  kQuotient = 0x40,
  kRemainder = 0x41,
  kDataBlock = 0x42,
  kBitNumber = 0x43,
  kBitMask = 0x44,
  kBitMaskComplement = 0x45,
  kFBWindow = 0x46,
  kIOAttribute = 0x47,
};

// Jump conditions on the compare flag.
enum Condition : uint8_t { kAlways, kEqual, kBelow, kAbove, kBelowOrEqual, kAboveOrEqual, kNotEqual };

enum class Operation : uint8_t {
  kInvalid,
  kMove,
  kAnd,
  kOr,
  kShiftLeftImm,
  kShiftRightImm,
  kMul,
  kDiv,
  kAdd,
  kSub,
  kCompare,
  kTest,
  kClear,
  kMask,
  kXor,
  kShiftLeft,
  kShiftRight,
  kSetRegisterPort,
  kSetIOMode,
  kSetRegisterBlock,
  kSetFBWindow,
  kSwitch,
  kJump,
  kDelayMs,
  kDelayUs,
  kCall,
  kUnsupported,
  kNop,
  kEnd,
  kHook,
  kSetDataBlock,
  kSkipData,
};

struct OpcodeEntry {
  Operation operation = Operation::kInvalid;
  uint8_t argument = 0;  // destination kind, jump condition or IO mode
  uint8_t headerSize = 0;
};

// The sixteen groups of six opcodes, one per destination kind.
struct OpcodeGroup {
  uint8_t first;
  Operation operation;
};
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

constexpr std::array<OpcodeEntry, kLastOpcode + 1> MakeOpcodeTable() {
  std::array<OpcodeEntry, kLastOpcode + 1> table{};
  for (const OpcodeGroup& group : kGroups) {
    for (uint8_t kind = 0; kind < 6; ++kind) table[group.first + kind] = {group.operation, kind, 2};
  }
  for (const SingleOpcode& single : kSingles) table[single.opcode] = single.entry;
  return table;
}
constexpr std::array<OpcodeEntry, kLastOpcode + 1> kOpcodeTable = MakeOpcodeTable();

// IO opcodes of the indirect IO programs.
enum IOOpcode : uint8_t {
  kIOEndOfList = 0,
  kIOStart = 1,
  kIORead = 2,
  kIOWrite = 3,
  kIOClear = 4,
  kIOSet = 5,
  kIOFromIndex = 6,
  kIOFromAttribute = 7,
  kIOFromValue = 8,
  kIOEnd = 9,
};
constexpr std::array<uint8_t, 10> kIOEntryLength = {1, 2, 3, 3, 3, 3, 4, 4, 4, 3};

// A read outside the image, the work space or the parameter space.
struct OutOfBounds {};
// The run's instruction or time budget is spent.
struct BudgetSpent {};

// How many instructions run between two looks at the machine's clock.
constexpr uint32_t kClockCheckInterval = 1024;

uint32_t Ones(uint32_t width) { return 0xFFFFFFFFu >> ((32u - width) & 31u); }

// One running table: its place in the image, the next byte to execute, and
// its work space, which follows the frame in the same allocation.
struct TableFrame {
  uint32_t tableStart;
  uint32_t ip;
  uint32_t workspaceBytes;
  uint32_t* Workspace() { return reinterpret_cast<uint32_t*>(this + 1); }
};

struct FrameRelease {
  void operator()(TableFrame* frame) const {
    frame->~TableFrame();
    QupaHw_FreeWorkspace(frame);
  }
};
using FramePtr = std::unique_ptr<TableFrame, FrameRelease>;

class QupaParserContext {
 public:
  QupaParserContext(const uint8_t* image, uint32_t* parameterSpace) : image_(image), ps_(parameterSpace) {}

  uint32_t Run(uint8_t index);

 private:
  // Image access.
  uint8_t Byte(uint32_t offset) const;
  uint16_t Word(uint32_t offset) const;
  uint32_t Bytes(uint32_t offset, uint32_t width) const;
  uint8_t NextByte() { return Byte(frame().ip++); }
  uint16_t NextWord() {
    const uint16_t value = Word(frame().ip);
    frame().ip += 2;
    return value;
  }

  TableFrame& frame() { return *frames_.back(); }
  // Counts units of work (instructions, SWITCH cases, IO-program entries)
  // against the instruction budget, and now and then the machine's time
  // since the run began against the time budget.
  void Spend(uint32_t units);
  void CheckTime(uint64_t ahead = 0);
  void Delay(bool milliseconds, uint32_t count);
  uint32_t CallerParameterDwords(const TableFrame& frame) const { return (Byte(frame.tableStart + 5) & 0x7F) >> 2; }
  uint32_t& ParameterDword(uint32_t index);
  uint32_t& WorkspaceDword(uint32_t slot);

  void EnterTable();
  void EndTable();
  void Execute();

  // Operand readers by source kind, and writers by destination kind.
  uint32_t Get(uint8_t kind);
  uint32_t GetDestination() { return Get(kDestinationSourceKind[destKind_]); }
  void SkipDestination() { frame().ip += destKind_ == kReg ? 2 : 1; }
  void Put();
  uint32_t GetWS(uint8_t slot);
  void PutWS(uint8_t slot, uint32_t value);
  uint32_t GetImmediate();
  uint32_t ImmediateWidth() const;
  uint32_t Align(uint32_t source) const {
    return ((source >> kAlignShift[sourceAlign_]) & kAlignMask[sourceAlign_]) << kDestShift[destAlign_];
  }
  uint32_t DestinationField() const { return kAlignMask[sourceAlign_] << kDestShift[destAlign_]; }
  // Reads both operands and aligns them to bit 0 (d, s).
  std::pair<uint32_t, uint32_t> GetBothAligned();

  // Registers through the IO mode and the register port.
  uint32_t ReadRegister();
  void WriteRegister(uint32_t value);
  uint32_t RunIOProgram();
  void RunIOEntry(uint8_t opcode, uint32_t at);

  // Operations.
  void Move();
  void Logic(Operation operation);
  void ShiftImmediate(bool left);
  void Arithmetic(Operation operation);
  void Clear();
  void Mask();
  void Switch();
  void Jump(uint8_t condition);
  void Call();
  void SetDataBlock();

  const uint8_t* image_;
  uint32_t* ps_;
  std::vector<FramePtr> frames_;
  uint32_t psBase_ = 0;
  uint32_t ioProgramStart_ = 0;
  uint32_t ioProgramPos_ = 0;
  uint32_t instruction_ = 0;
  uint64_t spent_ = 0;
  uint64_t sinceClockCheck_ = 0;
  uint64_t startUs_ = 0;

  uint32_t status_ = kCallPending;
  uint8_t nextTable_ = 0;
  uint32_t sourceValue_ = 0;
  uint32_t destValue_ = 0;
  uint32_t quotient_ = 0;
  uint32_t remainder_ = 0;
  uint32_t operandIndex_ = 0;
  uint32_t fbWindow_ = 0;
  uint32_t ioData_ = 0;
  uint16_t registerBlock_ = 0;
  uint16_t dataBlock_ = 0;
  uint16_t ioAttribute_ = 0;
  uint8_t destAlign_ = 0;
  uint8_t sourceAlign_ = 0;
  uint8_t destKind_ = 0;
  uint8_t sourceKind_ = 0;
  uint8_t ioMode_ = 0;
  uint8_t compareFlag_ = 0;
  uint8_t bitNumber_ = 0;
  uint8_t registerPort_ = 0;
};

uint8_t QupaParserContext::Byte(uint32_t offset) const {
  if (!QupaInImage(offset, 1)) throw OutOfBounds{};
  return image_[offset];
}

uint16_t QupaParserContext::Word(uint32_t offset) const {
  if (!QupaInImage(offset, 2)) throw OutOfBounds{};
  return QupaWord(image_, offset);
}

uint32_t QupaParserContext::Bytes(uint32_t offset, uint32_t width) const {
  if (!QupaInImage(offset, width)) throw OutOfBounds{};
  uint32_t value = 0;
  for (uint32_t i = 0; i < width; ++i) value |= uint32_t{image_[offset + i]} << (8 * i);
  return value;
}

uint32_t& QupaParserContext::ParameterDword(uint32_t index) {
  if (psBase_ + index >= kQupaParameterSpaceDwords) throw OutOfBounds{};
  return ps_[psBase_ + index];
}

uint32_t& QupaParserContext::WorkspaceDword(uint32_t slot) {
  if ((slot + 1) * 4 > frame().workspaceBytes) throw OutOfBounds{};
  return frame().Workspace()[slot];
}

void QupaParserContext::Spend(uint32_t units) {
  spent_ += units;
  if (spent_ > kQupaInstructionBudget) throw BudgetSpent{};
  sinceClockCheck_ += units;
  if (sinceClockCheck_ >= kClockCheckInterval) CheckTime();
}

void QupaParserContext::CheckTime(uint64_t ahead) {
  sinceClockCheck_ = 0;
  if (QupaHw_NowUs() - startUs_ + ahead > kQupaTimeBudgetUs) throw BudgetSpent{};
}

void QupaParserContext::Delay(bool milliseconds, uint32_t count) {
  CheckTime(milliseconds ? count * 1000ull : count);
  if (milliseconds) {
    QupaHw_DelayMs(count);
  } else {
    QupaHw_DelayUs(count);
  }
  CheckTime();
}

uint32_t QupaParserContext::Run(uint8_t index) {
  const uint32_t ioTable = GetMasterDataTable(image_).Entry(kQupaIOPrograms);
  ioProgramStart_ = ioTable == 0 ? 0 : ioTable + kQupaCommonHeaderSize;
  ioProgramPos_ = ioProgramStart_;
  if (QupaCommandTableOffset(image_, index) == 0) return kQupaStatusOk;
  nextTable_ = index;
  startUs_ = QupaHw_NowUs();
  try {
    do {
      if (status_ == kCallPending) EnterTable();
      if (status_ > kTableEnd) break;
      status_ = kRunning;
      while (status_ == kRunning) {
        Spend(1);
        Execute();
      }
    } while (!frames_.empty() && status_ <= kTableEnd);
  } catch (const OutOfBounds&) {
    status_ = kQupaStatusOutOfBounds;
  } catch (const BudgetSpent&) {
    status_ = kQupaStatusBudgetSpent;
  }
  frames_.clear();
  return status_ == kTableEnd ? kQupaStatusOk : status_;
}

void QupaParserContext::EnterTable() {
  const uint32_t table = QupaCommandTableOffset(image_, nextTable_);
  if (table == 0) {
    status_ = kQupaStatusAbsentTable;
    return;
  }
  if (frames_.size() >= kQupaCallDepth) throw OutOfBounds{};
  const uint32_t workspaceBytes = (Byte(table + 4) + 3u) & ~3u;
  void* block = QupaHw_AllocWorkspace(sizeof(TableFrame) + workspaceBytes);
  if (block == nullptr) {
    status_ = kQupaStatusNoMemory;
    return;
  }
  frames_.emplace_back(new (block) TableFrame{table, table + kQupaCommandHeaderSize, workspaceBytes});
  status_ = kRunning;
}

void QupaParserContext::EndTable() {
  status_ = kTableEnd;
  frames_.pop_back();
  if (!frames_.empty()) psBase_ -= CallerParameterDwords(frame());
}

void QupaParserContext::Execute() {
  instruction_ = frame().ip;
  const uint8_t opcode = Byte(instruction_);
  if (opcode == 0 || opcode > kLastOpcode) {
    status_ = kQupaStatusBadOpcode;
    return;
  }
  const OpcodeEntry& entry = kOpcodeTable[opcode];
  if (entry.operation == Operation::kEnd) {
    EndTable();
    return;
  }
  frame().ip += entry.headerSize;
  destKind_ = entry.argument;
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
      registerPort_ = Byte(instruction_ + 1);
      frame().ip += 3;
      break;
    case Operation::kSetIOMode:
      ioMode_ = entry.argument;
      frame().ip += 1;
      break;
    case Operation::kSetRegisterBlock:
      registerBlock_ = Word(instruction_ + 1);
      frame().ip += 3;
      break;
    case Operation::kSetFBWindow: {
      const uint32_t source = Get(sourceKind_);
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
      Delay(entry.operation == Operation::kDelayMs, sourceValue_);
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
      frame().ip += Word(instruction_ + 1) + 3u;
      break;
    case Operation::kNop:
    case Operation::kEnd:
      break;
    case Operation::kUnsupported:
    case Operation::kInvalid:
      status_ = kQupaStatusUnsupported;
      break;
  }
}

uint32_t QupaParserContext::Get(uint8_t kind) {
  switch (kind) {
    case kReg:
      operandIndex_ = NextWord() + uint32_t{registerBlock_};
      return ReadRegister();
    case kPS:
      operandIndex_ = NextByte();
      return ParameterDword(operandIndex_);
    case kWS:
      return GetWS(NextByte());
    case kFB:
      operandIndex_ = NextByte() + fbWindow_ / 4;
      return QupaHw_ReadFB(operandIndex_);
    case kID:
      return Bytes(uint32_t{dataBlock_} + NextWord(), 4);
    case kImm:
      return GetImmediate();
    case kPLL:
      operandIndex_ = NextByte();
      return QupaHw_ReadPLL(operandIndex_);
    default:
      operandIndex_ = NextByte();
      return QupaHw_ReadMC(operandIndex_);
  }
}

void QupaParserContext::Put() {
  const uint32_t operand = instruction_ + 2;
  switch (destKind_) {
    case kReg:
      operandIndex_ = Word(operand) + uint32_t{registerBlock_};
      WriteRegister(destValue_);
      break;
    case kPS:
      operandIndex_ = Byte(operand);
      ParameterDword(operandIndex_) = destValue_;
      break;
    case kWS:
      PutWS(Byte(operand), destValue_);
      break;
    case kFB:
      operandIndex_ = Byte(operand) + fbWindow_ / 4;
      QupaHw_WriteFB(operandIndex_, destValue_);
      break;
    case kDestinationPLL:
      operandIndex_ = Byte(operand);
      QupaHw_WritePLL(operandIndex_, destValue_);
      break;
    default:
      operandIndex_ = Byte(operand);
      QupaHw_WriteMC(operandIndex_, destValue_);
      break;
  }
}

uint32_t QupaParserContext::GetWS(uint8_t slot) {
  switch (slot) {
    case kQuotient:
      return quotient_;
    case kRemainder:
      return remainder_;
    case kDataBlock:
      return dataBlock_;
    case kBitNumber:
      return 0;
    case kBitMask:
      return 1u << (bitNumber_ & 31);
    case kBitMaskComplement:
      return ~(1u << (bitNumber_ & 31));
    case kFBWindow:
      return fbWindow_;
    case kIOAttribute:
      return ioAttribute_;
    default:
      if (slot > kIOAttribute) return 0;
      return WorkspaceDword(slot);
  }
}

void QupaParserContext::PutWS(uint8_t slot, uint32_t value) {
  switch (slot) {
    case kQuotient:
      quotient_ = value;
      break;
    case kRemainder:
      remainder_ = value;
      break;
    case kDataBlock:
      dataBlock_ = static_cast<uint16_t>(value);
      break;
    case kBitNumber:
      bitNumber_ = static_cast<uint8_t>(value);
      break;
    case kFBWindow:
      fbWindow_ = value;
      break;
    case kIOAttribute:
      ioAttribute_ = static_cast<uint16_t>(value);
      break;
    default:
      if (slot < kQuotient) WorkspaceDword(slot) = value;
      break;
  }
}

uint32_t QupaParserContext::ImmediateWidth() const {
  if (sourceAlign_ == 0) return 4;
  return sourceAlign_ <= 3 ? 2 : 1;
}

uint32_t QupaParserContext::GetImmediate() {
  const uint32_t width = ImmediateWidth();
  const uint32_t value = Bytes(frame().ip, width);
  frame().ip += width;
  sourceAlign_ = width == 4 ? 0 : width == 2 ? 1 : 4;
  return value;
}

std::pair<uint32_t, uint32_t> QupaParserContext::GetBothAligned() {
  uint32_t destination = GetDestination();
  uint32_t source = Get(sourceKind_);
  source = (source >> kAlignShift[sourceAlign_]) & kAlignMask[sourceAlign_];
  destination = (destination >> kDestShift[destAlign_]) & kAlignMask[sourceAlign_];
  return {destination, source};
}

uint32_t QupaParserContext::ReadRegister() {
  if (ioMode_ != 0) return QupaHw_ModeRead(ioMode_, operandIndex_);
  if (registerPort_ == 0) return QupaHw_ReadReg(operandIndex_);
  ioData_ = registerPort_;
  return RunIOProgram();
}

void QupaParserContext::WriteRegister(uint32_t value) {
  if (ioMode_ != 0) {
    QupaHw_ModeWrite(ioMode_, operandIndex_, value);
  } else if (registerPort_ != 0) {
    ioData_ = registerPort_ + 0x80u;
    RunIOProgram();
  } else {
    QupaHw_WriteReg(operandIndex_, operandIndex_ == 0 ? value * 4 : value);
  }
}

uint32_t QupaParserContext::RunIOProgram() {
  if (ioProgramStart_ == 0) return 0;
  uint32_t at = ioProgramPos_;
  // Find the start entry with the ID.
  for (;;) {
    Spend(1);
    const uint8_t opcode = Byte(at);
    if (opcode == kIOEndOfList || opcode > kIOEnd) {
      ioProgramPos_ = ioProgramStart_;
      return 0;
    }
    if (opcode == kIOStart && Byte(at + 1) == ioData_) break;
    at += kIOEntryLength[opcode];
  }
  const uint32_t programStart = at;
  at += kIOEntryLength[kIOStart];
  for (;;) {
    Spend(1);
    const uint8_t opcode = Byte(at);
    if (opcode == kIOEnd) {
      ioProgramPos_ = at - Word(at + 1) + 1;
      return ioData_;
    }
    if (opcode == kIOEndOfList || opcode > kIOEnd) {
      ioProgramPos_ = programStart;
      return ioData_;
    }
    RunIOEntry(opcode, at);
    at += kIOEntryLength[opcode];
  }
}

void QupaParserContext::RunIOEntry(uint8_t opcode, uint32_t at) {
  switch (opcode) {
    case kIORead:
      ioData_ = QupaHw_ReadReg(Word(at + 1));
      break;
    case kIOWrite:
      QupaHw_WriteReg(Word(at + 1), ioData_);
      break;
    case kIOClear:
      ioData_ &= ~(Ones(Byte(at + 1)) << (Byte(at + 2) & 31));
      break;
    case kIOSet:
      ioData_ |= Ones(Byte(at + 1)) << (Byte(at + 2) & 31);
      break;
    case kIOFromIndex:
    case kIOFromAttribute:
    case kIOFromValue: {
      const uint32_t from = opcode == kIOFromIndex       ? operandIndex_
                            : opcode == kIOFromAttribute ? uint32_t{ioAttribute_}
                                                         : destValue_;
      const uint32_t width = Ones(Byte(at + 1));
      const uint32_t destinationShift = Byte(at + 3) & 31;
      const uint32_t field = width << destinationShift;
      ioData_ = (ioData_ & ~field) | (((from >> (Byte(at + 2) & 31)) & width) << destinationShift);
      break;
    }
    default:
      break;
  }
}

void QupaParserContext::Move() {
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
  const uint32_t count = NextByte() & 31u;
  const uint32_t bits = destValue_ & field;
  destValue_ = (destValue_ & ~field) | ((left ? bits << count : bits >> count) & field);
  Put();
}

void QupaParserContext::Arithmetic(Operation operation) {
  const auto [destination, source] = GetBothAligned();
  switch (operation) {
    case Operation::kMul:
      quotient_ = destination * source;
      break;
    case Operation::kDiv:
      quotient_ = source == 0 ? 0 : destination / source;
      remainder_ = source == 0 ? 0 : destination % source;
      break;
    case Operation::kCompare:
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
  uint32_t source = Get(sourceKind_);
  source = (source >> kAlignShift[sourceAlign_]) & kAlignMask[sourceAlign_];
  const uint32_t width = ImmediateWidth();
  uint32_t& ip = frame().ip;
  for (;;) {
    Spend(1);
    const uint8_t first = Byte(ip);
    if (first == kSwitchEnd && Byte(ip + 1) == kSwitchEnd) {
      ip += 2;
      return;
    }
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
  frame().ip = taken ? frame().tableStart + target : instruction_ + 3;
}

void QupaParserContext::Call() {
  const uint8_t table = Byte(instruction_ + 1);
  frame().ip += 2;
  if (QupaCommandTableOffset(image_, table) == 0) return;
  nextTable_ = table;
  psBase_ += CallerParameterDwords(frame());
  status_ = kCallPending;
}

void QupaParserContext::SetDataBlock() {
  const uint8_t selector = Byte(instruction_ + 1);
  frame().ip += 2;
  if (selector == 0) {
    dataBlock_ = 0;
  } else if (selector == kCurrentTableBlock) {
    dataBlock_ = static_cast<uint16_t>(frame().tableStart);
  } else {
    dataBlock_ = GetMasterDataTable(image_).Entry(selector);
  }
}

}  // namespace

uint32_t QupaRunCommandTable(QupaParserParams* params, uint8_t index) {
  std::array<uint32_t, kQupaParameterSpaceDwords> space{};
  const uint32_t dwords =
      std::min(params->parameterSpace == nullptr ? 0u : params->parameterSpaceDwords, kQupaParameterSpaceDwords);
  std::copy_n(params->parameterSpace, dwords, space.begin());
  QupaParserContext context(params->biosImage, space.data());
  const uint32_t status = context.Run(index);
  std::copy_n(space.begin(), dwords, params->parameterSpace);
  return status;
}

}  // namespace devlib
