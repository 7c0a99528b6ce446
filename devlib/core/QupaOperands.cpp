// Operand access of the interpreter: the image, the parameter and work
// spaces, and the operands of an instruction by kind.

#include "devlib/core/QupaImage.h"
#include "devlib/core/QupaParserContext.h"
#include "devlib/core/QupaServices.h"

namespace devlib::qupa {

// Each image read checks its whole span with QupaInImage before touching the image, and throws
// OutOfBounds rather than read past the end; Word and Bytes do the same for their width.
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
  // The value is assembled little-endian, so width must be 1 to 4: bytes 0x34 0x12 at width 2 give
  // 0x1234.
  for (uint32_t i = 0; i < width; ++i) value |= uint32_t{image_[offset + i]} << (8 * i);
  return value;
}

uint32_t& QupaParserContext::ParameterDword(uint32_t index) {
  // Indices count from psBase_, the running table's view of the space, and the sum is checked
  // against the whole space.
  if (psBase_ + index >= kQupaParameterSpaceDwords) throw OutOfBounds{};
  return ps_[psBase_ + index];
}

uint32_t& QupaParserContext::WorkspaceDword(uint32_t slot) {
  // Slot s needs bytes 4s to 4s+3; with 8 work-space bytes, slot 1 passes and slot 2 throws.
  if ((slot + 1) * 4 > frame().workspaceBytes) throw OutOfBounds{};
  return frame().Workspace()[slot];
}

uint32_t QupaParserContext::Get(uint8_t kind) {
  switch (kind) {
    case kReg:
      // A register operand is a word offset added to registerBlock_, so block 0x100 and word 0x20
      // give index 0x120.
      operandIndex_ = NextWord() + uint32_t{registerBlock_};
      return ReadRegister();
    case kPS:
      operandIndex_ = NextByte();
      return ParameterDword(operandIndex_);
    case kWS:
      return GetWS(NextByte());
    case kFB:
      // fbWindow_ counts bytes and the operand counts dwords, so a window of 0x40 adds 16.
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
  // The destination is read again from the image, two bytes past the instruction's start, rather
  // than from ip, which by now may stand past the source operand.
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
      // The bit number is taken modulo 32 so the shift stays defined; bit number 35 gives mask
      // 0x8.
      return 1u << (bitNumber_ & 31);
    case kBitMaskComplement:
      return ~(1u << (bitNumber_ & 31));
    case kFBWindow:
      return fbWindow_;
    case kIOAttribute:
      return ioAttribute_;
    default:
      // Slots above kIOAttribute read 0; slots below kQuotient are dwords of the frame's work
      // space.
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
      // Writes to kBitMask, kBitMaskComplement or any slot above kIOAttribute are dropped.
      if (slot < kQuotient) WorkspaceDword(slot) = value;
      break;
  }
}

uint32_t QupaParserContext::ImmediateWidth() const {
  // sourceAlign_ 0 selects a full dword, 1 to 3 a word field and 4 to 7 a byte field (see
  // kAlignMask), so the immediate holds only that many bytes.
  if (sourceAlign_ == 0) return 4;
  return sourceAlign_ <= 3 ? 2 : 1;
}

uint32_t QupaParserContext::GetImmediate() {
  const uint32_t width = ImmediateWidth();
  const uint32_t value = Bytes(frame().ip, width);
  frame().ip += width;
  // The alignment is reset to the low field of the width read. Otherwise a word read under
  // alignment 3 would later be shifted right by 16 and lost.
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


}  // namespace devlib::qupa
