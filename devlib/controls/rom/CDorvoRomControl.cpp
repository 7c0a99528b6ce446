/*
 * Opens the Dorvo chip's I2C EEPROM path and supplies the pin, GPIO-mode and SPI-engine work that
 * the shared CRomControl algorithms call. Open clears the kind, then OpenI2C picks a pin set's
 * registers, maps the four bus lines onto them, builds the write and read headers and probes byte
 * 0 before declaring the ROM open. GPIO mode and SPI mode each keep a nesting count: only the
 * first Enter saves and changes registers, and only the matching last Leave restores them, so
 * nested callers share one saved state. Engine registers go through ReadEngine and WriteEngine,
 * which choose direct or index/data access by indirectSpiRegisters_.
 */
#include "devlib/controls/rom/CDorvoRomControl.h"

#include "devlib/core/CDevice.h"
#include "devlib/core/DeviceStatus.h"

namespace devlib {
namespace {

// Device address bytes of the EEPROM: the write address opens every header, and the read address
// follows the repeated start of a read.
constexpr uint8_t kDeviceWrite = 0xA0;
constexpr uint8_t kDeviceRead = 0xA1;
// Becomes i2cBitDelay_, the microseconds BitDelay waits.
constexpr uint32_t kI2CBitDelayUs = 50;
// Added to a pin's bit number to invert its level. The output pins are output-enable bits, so
// SetSCL(1) clears the enable and releases the line, while SetSCL(0) sets it and drives the line
// low, because EnterGPIOMode holds the output value at 0.
constexpr uint32_t kInverted = 32;

// The registers the Dorvo SPI mode saves: the engine control, two
// clock-control PLL registers, the ROM pads' mask, enable and value
// registers, 0xC40 and the bus control 0x4C.
constexpr uint32_t kClockCntl1 = 0x0D;
constexpr uint32_t kClockCntl0 = 0x12;
constexpr uint32_t kPadMask = 0x198;
constexpr uint32_t kPadEnable = 0x1A0;
constexpr uint32_t kPadValue = 0x19C;
constexpr uint32_t kRegisterC40 = 0xC40;
constexpr uint32_t kBusCntl = 0x4C;
constexpr uint32_t kRomPads = 0x1F;          // the pads the SEPROM engine takes
constexpr uint32_t kEngineEnable = 0x1;      // 0x1C0: the engine owns the ROM
constexpr uint32_t kClockForce = 0x10000;    // clock-control 0: the ROM clock runs
constexpr uint32_t kCommandWord = 0x09000000;
constexpr uint32_t kShapeOut = 0x10;
constexpr uint32_t kShapeIn = 0x20;
constexpr uint32_t kEngineBusy = 0x80000000;

}  // namespace

// Leaves the control closed; the units are only defaults until an Open sets them. The counts start
// at zero so that the first Enter of each mode saves the registers.
CDorvoRomControl::CDorvoRomControl(CDevice* device) : CRomControl(device) {
  romKind_ = RomKindNone;
  gpioSpi_ = false;
  genericSpiRead_ = false;
  readUnit_ = 1;
  eraseUnit_ = 0;
  writeUnit_ = 256;
  spiModeCount_ = 0;
  gpioModeCount_ = 0;
}

// The defaulted copy carries every field, the nesting counts and saved registers included.
std::unique_ptr<CRomControl> CDorvoRomControl::Clone() const { return std::make_unique<CDorvoRomControl>(*this); }

// The kind is cleared first so that a refused or failed open leaves the control closed; SPI
// requests and pin sets from 3 up are refused.
int CDorvoRomControl::Open(uint32_t kind, uint32_t pinSet) {
  romKind_ = RomKindNone;
  if (kind == RomKindI2C && pinSet < kPinSets) return OpenI2C(pinSet);
  return StatusFail;
}

int CDorvoRomControl::ReservedOperation(uint32_t, uint32_t) { return StatusFail; }

int CDorvoRomControl::OpenI2C(uint32_t pinSet) {
  gpio_ = kPinSetRegisters[pinSet];
  // SCL and SDA outputs are the inverted output-enable bits 0 and 8; the inputs read bits 0 and 8
  // of the input register.
  i2cPins_ = {{{gpio_.outEnable, 0 + kInverted},
               {gpio_.outEnable, 8 + kInverted},
               {gpio_.input, 0},
               {gpio_.input, 8}}};
  i2cBitDelay_ = kI2CBitDelayUs;
  i2cWriteHeader_ = {};
  i2cWriteHeader_.length = 2;
  i2cWriteHeader_.bytes[0] = kDeviceWrite;
  i2cReadHeader_ = {};
  // Device write address and word address, then a repeated start and the device read address.
  i2cReadHeader_.length = 3;
  i2cReadHeader_.bytes[0] = kDeviceWrite;
  i2cReadHeader_.bytes[2] = kDeviceRead;
  i2cReadHeader_.startAfter[1] = 1;  // repeated start before the read address
  // Bit i of the offset is bit i of the word address (header byte 1).
  for (I2CHeader* header : {&i2cWriteHeader_, &i2cReadHeader_}) {
    // Offset bits from 8 up stay kNoBit and are never placed in the header.
    header->addressMap.fill(kNoBit);
    for (uint32_t i = 0; i < 8; ++i) header->addressMap[i] = 8 + i;
  }
  romKind_ = RomKindI2C;
  romSize_ = kEepromSize;
  // A one-byte read unit lets the probe below pass Fits. A 256-byte write unit with 8-byte pages
  // means a write covers the whole EEPROM, sent as 32 pages that are each followed by an
  // acknowledge poll.
  readUnit_ = 1;
  writeUnit_ = kEepromSize;
  eraseUnit_ = 0;
  i2cPageSize_ = kEepromPage;
  uint8_t probe = 0;
  uint32_t length = 1;
  // Reading byte 0 checks that a device answers on these pins.
  if (I2CReadPage(0, &length, &probe) != StatusOk) {
    romKind_ = RomKindNone;
    return StatusFail;
  }
  // From here a read must have offset 0 and length 256 (or 0), and it moves in one transaction.
  readUnit_ = kEepromSize;
  return StatusOk;
}

void CDorvoRomControl::EnterGPIOMode() {
  if (++gpioModeCount_ != 1) return;
  savedOutEnable_ = m_pDevice->ReadReg32(gpio_.outEnable);
  savedOutValue_ = m_pDevice->ReadReg32(gpio_.outValue);
  savedMask_ = m_pDevice->ReadReg32(gpio_.mask);
  // Both lines are released, and their output value is set to 0 so that a later enable drives the
  // line low.
  m_pDevice->WriteReg32(gpio_.outEnable, savedOutEnable_ & ~kI2CLines);
  m_pDevice->WriteReg32(gpio_.outValue, savedOutValue_ & ~kI2CLines);
  m_pDevice->WriteReg32(gpio_.mask, savedMask_ | kI2CLines);
  m_pDevice->ReadReg32(gpio_.mask);
}

void CDorvoRomControl::LeaveGPIOMode() {
  // A Leave at count 0 does nothing instead of wrapping the count.
  if (gpioModeCount_ == 0 || --gpioModeCount_ != 0) return;
  m_pDevice->WriteReg32(gpio_.outEnable, savedOutEnable_);
  m_pDevice->WriteReg32(gpio_.outValue, savedOutValue_);
  m_pDevice->WriteReg32(gpio_.mask, savedMask_);
  m_pDevice->ReadReg32(gpio_.mask);
}

uint32_t CDorvoRomControl::ReadEngine(uint32_t offset) {
  // Indirect access writes the offset into 0xA0, moves the value through 0xA4, and then writes
  // 0xA4 into the index register.
  if (!indirectSpiRegisters_) return m_pDevice->ReadReg32(offset);
  m_pDevice->WriteReg32(kIndex, offset);
  const uint32_t value = m_pDevice->ReadReg32(kData);
  m_pDevice->WriteReg32(kIndex, kData);
  return value;
}

void CDorvoRomControl::WriteEngine(uint32_t offset, uint32_t value) {
  if (!indirectSpiRegisters_) {
    m_pDevice->WriteReg32(offset, value);
    return;
  }
  m_pDevice->WriteReg32(kIndex, offset);
  m_pDevice->WriteReg32(kData, value);
  m_pDevice->WriteReg32(kIndex, kData);
}

uint32_t CDorvoRomControl::ReadSPICntl() { return ReadEngine(kSpiCntl); }
uint32_t CDorvoRomControl::ReadSPIData() { return ReadEngine(kSpiData); }
void CDorvoRomControl::WriteSPICntl(uint32_t value) { WriteEngine(kSpiCntl, value); }
void CDorvoRomControl::WriteSPIData(uint32_t value) { WriteEngine(kSpiData, value); }

void CDorvoRomControl::EnterSPIMode() {
  if (++spiModeCount_ != 1) return;
  // Clock-control 1, 0xC40 and 0x4C are only saved here, but they are restored on leave.
  savedSpiMode_ = {ReadSPICntl(),
                   m_pDevice->ReadPLLReg32(kClockCntl1),
                   m_pDevice->ReadPLLReg32(kClockCntl0),
                   m_pDevice->ReadReg32(kPadMask),
                   m_pDevice->ReadReg32(kPadEnable),
                   m_pDevice->ReadReg32(kPadValue),
                   m_pDevice->ReadReg32(kRegisterC40),
                   m_pDevice->ReadReg32(kBusCntl)};
  // Forces the ROM clock and clears the ROM pad bits in the mask, enable and value registers; the
  // engine enable is set last.
  m_pDevice->WritePLLReg32(kClockCntl0, savedSpiMode_[2] | kClockForce);
  m_pDevice->WriteReg32(kPadMask, savedSpiMode_[3] & ~kRomPads);
  m_pDevice->WriteReg32(kPadEnable, savedSpiMode_[4] & ~kRomPads);
  m_pDevice->WriteReg32(kPadValue, savedSpiMode_[5] & ~kRomPads);
  WriteSPICntl(savedSpiMode_[0] | kEngineEnable);
}

void CDorvoRomControl::LeaveSPIMode() {
  if (spiModeCount_ == 0 || --spiModeCount_ != 0) return;
  WriteSPICntl(savedSpiMode_[0]);
  m_pDevice->WritePLLReg32(kClockCntl1, savedSpiMode_[1]);
  m_pDevice->WritePLLReg32(kClockCntl0, savedSpiMode_[2]);
  m_pDevice->WriteReg32(kPadMask, savedSpiMode_[3]);
  m_pDevice->WriteReg32(kPadEnable, savedSpiMode_[4]);
  m_pDevice->WriteReg32(kPadValue, savedSpiMode_[5]);
  m_pDevice->WriteReg32(kRegisterC40, savedSpiMode_[6]);
  m_pDevice->WriteReg32(kBusCntl, savedSpiMode_[7]);
}

uint32_t CDorvoRomControl::SPITransaction(uint32_t commandLength, const uint8_t* command, uint32_t outLength,
                                          const uint8_t* outData, uint32_t inLength, uint8_t* inData) {
  // An empty command returns 0 without entering SPI mode.
  if (commandLength == 0) return 0;
  EnterSPIMode();
  // The data word carries the opcode in bits 16-23 and up to three command
  // bytes below it; the shape code says what follows.
  uint32_t word = uint32_t{command[0]} << 16;
  // The loop stops at i == 3, so at most four command bytes shape the word.
  for (uint32_t i = 1; i < commandLength && i < 4; ++i) word |= uint32_t{command[i]} << (8 * (3 - i));
  // Example: a 4-byte command with 3 bytes to read gives shape 3 | 0x20 = 0x23 and control word
  // 0x09000023.
  const uint32_t shape = (commandLength - 1) | (outLength ? kShapeOut : 0) | (inLength ? kShapeIn : 0);
  WriteSPIData(word);
  WriteSPICntl(kCommandWord | shape);
  // Each out byte is one data-register write; each in byte is the low byte of one data-register
  // read.
  for (uint32_t i = 0; i < outLength; ++i) WriteSPIData(outData[i]);
  for (uint32_t i = 0; i < inLength; ++i) inData[i] = static_cast<uint8_t>(ReadSPIData());
  // Waits up to one second (91 ticks) for bit 31 of the engine control to clear.
  SetTimeout(1);
  bool done = false;
  while (!(done = (ReadSPICntl() & kEngineBusy) == 0) && !IsTimedOut()) {
  }
  LeaveSPIMode();
  // A time-out returns 0, which callers comparing against their expected count treat as failure.
  return done ? commandLength + outLength + inLength : 0;
}

int CDorvoRomControl::SPIRead(uint32_t offset, uint32_t* length, uint8_t* buffer) {
  // Only the ROM bounds are checked, not units; testing offset first keeps the subtraction from
  // wrapping.
  if (offset > romSize_ || *length > romSize_ - offset) {
    *length = 0;
    return StatusFail;
  }
  EnterSPIMode();
  // One byte per index write through the ROM index/data pair 0xA8/0xAC; once the bounds pass, the
  // read always reports success.
  for (uint32_t i = 0; i < *length; ++i) {
    m_pDevice->WriteReg32(kRomIndex, offset + i);
    buffer[i] = static_cast<uint8_t>(m_pDevice->ReadReg32(kRomData));
  }
  LeaveSPIMode();
  return StatusOk;
}

}  // namespace devlib
