// Registers as the interpreter reaches them: through an IO mode, the
// register port, or the video BIOS's indirect IO programs.

#include <array>

#include "devlib/core/QupaImage.h"
#include "devlib/core/QupaParserContext.h"
#include "devlib/core/QupaServices.h"

namespace devlib::qupa {
namespace {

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
// Byte length of each entry by opcode, used to step to the next entry. A start entry carries one
// ID byte, read and write a 16-bit register, clear and set a width and a shift, the From entries a
// width, a source shift and a destination shift, and an end entry a 16-bit back offset.
constexpr std::array<uint8_t, 10> kIOEntryLength = {1, 2, 3, 3, 3, 3, 4, 4, 4, 3};

}  // namespace

uint32_t QupaParserContext::ReadRegister() {
  // A nonzero ioMode_ routes access through the mode functions. Otherwise a zero registerPort_
  // means direct access, and a nonzero one runs the IO program whose start ID equals the port.
  if (ioMode_ != 0) return QupaHw_ModeRead(ioMode_, operandIndex_);
  if (registerPort_ == 0) return QupaHw_ReadReg(operandIndex_);
  ioData_ = registerPort_;
  return RunIOProgram();
}

void QupaParserContext::WriteRegister(uint32_t value) {
  if (ioMode_ != 0) {
    QupaHw_ModeWrite(ioMode_, operandIndex_, value);
  } else if (registerPort_ != 0) {
    // Writes run the program whose start ID is the port plus 0x80, so reads and writes of one port
    // use different programs.
    ioData_ = registerPort_ + 0x80u;
    RunIOProgram();
  } else {
    QupaHw_WriteReg(operandIndex_, operandIndex_ == 0 ? value * 4 : value);
  }
}

uint32_t QupaParserContext::RunIOProgram() {
  if (ioProgramStart_ == 0) return 0;
  // The search begins at ioProgramPos_, where the last run left it, not at the start of the list.
  uint32_t at = ioProgramPos_;
  // Find the start entry with the ID.
  for (;;) {
    const uint8_t opcode = Byte(at);
    if (opcode == kIOEndOfList || opcode > kIOEnd) {
      // Reaching the end of the list or an unknown opcode rewinds the position to the list start
      // for the next search, and the read gives 0.
      ioProgramPos_ = ioProgramStart_;
      return 0;
    }
    if (opcode == kIOStart && Byte(at + 1) == ioData_) break;
    at += kIOEntryLength[opcode];
  }
  const uint32_t programStart = at;
  at += kIOEntryLength[kIOStart];
  for (;;) {
    const uint8_t opcode = Byte(at);
    if (opcode == kIOEnd) {
      // The end entry's word is a back offset. Example: an end entry at 0x120 with word 0x20 makes
      // the next search resume at 0x101.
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
      // The shift uses only the low five bits of its byte, so a shift byte of 40 acts as 8.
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
      // Takes the chosen source, shifts it right by the source shift, masks it to the width,
      // places it at the destination shift, and keeps ioData_'s bits outside that field.
      ioData_ = (ioData_ & ~field) | (((from >> (Byte(at + 2) & 31)) & width) << destinationShift);
      break;
    }
    default:
      break;
  }
}


}  // namespace devlib::qupa
