/*
 * Reaches a serial ROM either by bit-banging pads through CGenSPI or through the chip's own
 * transaction engine, chosen by soft_spi. Each engine transfer or aperture read frees the four SPI
 * pads and, for the engine, switches the page mirror control, then puts both back. Reads take the
 * mapped aperture for the part of the range inside it and CGenSPI for the rest, unless no_aperture
 * sends everything through CGenSPI.
 */
#include "flash/drivers/CTX10SPI.h"

#include <algorithm>

#include "platform/Platform.h"

namespace flash {
namespace {

using namespace hwaccess;

constexpr uint32_t kSpiPadsCleared = 0xFFF7F8FF;  // bits 8, 9, 10 and 19
constexpr uint32_t kMirrorCleared = 0xF3FFFFFF;
constexpr uint32_t kMirrorRom = 0x04000000;
constexpr uint32_t kDoneTicks = 22;
constexpr uint32_t kChunk = 256;

}  // namespace

CTX10SPI::CTX10SPI() {
  // The pads the bit-banged path uses are chip select on pad A bit 19, clock bit 10, data out bit
  // 9 and data in on pad Y bit 8.
  write_chunk = kChunk;
  read_chunk = kChunk;
  cs = {mmGPIOPAD_A, 19, 0};
  clk = {mmGPIOPAD_A, 10, 0};
  dout = {mmGPIOPAD_A, 9, 0};
  din = {mmGPIOPAD_Y, 8, 0};
}

CTX10SPI::~CTX10SPI() = default;

uint32_t CTX10SPI::ReadRegister(uint32_t offset) { return flash->ReadReg(offset); }
void CTX10SPI::WriteRegister(uint32_t offset, uint32_t value) { flash->WriteReg(offset, value); }

CTX10SPI::PadState CTX10SPI::TakePads() {
  // Returns the earlier mask, enable and output values; each caller writes them back in the order
  // output, mask, enable.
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
  if (!Tx10EngineTakes(commandLength, outLength, inLength) || (outLength != 0 && inLength != 0)) return 0;
  return EngineTransfer(commandLength, command, outLength, out, inLength, in, compare);
}

uint32_t CTX10SPI::EngineTransfer(uint32_t commandLength, const uint8_t* command, uint32_t outLength,
                                  const uint8_t* out, uint32_t inLength, uint8_t* in, int compare) {
  const PadState pads = TakePads();
  const uint32_t mirror = flash->ReadReg(mmPAGE_MIRROR_CNTL);
  // Clears bits 26 and 27 of the mirror control and sets bit 26 for the transaction; the old value
  // is restored before the pads.
  flash->WriteReg(mmPAGE_MIRROR_CNTL, (mirror & kMirrorCleared) | kMirrorRom);
  flash->ReadReg(mmPAGE_MIRROR_CNTL);

  const Tx10Result result = RunTx10Transaction(*this, {command, commandLength}, {out, outLength}, {in, inLength},
                                               compare != 0, kDoneTicks);
  // Both failures are only traced; the count from the transaction is returned either way.
  if (result.outcome == Tx10Result::Outcome::StatusNotCleared) {
    flash->DebugPrint(1, "  ROM_SW_STATUS not cleared %08x\n", result.status);
  } else if (result.outcome == Tx10Result::Outcome::NoAnswer) {
    flash->DebugPrint(1, "  ROM_SW_STATUS = %08x\n", result.status);
  }

  flash->WriteReg(mmPAGE_MIRROR_CNTL, mirror);
  flash->WriteReg(mmGPIOPAD_A, pads.output);
  flash->WriteReg(mmGPIOPAD_MASK, pads.mask);
  flash->WriteReg(mmGPIOPAD_EN, pads.enable);
  flash->ReadReg(mmPAGE_MIRROR_CNTL);
  return result.count;
}

uint32_t CTX10SPI::Read(uint8_t* buffer, uint32_t offset, uint32_t length, int compare) {
  if (no_aperture != 0) return CGenSPI::Read(buffer, offset, length, compare);
  // The aperture shows only the mapped window; the rest goes through the
  // engine's own read commands.
  const uint32_t in_window = offset < COsDepend::kApertureSize ? std::min(length, COsDepend::kApertureSize - offset) : 0;
  const uint32_t done = ApertureRead(buffer, offset, in_window, compare);
  // A short aperture result, e.g. a compare mismatch, ends the read without the engine part; a
  // range starting past the window reads wholly through CGenSPI.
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
