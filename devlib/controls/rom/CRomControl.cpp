/*
 * Carries the ROM algorithms that every family shares, running on the pin, mode and transaction
 * hooks a family supplies. Read, Write and Erase dispatch on romKind_, set by the family's Open,
 * to the I2C page loop or to the SPI read, page-program and chip-erase loops. The I2C path splices
 * the offset into a copy of a header template, runs hwaccess::I2CMaster over the pin hooks inside
 * GPIO mode and, after each written page, polls for the device's acknowledge. The SPI algorithms
 * need spiPart_, found by DetectSPIPart, and its command set. Every wait shares the single
 * deadline_ on the platform clock.
 */
#include "devlib/controls/rom/CRomControl.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "devlib/core/CDevice.h"
#include "devlib/core/DeviceStatus.h"
#include "platform/Platform.h"

namespace devlib {
namespace {

// Bytes of a read-ID answer, compared against each part-table row.
constexpr uint32_t kIdBytes = 4;
// Scratch size for a built command; the opcode, address and dummy bytes of every command used must
// fit in it.
constexpr uint32_t kCommandBytes = 8;

}  // namespace

CRomControl::CRomControl(CDevice* device) : m_pDevice(device) {}

int CRomControl::GetInfoString(uint32_t id, char* out) {
  if (romKind_ == RomKindNone) return StatusFail;
  if (id == RomInfoKind) {
    // snprintf cuts the text at kRomInfoTextSize, so out must hold 16 characters.
    std::snprintf(out, kRomInfoTextSize, "%s", romKind_ == RomKindSPI ? "SPI" : "I2C");
    return StatusOk;
  }
  // A part name exists only for an SPI ROM after DetectSPIPart has found a row.
  if (id == RomInfoPartName && romKind_ == RomKindSPI && spiPart_ != nullptr) {
    std::snprintf(out, kRomInfoTextSize, "%s", spiPart_->name);
    return StatusOk;
  }
  return StatusFail;
}

int CRomControl::GetInfo(uint32_t id, int32_t* out) {
  if (romKind_ == RomKindNone) return StatusFail;
  switch (id) {
    case RomInfoSize: *out = static_cast<int32_t>(romSize_); return StatusOk;
    case RomInfoReadUnit: *out = static_cast<int32_t>(readUnit_); return StatusOk;
    case RomInfoWriteUnit: *out = static_cast<int32_t>(writeUnit_); return StatusOk;
    case RomInfoEraseUnit: *out = static_cast<int32_t>(eraseUnit_); return StatusOk;
    // 1 when an SPI part is known and its chip-erase opcode is nonzero, else 0.
    case RomInfoChipEraseAvailable:
      *out = romKind_ == RomKindSPI && spiPart_ != nullptr && spiPart_->commands->chipErase.opcode != 0;
      return StatusOk;
    default: return StatusFail;
  }
}

int CRomControl::Read(uint32_t offset, uint32_t* length, uint8_t* buffer) {
  if (romKind_ == RomKindSPI) return SPIRead(offset, length, buffer);
  if (romKind_ == RomKindI2C) return I2CReadPage(offset, length, buffer);
  return StatusFail;
}

// Only SPI ROMs can be erased; I2C and closed controls fail.
int CRomControl::Erase(uint32_t offset, uint32_t* length) {
  if (romKind_ == RomKindSPI) return SPIChipErase(offset, length);
  return StatusFail;
}

int CRomControl::Write(uint32_t offset, uint32_t* length, const uint8_t* buffer) {
  if (romKind_ == RomKindSPI) return SPIWrite(offset, length, buffer);
  if (romKind_ == RomKindI2C) return I2CWritePage(offset, length, buffer);
  return StatusFail;
}

// Example: SetTimeout(1) puts the deadline 91 ticks ahead. A later call, such as the one in
// I2CAcknowledgePoll, replaces the deadline.
void CRomControl::SetTimeout(uint32_t seconds) {
  deadline_ = platform::ClockTicks() + seconds * platform::kClockTicksPerSecond;
}

// Strictly after: the tick equal to the deadline still counts as in time.
bool CRomControl::IsTimedOut() { return deadline_ < platform::ClockTicks(); }

// --- pins ---------------------------------------------------------------

void CRomControl::SetI2CPin(const I2CPin& pin, uint32_t level) {
  // Example: bit 32 (bit 0 inverted) at level 1 sets the bit, then flips it back to 0. Any level
  // other than 1 counts as 0.
  const uint32_t mask = 1u << (pin.bit % 32);
  uint32_t value = m_pDevice->ReadReg32(pin.offset) & ~mask;
  if (level == 1) value |= mask;
  if (pin.bit >= 32) value ^= mask;
  m_pDevice->WriteReg32(pin.offset, value);
  m_pDevice->ReadReg32(pin.offset);
}

uint32_t CRomControl::GetI2CPin(const I2CPin& pin) {
  const uint32_t level = (m_pDevice->ReadReg32(pin.offset) >> (pin.bit % 32)) & 1;
  return pin.bit >= 32 ? level ^ 1 : level;
}

void CRomControl::SetSCL(uint32_t level) { SetI2CPin(i2cPins_[kSclOut], level); }
void CRomControl::SetSDA(uint32_t level) { SetI2CPin(i2cPins_[kSdaOut], level); }
uint32_t CRomControl::GetSCL() { return GetI2CPin(i2cPins_[kSclIn]); }
uint32_t CRomControl::GetSDA() { return GetI2CPin(i2cPins_[kSdaIn]); }

void CRomControl::SetSPIPin(const SPIPin& pin, uint32_t level) {
  // bit must be below 32; the inversion is a separate flag here.
  const uint32_t mask = 1u << pin.bit;
  uint32_t value = m_pDevice->ReadReg32(pin.offset) & ~mask;
  if (level == 1) value |= mask;
  if (pin.inverted) value ^= mask;
  m_pDevice->WriteReg32(pin.offset, value);
  m_pDevice->ReadReg32(pin.offset);
}

void CRomControl::SetSPICS(uint32_t level) { SetSPIPin(spiPins_[kCs], level); }
void CRomControl::SetSPICLK(uint32_t level) { SetSPIPin(spiPins_[kClk], level); }
void CRomControl::SetSPIDO(uint32_t level) { SetSPIPin(spiPins_[kDo], level); }

uint32_t CRomControl::GetSPIDI() {
  const SPIPin& pin = spiPins_[kDi];
  const uint32_t level = (m_pDevice->ReadReg32(pin.offset) >> pin.bit) & 1;
  return pin.inverted ? level ^ 1 : level;
}

// --- I2C ------------------------------------------------------------------

void CRomControl::BitDelay() { m_pDevice->CDevice::Delay(i2cBitDelay_); }

uint32_t CRomControl::I2CTransaction(uint32_t headerLength, const uint8_t* header, const uint32_t* startAfter,
                                     const uint32_t* stopAfter, uint32_t outLength, const uint8_t* outData,
                                     uint32_t inLength, uint8_t* inData) {
  std::array<hwaccess::I2CHeaderByte, kI2CHeaderBytes> bytes;
  // Longer headers are cut to the scratch array; each byte carries its own STOP and START flags.
  headerLength = std::min(headerLength, kI2CHeaderBytes);
  for (uint32_t i = 0; i < headerLength; ++i) bytes[i] = {header[i], stopAfter[i] != 0, startAfter[i] != 0};
  // Because of GPIO mode's nesting count, a caller already in GPIO mode keeps its saved state.
  EnterGPIOMode();
  const uint32_t count =
      hwaccess::I2CMaster(*this).Transfer({bytes.data(), headerLength}, {outData, outLength}, {inData, inLength}, false);
  LeaveGPIOMode();
  return count;
}

std::array<uint8_t, CRomControl::kI2CHeaderBytes> CRomControl::HeaderFor(const I2CHeader& header, uint32_t offset) {
  // Only the copy gets the offset bits; the member template stays unchanged.
  std::array<uint8_t, kI2CHeaderBytes> bytes = header.bytes;
  hwaccess::SpliceOffset(bytes, header.length, header.addressMap, offset);
  return bytes;
}

bool CRomControl::Fits(uint32_t offset, uint32_t length, uint32_t unit) const {
  // A zero unit refuses everything, and testing offset first keeps the subtraction from wrapping.
  // Example: with romSize_ 256, offset 248 and length 16, 16 > 8, so the request is refused.
  return unit != 0 && offset % unit == 0 && length % unit == 0 && offset <= romSize_ && length <= romSize_ - offset;
}

bool CRomControl::I2CAcknowledgePoll(uint8_t address) {
  // One second covers the whole poll; each try enters and leaves GPIO mode and always ends with
  // STOP.
  SetTimeout(1);
  for (;;) {
    EnterGPIOMode();
    hwaccess::I2CMaster master(*this);
    // A failed bus reset or START skips the address byte; the try succeeds only when all three
    // steps do.
    const bool answered = master.BusReset() && master.Start() && master.SendByte(address);
    master.Stop();
    LeaveGPIOMode();
    if (answered) return true;
    if (IsTimedOut()) return false;
  }
}

int CRomControl::I2CPages(uint32_t offset, uint32_t* length, const I2CHeader& header, uint32_t unit, uint8_t* in,
                          const uint8_t* out) {
  // A read moves one read unit per transaction; a write one EEPROM page,
  // followed by the wait for its write cycle.
  const uint32_t step = out != nullptr && i2cPageSize_ != 0 ? i2cPageSize_ : unit;
  // Lengths must be multiples of both the unit and the step. Example (Dorvo EEPROM): a write at
  // offset 0 of length 256, with unit 256 and step 8, gives 32 transactions.
  if (!Fits(offset, *length, unit) || *length % step != 0) {
    *length = 0;
    return StatusFail;
  }
  uint32_t done = 0;
  while (done < *length) {
    const auto bytes = HeaderFor(header, offset + done);
    const uint32_t result =
        I2CTransaction(header.length, bytes.data(), header.startAfter.data(), header.stopAfter.data(),
                       out != nullptr ? step : 0, out != nullptr ? out + done : nullptr, in != nullptr ? step : 0,
                       in != nullptr ? in + done : nullptr);
    const bool complete = result == header.length + step;
    // A page counts only after the device acknowledges again; a failed poll stops before that page
    // is counted.
    if (out != nullptr && complete && !I2CAcknowledgePoll(header.bytes[0])) break;
    // Reads count every byte past the header, even from a short transaction, so the returned
    // length covers partial data.
    if (out == nullptr && result > header.length) done += result - header.length;
    if (!complete) break;
    if (out != nullptr) done += step;
  }
  if (done == *length) return StatusOk;
  *length = done;
  return StatusFail;
}

int CRomControl::I2CReadPage(uint32_t offset, uint32_t* length, uint8_t* buffer) {
  return I2CPages(offset, length, i2cReadHeader_, readUnit_, buffer, nullptr);
}

int CRomControl::I2CWritePage(uint32_t offset, uint32_t* length, const uint8_t* buffer) {
  return I2CPages(offset, length, i2cWriteHeader_, writeUnit_, nullptr, buffer);
}

// --- SPI ------------------------------------------------------------------

uint32_t CRomControl::SPITransaction(uint32_t commandLength, const uint8_t* command, uint32_t outLength,
                                     const uint8_t* outData, uint32_t inLength, uint8_t* inData) {
  // Most significant bit first: set the data line, then pulse the clock high and low. The data
  // line is left at 0 afterwards, and a count of 0 never touches the pointer.
  const auto send = [this](const uint8_t* bytes, uint32_t count) {
    for (uint32_t i = 0; i < count; ++i) {
      for (int b = 7; b >= 0; --b) {
        SetSPIDO((bytes[i] >> b) & 1u);
        SetSPICLK(1);
        SetSPICLK(0);
      }
    }
    SetSPIDO(0);
  };
  // CS high with the clock low, then CS low, starts the command from an idle bus.
  SetSPICS(1);
  SetSPICLK(0);
  SetSPICS(0);
  send(command, commandLength);
  send(outData, outLength);
  for (uint32_t i = 0; i < inLength; ++i) {
    uint32_t byte = 0;
    // DI is sampled while the clock is high, most significant bit first.
    for (int b = 0; b < 8; ++b) {
      SetSPICLK(1);
      byte = byte << 1 | GetSPIDI();
      SetSPICLK(0);
    }
    inData[i] = static_cast<uint8_t>(byte);
  }
  SetSPICS(1);
  // The bit-banged path cannot detect a failure, so it always reports every byte.
  return commandLength + outLength + inLength;
}

uint32_t CRomControl::BuildSPICommand(uint8_t* out, const SPICommand& command, uint32_t address) {
  uint32_t length = 0;
  out[length++] = command.opcode;
  // Example: 3 address bytes at address 0x012345 give 01 23 45 after the opcode and, with no dummy
  // bytes, length 4.
  for (uint32_t i = command.addressBytes; i > 0; --i) out[length++] = static_cast<uint8_t>(address >> (8 * (i - 1)));
  for (uint32_t i = 0; i < command.dummyBytes; ++i) out[length++] = 0;
  return length;
}

uint32_t CRomControl::SendSPICommand(const SPICommand& command) {
  uint8_t bytes[kCommandBytes];
  const uint32_t length = BuildSPICommand(bytes, command, 0);
  return SPITransaction(length, bytes, 0, nullptr, 0, nullptr);
}

uint8_t CRomControl::ReadSPIStatus() {
  // Without a known part, the status reads as 0.
  if (spiPart_ == nullptr) return 0;
  uint8_t bytes[kCommandBytes];
  const uint32_t length = BuildSPICommand(bytes, spiPart_->commands->readStatus, 0);
  // A transaction that did not complete reads as busy with the latch set,
  // which every caller treats as a failure.
  uint8_t status = 0xFF;
  if (SPITransaction(length, bytes, 0, nullptr, 1, &status) != length + 1) return 0xFF;
  return status;
}

void CRomControl::WriteSPIStatus(uint8_t value) {
  if (spiPart_ == nullptr) return;
  const SPICommandSet& set = *spiPart_->commands;
  // An enable-write-status opcode of 0 means the part needs none; the write's result is not
  // checked.
  if (set.enableWriteStatus.opcode != 0) SendSPICommand(set.enableWriteStatus);
  uint8_t bytes[kCommandBytes];
  const uint32_t length = BuildSPICommand(bytes, set.writeStatus, 0);
  SPITransaction(length, bytes, 1, &value, 0, nullptr);
}

int CRomControl::DetectSPIPart() {
  SPICommand last{0, 0, 0};
  std::array<uint8_t, kIdBytes> id{};
  for (const SPIPartEntry& row : SPIPartTable()) {
    // The table ends at the first row without a name.
    if (row.name == nullptr) break;
    // The read-ID is sent again only when a row's command differs from the previous one, so
    // consecutive rows sharing a command reuse the answer.
    if (!(row.commands->readId == last)) {
      last = row.commands->readId;
      uint8_t bytes[kCommandBytes];
      const uint32_t length = BuildSPICommand(bytes, last, 0);
      // Prefilled so that bytes a transaction leaves unwritten compare as 0xFF.
      id.fill(0xFF);
      SPITransaction(length, bytes, 0, nullptr, kIdBytes, id.data());
    }
    bool matches = true;
    // A zero byte in a row matches any answer byte; the first matching row wins, so table order
    // matters.
    for (uint32_t i = 0; i < kIdBytes; ++i) matches = matches && (row.id[i] == 0 || row.id[i] == id[i]);
    if (matches) {
      spiPart_ = &row;
      return 1;
    }
  }
  spiPart_ = nullptr;
  return 0;
}

uint8_t CRomControl::WaitWhileBusy(uint32_t ticks) {
  const uint32_t start = platform::ClockTicks();
  // Reads the status at least once, and spiPart_ must be set. The unsigned difference stays
  // correct across a clock wrap; for example, 91 ticks allow about one second of polling.
  uint8_t status = ReadSPIStatus();
  while (spiPart_->commands->busy.Matches(status) && platform::ClockTicks() - start <= ticks) status = ReadSPIStatus();
  return status;
}

int CRomControl::SPIRead(uint32_t offset, uint32_t* length, uint8_t* buffer) {
  if (spiPart_ == nullptr || !Fits(offset, *length, readUnit_)) {
    *length = 0;
    return StatusFail;
  }
  uint32_t done = 0;
  while (done < *length) {
    uint8_t command[kCommandBytes];
    const uint32_t commandLength = BuildSPICommand(command, spiPart_->commands->read, offset + done);
    // Each transaction reads one readUnit_ at offset + done.
    const uint32_t result = SPITransaction(commandLength, command, 0, nullptr, readUnit_, buffer + done);
    // A short transaction keeps the bytes read past the command and stops the loop.
    if (result < readUnit_ + commandLength) {
      if (result > commandLength) done += result - commandLength;
      break;
    }
    done += readUnit_;
  }
  if (done == *length) return StatusOk;
  *length = done;
  return StatusFail;
}

int CRomControl::SPIChipErase(uint32_t offset, uint32_t* length) {
  // Every argument is checked before the part is touched: the command
  // erases the whole part, so it is taken only for all of it from offset 0.
  if (spiPart_ == nullptr || eraseUnit_ == 0 || offset != 0 || *length % eraseUnit_ != 0) {
    *length = 0;
    return StatusFail;
  }
  // A nonzero length shorter than the part is refused without zeroing it. A length of 0 passes
  // both checks, erases the whole part and returns the part's size.
  if (*length != 0 && *length < spiPart_->size) return StatusFail;
  const SPICommandSet& set = *spiPart_->commands;
  // For a command set with this erase and enable-write-status pair, a status that does not match
  // the fourth write-protect pattern is first cleared to 0, with up to a second for that write.
  if (set.chipErase.opcode == 0x60 && set.enableWriteStatus.opcode == 0x50) {
    if (!set.writeProtect[3].Matches(ReadSPIStatus())) {
      WriteSPIStatus(0);
      WaitWhileBusy(kProgramTicks);
    }
  }
  SendSPICommand(set.writeEnable);
  // The erase is sent only if the write-enable latch reads as set.
  if (!set.writeEnableLatch.Matches(ReadSPIStatus())) return StatusFail;
  SendSPICommand(set.chipErase);
  const uint8_t status = WaitWhileBusy(kEraseTicks);
  // After the erase the latch must be clear and busy gone; a time-out after 728 ticks (8 seconds)
  // leaves busy set and fails.
  if (set.writeEnableLatch.Matches(status) || set.busy.Matches(status)) return StatusFail;
  *length = spiPart_->size;
  return StatusOk;
}

int CRomControl::SPIWrite(uint32_t offset, uint32_t* length, const uint8_t* buffer) {
  if (spiPart_ == nullptr || !Fits(offset, *length, writeUnit_)) {
    *length = 0;
    return StatusFail;
  }
  const SPICommandSet& set = *spiPart_->commands;
  // Holding SPI mode across the loop means a family transaction that enters and leaves SPI mode
  // itself only moves the nesting count. The saved registers are then not restored between
  // commands.
  EnterSPIMode();
  uint32_t done = 0;
  while (done < *length) {
    // For each page: write enable, latch check, program writeUnit_ bytes, then up to a second of
    // busy polling. The page counts only if latch and busy are both clear.
    SendSPICommand(set.writeEnable);
    if (!set.writeEnableLatch.Matches(ReadSPIStatus())) break;
    uint8_t command[kCommandBytes];
    const uint32_t commandLength = BuildSPICommand(command, set.pageProgram, offset + done);
    SPITransaction(commandLength, command, writeUnit_, buffer + done, 0, nullptr);
    const uint8_t status = WaitWhileBusy(kProgramTicks);
    if (set.writeEnableLatch.Matches(status) || set.busy.Matches(status)) break;
    done += writeUnit_;
  }
  LeaveSPIMode();
  // On failure the length reports the pages fully written.
  if (done == *length) return StatusOk;
  *length = done;
  return StatusFail;
}

}  // namespace devlib
