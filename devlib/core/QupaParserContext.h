#pragma once
// The interpreter's running state, shared by its parts: the run loop and the
// operations (QupaInterpreter.cpp), operand access to the image, the
// parameter and work spaces (QupaOperands.cpp), and the registers reached
// through the indirect IO programs (QupaIOPrograms.cpp). Private to the
// interpreter; callers use QupaInterpreter.h.

#include <array>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "devlib/core/QupaInterpreter.h"
#include "devlib/core/QupaServices.h"

namespace devlib::qupa {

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

// A read outside the image, the work space or the parameter space.
struct OutOfBounds {};

inline uint32_t Ones(uint32_t width) { return 0xFFFFFFFFu >> ((32u - width) & 31u); }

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
  uint64_t delayedUs_ = 0;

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

}  // namespace devlib::qupa
