/*
 * Drives the ROM of these chips over SPI and reuses the Dorvo base for I2C. OpenSPI picks the
 * chip-select pad from the PCI device ID, detects the flash part, and derives the read, write and
 * erase units from its table row. EnterSPIMode and LeaveSPIMode form a counted pair. Only the
 * outermost entry saves and reprograms the ROM, pad and page-mirror registers, and only the
 * matching last leave restores them, so transactions, reads and writes can nest. Transactions go
 * to the SPI engine, or to the base class over the raw pads when gpioSpi_ is set.
 */
#include "devlib/controls/rom/CTalmoRomControl.h"

#include "devlib/core/CDevice.h"
#include "devlib/core/DeviceStatus.h"
#include "platform/Platform.h"

namespace devlib {
namespace {

using namespace hwaccess;

constexpr uint8_t kDeviceIdRegister = 2;
constexpr uint32_t kChipSelectLow = 19;  // device IDs 9400-943F
constexpr uint32_t kChipSelect = 22;

// The range is inclusive: 0x9400 and 0x943F take pad 19, and 0x9440 takes pad 22.
bool UsesLowChipSelect(uint16_t device) { return device >= 0x9400 && device <= 0x943F; }

}  // namespace

// Chip select starts on the low pad, and OpenSPI overwrites spiPins_[0].bit from the real device
// ID before any SPI use.
CTalmoRomControl::CTalmoRomControl(CDevice* device) : CDorvoRomControl(device) {
  spiPins_ = {{{mmGPIOPAD_A, kChipSelectLow, false},
               {mmGPIOPAD_A, 10, false},
               {mmGPIOPAD_A, 9, false},
               {mmGPIOPAD_Y, 8, false}}};
}

// The default copy carries the saved registers and the SPI-mode nesting count with it.
std::unique_ptr<CRomControl> CTalmoRomControl::Clone() const { return std::make_unique<CTalmoRomControl>(*this); }

// romKind_ is cleared first, so any failed open leaves no ROM kind. An unknown kind, or an I2C pin
// set at or past kPinSets, fails.
int CTalmoRomControl::Open(uint32_t kind, uint32_t pinSet) {
  romKind_ = RomKindNone;
  if (kind == RomKindSPI) return OpenSPI(pinSet);
  if (kind == RomKindI2C && pinSet < kPinSets) return OpenI2C(pinSet);
  return StatusFail;
}

int CTalmoRomControl::ReservedOperation(uint32_t, uint32_t) { return StatusFail; }

int CTalmoRomControl::OpenSPI(uint32_t pinSet) {
  // SPI has only pin set 0.
  if (pinSet != 0) return StatusFail;
  const uint16_t device = m_pDevice->ReadPCIConfig16(kDeviceIdRegister);
  // For example, device ID 0x9410 gives pad 19 and 0x9500 gives pad 22. This must come before
  // detection, which already drives chip select.
  spiPins_[0].bit = UsesLowChipSelect(device) ? kChipSelectLow : kChipSelect;
  if (!DetectSPIPart()) return StatusFail;
  const SPICommandSet& set = *spiPart_->commands;
  romKind_ = RomKindSPI;
  romSize_ = spiPart_->size;
  readUnit_ = writeUnit_ = spiPart_->pageSize;
  // A part with block erase erases by sector, and one with only chip erase erases its whole size
  // at once. With neither, the erase unit is 0.
  eraseUnit_ = set.blockErase.opcode != 0 ? spiPart_->sectorSize : set.chipErase.opcode != 0 ? spiPart_->size : 0;
  // I2C paging does not apply to an SPI ROM.
  i2cPageSize_ = 0;
  return StatusOk;
}

uint32_t CTalmoRomControl::ReadRegister(uint32_t offset) { return m_pDevice->ReadReg32(offset); }
void CTalmoRomControl::WriteRegister(uint32_t offset, uint32_t value) { m_pDevice->WriteReg32(offset, value); }

uint32_t CTalmoRomControl::SpiPadBits() const {
  uint32_t bits = 0;
  // Each pin's bit is ORed in whatever pad register the pin names. With chip select 22 and pins
  // 10, 9 and 8, the mask is 0x00400700.
  for (const SPIPin& pin : spiPins_) bits |= 1u << pin.bit;
  return bits;
}

void CTalmoRomControl::EnterSPIMode() {
  // Nested entries only raise the count. The first entry saves all seven registers before changing
  // any of them.
  if (++spiModeCount_ != 1) return;
  savedRomCntl_ = m_pDevice->ReadReg32(kRomCntl);
  saved618_ = m_pDevice->ReadReg32(kRegister618);
  saved710_ = m_pDevice->ReadReg32(kRegister710);
  savedPadMask_ = m_pDevice->ReadReg32(mmGPIOPAD_MASK);
  savedPadEnable_ = m_pDevice->ReadReg32(mmGPIOPAD_EN);
  savedPadValue_ = m_pDevice->ReadReg32(mmGPIOPAD_A);
  m_pDevice->WriteReg32(kRomCntl, (savedRomCntl_ & 0x0FFFFFFF) | 0x10000002);
  m_pDevice->WriteReg32(kRegister618, saved618_ & 0x0FFFF7FF);
  m_pDevice->WriteReg32(kRegister710, saved710_ | 0x400);
  const uint32_t pads = SpiPadBits();
  // Clearing the four pad bits in mask, enable and value takes those pads away from GPIO use.
  m_pDevice->WriteReg32(mmGPIOPAD_MASK, savedPadMask_ & ~pads);
  m_pDevice->WriteReg32(mmGPIOPAD_EN, savedPadEnable_ & ~pads);
  m_pDevice->WriteReg32(mmGPIOPAD_A, savedPadValue_ & ~pads);
  savedPageMirror_ = m_pDevice->ReadReg32(mmPAGE_MIRROR_CNTL);
  m_pDevice->WriteReg32(mmPAGE_MIRROR_CNTL, (savedPageMirror_ & 0xF3FFFFFF) | 0x04000000);
  // The value read here is discarded. The read follows the last write before any SPI work starts.
  m_pDevice->ReadReg32(mmPAGE_MIRROR_CNTL);
}

void CTalmoRomControl::LeaveSPIMode() {
  // A leave at count 0 does nothing. Only the leave that brings the count back to 0 restores, in
  // roughly reverse order, and ROM control is written last.
  if (spiModeCount_ == 0 || --spiModeCount_ != 0) return;
  m_pDevice->WriteReg32(mmPAGE_MIRROR_CNTL, savedPageMirror_);
  m_pDevice->WriteReg32(mmGPIOPAD_A, savedPadValue_);
  m_pDevice->WriteReg32(mmGPIOPAD_MASK, savedPadMask_);
  m_pDevice->WriteReg32(mmGPIOPAD_EN, savedPadEnable_);
  m_pDevice->WriteReg32(kRegister618, saved618_);
  m_pDevice->WriteReg32(kRegister710, saved710_);
  m_pDevice->WriteReg32(kRomCntl, savedRomCntl_);
  m_pDevice->ReadReg32(kRomCntl);
}

uint32_t CTalmoRomControl::SPITransaction(uint32_t commandLength, const uint8_t* command, uint32_t outLength,
                                          const uint8_t* outData, uint32_t inLength, uint8_t* inData) {
  if (gpioSpi_) return GpioTransaction(commandLength, command, outLength, outData, inLength, inData);
  return EngineTransaction(commandLength, command, outLength, outData, inLength, inData);
}

uint32_t CTalmoRomControl::EngineTransaction(uint32_t commandLength, const uint8_t* command, uint32_t outLength,
                                             const uint8_t* outData, uint32_t inLength, uint8_t* inData) {
  // Lengths the engine cannot take return 0 without entering SPI mode.
  if (!Tx10EngineTakes(commandLength, outLength, inLength)) return 0;
  EnterSPIMode();
  // The return value is the byte count the engine reports.
  const Tx10Result result = RunTx10Transaction(*this, {command, commandLength}, {outData, outLength},
                                               {inData, inLength}, false, platform::kClockTicksPerSecond);
  LeaveSPIMode();
  return result.count;
}

uint32_t CTalmoRomControl::GpioTransaction(uint32_t commandLength, const uint8_t* command, uint32_t outLength,
                                           const uint8_t* outData, uint32_t inLength, uint8_t* inData) {
  // These are the bits for chip select, clock, data out and data in in the pad registers.
  const uint32_t cs = 1u << spiPins_[0].bit;
  const uint32_t clk = 1u << spiPins_[1].bit;
  const uint32_t dout = 1u << spiPins_[2].bit;
  const uint32_t din = 1u << spiPins_[3].bit;
  const uint32_t mask = m_pDevice->ReadReg32(mmGPIOPAD_MASK);
  const uint32_t enable = m_pDevice->ReadReg32(mmGPIOPAD_EN);
  const uint32_t value = m_pDevice->ReadReg32(mmGPIOPAD_A);
  // Chip select is driven high and the other three pads low before they are enabled. Data in's
  // enable bit is cleared while the other three are set, and all four are masked in.
  m_pDevice->WriteReg32(mmGPIOPAD_A, (value & ~(din | clk | dout)) | cs);
  m_pDevice->WriteReg32(mmGPIOPAD_EN, (enable & ~din) | clk | dout | cs);
  m_pDevice->WriteReg32(mmGPIOPAD_MASK, mask | clk | dout | din | cs);
  m_pDevice->ReadReg32(mmGPIOPAD_MASK);
  // The base class runs the transaction over these pads. Afterwards the three registers are
  // restored from the values read above.
  const uint32_t count = CRomControl::SPITransaction(commandLength, command, outLength, outData, inLength, inData);
  m_pDevice->WriteReg32(mmGPIOPAD_MASK, mask);
  m_pDevice->WriteReg32(mmGPIOPAD_EN, enable);
  m_pDevice->WriteReg32(mmGPIOPAD_A, value);
  m_pDevice->ReadReg32(mmGPIOPAD_MASK);
  return count;
}

int CTalmoRomControl::SPIRead(uint32_t offset, uint32_t* length, uint8_t* buffer) {
  if (genericSpiRead_) return CRomControl::SPIRead(offset, length, buffer);
  // The index/data pair would go on past the part (the aperture repeats or
  // floats there): a request past the ROM is refused.
  if (offset > romSize_ || *length > romSize_ - offset) {
    *length = 0;
    return StatusFail;
  }
  EnterSPIMode();
  // For the read, the page-mirror value saved by the outermost EnterSPIMode is put back, and the
  // current value is restored after. If SPI mode was already entered, that saved value predates
  // the outer entry.
  const uint32_t current = m_pDevice->ReadReg32(mmPAGE_MIRROR_CNTL);
  m_pDevice->WriteReg32(mmPAGE_MIRROR_CNTL, savedPageMirror_);
  m_pDevice->ReadReg32(mmPAGE_MIRROR_CNTL);
  // The index is word aligned, and each read of kRomData is taken as the next word. For example,
  // offset 6 with length 3 sets index 4, returns bytes 2 and 3 of that word, then byte 0 of the
  // next.
  m_pDevice->WriteReg32(kRomIndex, offset & ~3u);
  uint32_t word = m_pDevice->ReadReg32(kRomData);
  uint32_t byte = offset & 3;
  for (uint32_t i = 0; i < *length; ++i) {
    if (byte == 4) {
      word = m_pDevice->ReadReg32(kRomData);
      byte = 0;
    }
    buffer[i] = static_cast<uint8_t>(word >> (8 * byte++));
  }
  m_pDevice->WriteReg32(mmPAGE_MIRROR_CNTL, current);
  m_pDevice->ReadReg32(mmPAGE_MIRROR_CNTL);
  LeaveSPIMode();
  return StatusOk;
}

int CTalmoRomControl::SPIWrite(uint32_t offset, uint32_t* length, const uint8_t* buffer) {
  EnterSPIMode();
  // Any EnterSPIMode call inside the base write only moves the count, so the pads stay in SPI mode
  // for the whole write.
  const int status = CRomControl::SPIWrite(offset, length, buffer);
  LeaveSPIMode();
  return status;
}

}  // namespace devlib
