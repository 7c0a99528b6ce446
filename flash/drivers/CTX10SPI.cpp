#include "flash/drivers/CTX10SPI.h"

#include <algorithm>

#include "platform/Platform.h"

namespace flash {
namespace {

constexpr uint32_t mmPAGE_MIRROR_CNTL = 0x1604;
constexpr uint32_t mmROM_SW_CNTL = 0x1618;
constexpr uint32_t mmROM_SW_STATUS = 0x161C;
constexpr uint32_t mmROM_SW_COMMAND = 0x1620;
constexpr uint32_t mmROM_SW_DATA_1 = 0x1624;
constexpr uint32_t mmGPIOPAD_MASK = 0x1798;
constexpr uint32_t mmGPIOPAD_A = 0x179C;
constexpr uint32_t mmGPIOPAD_EN = 0x17A0;
constexpr uint32_t mmGPIOPAD_Y = 0x17A4;

constexpr uint32_t kSpiPadsCleared = 0xFFF7F8FF;  // bits 8, 9, 10 and 19
constexpr uint32_t kMirrorCleared = 0xF3FFFFFF;
constexpr uint32_t kMirrorRom = 0x04000000;
constexpr uint32_t kReadTransfer = 0x40000;
constexpr uint32_t kMaxCommandBytes = 4;
constexpr uint32_t kMaxDataBytes = 256;
constexpr uint32_t kDoneTicks = 22;
constexpr uint32_t kChunk = 256;

}  // namespace

CTX10SPI::CTX10SPI() {
  write_chunk = kChunk;
  read_chunk = kChunk;
  cs = {mmGPIOPAD_A, 19, 0};
  clk = {mmGPIOPAD_A, 10, 0};
  dout = {mmGPIOPAD_A, 9, 0};
  din = {mmGPIOPAD_Y, 8, 0};
}

CTX10SPI::~CTX10SPI() = default;

CTX10SPI::PadState CTX10SPI::TakePads() {
  const PadState saved{flash->ReadReg(mmGPIOPAD_MASK), flash->ReadReg(mmGPIOPAD_EN), flash->ReadReg(mmGPIOPAD_A)};
  flash->WriteReg(mmGPIOPAD_MASK, saved.mask & kSpiPadsCleared);
  flash->WriteReg(mmGPIOPAD_EN, saved.enable & kSpiPadsCleared);
  flash->WriteReg(mmGPIOPAD_A, saved.output & kSpiPadsCleared);
  return saved;
}

uint32_t CTX10SPI::Transfer(uint32_t commandLength, const uint8_t* command, uint32_t outLength, const uint8_t* out,
                            uint32_t inLength, uint8_t* in, int compare) {
  if (soft_spi == 1) return CGenSPI::Transfer(commandLength, command, outLength, out, inLength, in, compare);
  // The engine takes a command of 1 to 4 bytes and either out or in bytes.
  if (commandLength == 0 || commandLength > kMaxCommandBytes || outLength > kMaxDataBytes ||
      inLength > kMaxDataBytes || (outLength != 0 && inLength != 0)) {
    return 0;
  }
  return EngineTransfer(commandLength, command, outLength, out, inLength, in, compare);
}

uint32_t CTX10SPI::EngineTransfer(uint32_t commandLength, const uint8_t* command, uint32_t outLength,
                                  const uint8_t* out, uint32_t inLength, uint8_t* in, int compare) {
  const PadState pads = TakePads();
  const uint32_t mirror = flash->ReadReg(mmPAGE_MIRROR_CNTL);
  flash->WriteReg(mmPAGE_MIRROR_CNTL, (mirror & kMirrorCleared) | kMirrorRom);
  flash->ReadReg(mmPAGE_MIRROR_CNTL);

  uint32_t result = 0;
  flash->WriteReg(mmROM_SW_STATUS, 0);
  const uint32_t stale = flash->ReadReg(mmROM_SW_STATUS);
  if (stale != 0) {
    flash->DebugPrint(1, "  ROM_SW_STATUS not cleared %08x\n", stale);
  } else {
    constexpr uint32_t kCommandShift[kMaxCommandBytes] = {0, 24, 16, 8};
    uint32_t word = 0;
    for (uint32_t i = 0; i < commandLength; ++i) word |= uint32_t{command[i]} << kCommandShift[i];
    flash->WriteReg(mmROM_SW_COMMAND, word);
    for (uint32_t k = 0; k < outLength; k += 4) {
      uint32_t data = 0;
      for (uint32_t j = 0; j < 4 && k + j < outLength; ++j) data |= uint32_t{out[k + j]} << (24 - 8 * j);
      flash->WriteReg(mmROM_SW_DATA_1 + k, data);
    }
    flash->ReadReg(mmROM_SW_CNTL);
    const uint32_t length_field = (commandLength - 1) << 16;
    flash->WriteReg(mmROM_SW_CNTL, inLength != 0 ? length_field | inLength | kReadTransfer : length_field | outLength);
    const uint32_t start = platform::ClockTicks();
    uint32_t status = flash->ReadReg(mmROM_SW_STATUS);
    while (status == 0 && platform::ClockTicks() - start <= kDoneTicks) status = flash->ReadReg(mmROM_SW_STATUS);
    flash->WriteReg(mmROM_SW_STATUS, 0);
    if (status != 0) {
      result = commandLength + outLength;
      uint32_t data = 0;
      for (uint32_t k = 0; k < inLength; ++k) {
        if (k % 4 == 0) data = flash->ReadReg(mmROM_SW_DATA_1 + k);
        const auto byte = static_cast<uint8_t>(data >> (8 * (k % 4)));
        if (compare != 0) {
          if (in[k] != byte) break;
        } else {
          in[k] = byte;
        }
        ++result;
      }
    } else {
      flash->DebugPrint(1, "  ROM_SW_STATUS = %08x\n", status);
    }
  }

  flash->WriteReg(mmPAGE_MIRROR_CNTL, mirror);
  flash->WriteReg(mmGPIOPAD_A, pads.output);
  flash->WriteReg(mmGPIOPAD_MASK, pads.mask);
  flash->WriteReg(mmGPIOPAD_EN, pads.enable);
  flash->ReadReg(mmPAGE_MIRROR_CNTL);
  return result;
}

uint32_t CTX10SPI::Read(uint8_t* buffer, uint32_t offset, uint32_t length, int compare) {
  if (no_aperture != 0) return CGenSPI::Read(buffer, offset, length, compare);
  // The aperture shows only the mapped window; the rest goes through the
  // engine's own read commands.
  const uint32_t in_window = offset < COsDepend::kApertureSize ? std::min(length, COsDepend::kApertureSize - offset) : 0;
  const uint32_t done = ApertureRead(buffer, offset, in_window, compare);
  if (done < in_window || in_window == length) return done;
  return done + CGenSPI::Read(buffer + in_window, offset + in_window, length - in_window, compare);
}

uint32_t CTX10SPI::ApertureRead(uint8_t* buffer, uint32_t offset, uint32_t length, int compare) {
  if (length == 0) return 0;
  const PadState pads = TakePads();
  flash->ReadReg(mmGPIOPAD_EN);
  uint32_t done = 0;
  if (compare != 0) {
    while (done < length && flash->ReadRomByte(offset + done) == buffer[done]) ++done;
  } else {
    flash->ReadRomBlock(offset, buffer, length);
    done = length;
  }
  flash->WriteReg(mmGPIOPAD_A, pads.output);
  flash->WriteReg(mmGPIOPAD_MASK, pads.mask);
  flash->WriteReg(mmGPIOPAD_EN, pads.enable);
  flash->ReadReg(mmGPIOPAD_EN);
  return done;
}

}  // namespace flash
