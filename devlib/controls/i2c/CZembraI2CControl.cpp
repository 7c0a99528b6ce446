/*
 * Zembra-family I2C control with two engines. The line equal to kDcLine uses the display
 * controller's engine through CDcI2CControl with this file's DcPrepare and DcGo. Every other
 * usable line uses a generic engine at 0x7D80-0x7D9C, fed through an indexed FIFO in chunks. The
 * constructor keeps only candidate lines whose pads read high, sets clocks and initialises the
 * generic engine. SelectLine then routes the generic engine's pad fields to the chosen line and
 * enables transfers. Both engines' dividers come from the reference-derived clock times the
 * doubling multiplier, with a factor of four.
 */
#include "devlib/controls/i2c/CZembraI2CControl.h"

#include <algorithm>
#include <cmath>

#include "devlib/controls/i2c/DcI2CRegisters.h"
#include "devlib/core/CDevice.h"
#include "devlib/core/CToolLog.h"
#include "platform/Platform.h"

namespace devlib {
namespace {

using namespace dc_i2c;

constexpr uint32_t kZembraLines = 0x22222;
constexpr uint32_t kDcNak = 1u << 12;

// Generic engine.
constexpr uint32_t kGenControl = 0x7D80;
constexpr uint32_t kGenReset = 0x7D84;
constexpr uint32_t kGenStatus = 0x7D88;
constexpr uint32_t kGenSpeed = 0x7D8C;
constexpr uint32_t kGenTiming = 0x7D90;
constexpr uint32_t kGenCommand = 0x7D94;
constexpr uint32_t kGenFifo = 0x7D98;
constexpr uint32_t kGenPads = 0x7D9C;
// Status bits of kGenStatus tested by WaitForChunk.
constexpr uint32_t kGenDone = 1u << 4;
constexpr uint32_t kGenTimeout = 1u << 6;
constexpr uint32_t kGenNakEnd = 1u << 9;
constexpr uint32_t kGenNak = 1u << 10;
// Command-word bits written to kGenCommand; each command also carries the chunk's byte count minus
// one from bit 16 up.
constexpr uint32_t kGenAlways = 0x100;
constexpr uint32_t kGenMore = 0x200;
constexpr uint32_t kGenStart = 0x1000;
constexpr uint32_t kGenStop = 0x2000;

// Maps a generic-engine line to the two 7-bit pad fields that GENERIC_I2C_WriteFields packs into
// kGenPads.
struct PadPair {
  uint32_t line;
  uint32_t first;
  uint32_t second;
};
constexpr PadPair kPadPairs[] = {{0, 1, 0}, {1, 3, 2}, {2, 5, 4}, {4, 0x29, 0x28}, {5, 0x49, 0x48}, {6, 0x4B, 0x4A}};

// Dword indexes of the DC engine's per-line registers.
constexpr uint32_t kSpeedIndexes[] = {0x1F53, 0x1F55, 0x1F57, 0x1F6D};
// Both tables are indexed by m_currentLine 0-3 and reached through ReadRegByIndex32 and
// WriteRegByIndex32 instead of Reg and SetReg.
constexpr uint32_t kSetupIndexes[] = {0x1F54, 0x1F56, 0x1F58, 0x1F6F};

// Dword indexes of the DDC pads: mask, output value, output enable, input.
struct DdcPads {
  uint32_t mask;
  uint32_t value;
  uint32_t enable;
  uint32_t input;
};
constexpr DdcPads kDdcPads[] = {
    {0x1F90, 0x1F91, 0x1F92, 0x1F93}, {0x1F94, 0x1F95, 0x1F96, 0x1F97},
    {0x1F98, 0x1F99, 0x1F9A, 0x1F9B}, {0x1F80, 0x1F81, 0x1F82, 0x1F83},
};
// Bits 0 and 8 of the pad registers; a line counts as pulled up only when both read 1.
constexpr uint32_t kPadBits = 0x101;

// A mode outside the three I2CMode values gives neither START nor STOP.
bool StartsWithStart(int32_t mode) { return mode == I2CModeStartStop || mode == I2CModeStartOnly; }
bool EndsWithStop(int32_t mode) { return mode == I2CModeStartStop || mode == I2CModeStopOnly; }

std::ostream& Hex(std::ostream& out) { return out << std::hex << std::uppercase; }

}  // namespace

CZembraI2CControl::CZembraI2CControl(CDevice* device, const std::vector<uint32_t>& candidateLines)
    : CDcI2CControl(device, &candidateLines), m_xtal(device->GetReferenceClock() * 10000.0) {
  // The base constructor copied the candidates; the list is rebuilt from those passing
  // TestDDCLine, keeping their order.
  m_vI2CLines.clear();
  std::ostream& debug = CToolLog::Instance()->debug;
  const int bus = device->GetBusNumber();
  const int devfn = device->GetDevFn();
  debug << std::dec << "(" << bus << "," << devfn << ")" << "CZembraI2CControl::CZembraI2CControl()"
        << ", pI2Clines size = " << candidateLines.size() << std::endl;
  debug << "XTAL speed = " << m_xtal << std::endl;
  for (const uint32_t line : candidateLines) {
    if (TestDDCLine(line)) {
      debug << std::dec << "(" << bus << "," << devfn << ")" << " I2C line supported = " << line << std::endl;
      m_vI2CLines.push_back(line);
    } else {
      debug << std::dec << "(" << bus << "," << devfn << ")" << " I2C line checked = " << line
            << ", line pullups not detected" << std::endl;
    }
  }
  debug << std::dec << "m_vI2CLines size = " << m_vI2CLines.size() << std::endl;
  m_currentLine = m_vI2CLines.empty() ? 0 : static_cast<int32_t>(m_vI2CLines.front());
  SetClock(50);
  // Cleared after SetClock, so transfers answer I2CNoValidLine until SelectLine picks a line from
  // the tested list.
  m_lineValid = false;
  // This also sets the generic divider to 50 kHz, which SetClock above reaches only when the
  // current line is not kDcLine.
  GENERIC_I2C_Initialize();
}

bool CZembraI2CControl::TestDDCLine(uint32_t line) {
  std::ostream& debug = CToolLog::Instance()->debug;
  debug << std::dec << "CZembraI2CControl::TestDDCLine() DDC line = " << line << std::endl;
  if (line > 3) return true;
  const DdcPads& pads = kDdcPads[line];
  const uint32_t mask = m_pDevice->ReadRegByIndex32(pads.mask);
  const uint32_t value = m_pDevice->ReadRegByIndex32(pads.value);
  const uint32_t enable = m_pDevice->ReadRegByIndex32(pads.enable);
  // With the pad bits out of the mask and the output enable and value cleared, the wires are not
  // driven and read 1 only when held high from outside.
  m_pDevice->WriteRegByIndex32(pads.mask, mask & ~kPadBits);
  m_pDevice->WriteRegByIndex32(pads.enable, 0);
  m_pDevice->WriteRegByIndex32(pads.value, 0);
  const uint32_t input = m_pDevice->ReadRegByIndex32(pads.input);
  debug << "CZembraI2CControl::TestDDCLine() DC_GPIO_DDC_Y = 0x" << Hex << input << std::dec << std::endl;
  // The saved words are written back, with the value restored before the output enable.
  m_pDevice->WriteRegByIndex32(pads.mask, mask);
  m_pDevice->WriteRegByIndex32(pads.value, value);
  m_pDevice->WriteRegByIndex32(pads.enable, enable);
  return (input & kPadBits) == kPadBits;
}

void CZembraI2CControl::SelectLine(uint32_t line) {
  // A line not in the tested list only clears m_lineValid; the current line and its divider stay
  // as they were.
  if (std::find(m_vI2CLines.begin(), m_vI2CLines.end(), line) == m_vI2CLines.end()) {
    m_lineValid = false;
    return;
  }
  m_lineValid = true;
  m_currentLine = static_cast<int32_t>(line);
  // The DC engine gets its line from kControl in DcPrepare, so no pad fields are written for it.
  if (line == kDcLine) return;
  PadPair pads{line, 1, 0};
  for (const PadPair& pair : kPadPairs) {
    if (pair.line == line) pads = pair;
  }
  GENERIC_I2C_WriteFields(pads.first, pads.second);
}

// Clocks.

double CZembraI2CControl::ClockBase() { return m_xtal * ClockMultiplier(Reg(kClockDoubling)); }

uint32_t CZembraI2CControl::Prescale(uint32_t kHz) {
  // If ClockBase were 100000000, then 100 kHz gives 100e6 / 400000 = 250, and GetClock returns
  // floor(0.5 + 100e6 / 250) >> 2 = 100000. Only 16 bits are kept, so a quotient above 0xFFFF
  // wraps instead of clamping.
  return static_cast<uint32_t>(ClockBase() / (1000.0 * (kHz * 4.0))) & 0xFFFF;
}

uint32_t CZembraI2CControl::SpeedIndex() const {
  // A line outside 0-3 falls back to index 0.
  return kSpeedIndexes[m_currentLine >= 0 && m_currentLine <= 3 ? m_currentLine : 0];
}

uint32_t CZembraI2CControl::SetupIndex() const {
  return kSetupIndexes[m_currentLine >= 0 && m_currentLine <= 3 ? m_currentLine : 0];
}

uint32_t CZembraI2CControl::SetClock(uint32_t kHz) {
  if (kHz == 0) return 0;  // no divider gives a stopped clock
  // Only one divider is programmed: the DC engine's per-line register, or kGenSpeed, the single
  // divider every generic line shares.
  return m_currentLine == static_cast<int32_t>(kDcLine) ? DC_I2C_SetClock(kHz) : GENERIC_I2C_SetClock(kHz);
}

uint32_t CZembraI2CControl::GetClock() {
  return m_currentLine == static_cast<int32_t>(kDcLine) ? DC_I2C_GetClock() : GENERIC_I2C_GetClock();
}

uint32_t CZembraI2CControl::DC_I2C_SetClock(uint32_t kHz) {
  const uint32_t prescale = Prescale(kHz);
  CToolLog::Instance()->debug << "CZembraI2CControl::DC_I2C_SetClock - Prescale = 0x" << Hex << prescale << std::dec
                              << std::endl;
  // Only the high 16 bits change; the low half of the speed word is read back and kept.
  m_pDevice->WriteRegByIndex32(SpeedIndex(), (m_pDevice->ReadRegByIndex32(SpeedIndex()) & 0xFFFF) | prescale << 16);
  return DC_I2C_GetClock();
}

uint32_t CZembraI2CControl::DC_I2C_GetClock() {
  uint32_t prescale = m_pDevice->ReadRegByIndex32(SpeedIndex()) >> 16;
  if (prescale == 0) prescale = 1;
  // A zero prescale reads as 1; the shift divides by four after rounding.
  return static_cast<uint32_t>(std::floor(0.5 + ClockBase() / prescale)) >> 2;
}

uint32_t CZembraI2CControl::GENERIC_I2C_SetClock(uint32_t kHz) {
  const uint32_t prescale = Prescale(kHz);
  CToolLog::Instance()->debug << "CZembraI2CControl::GENERIC_I2C_SetClock - Prescale = 0x" << Hex << prescale
                              << std::dec << std::endl;
  SetReg(kGenSpeed, (Reg(kGenSpeed) & 0xFFFF) | prescale << 16);
  return GENERIC_I2C_GetClock();
}

uint32_t CZembraI2CControl::GENERIC_I2C_GetClock() {
  uint32_t prescale = Reg(kGenSpeed) >> 16;
  if (prescale == 0) prescale = 1;
  return static_cast<uint32_t>(std::floor(0.5 + ClockBase() / prescale)) >> 2;
}

void CZembraI2CControl::GENERIC_I2C_Initialize() {
  GENERIC_I2C_SetClock(50);
  // Bit 1 of kGenControl is pulsed; then bit 1 of kGenReset is set, as each generic transfer does
  // again before its first chunk.
  SetReg(kGenControl, Reg(kGenControl) | 2);
  SetReg(kGenControl, Reg(kGenControl) & ~2u);
  SetReg(kGenReset, Reg(kGenReset) | 2);
  SetReg(kGenTiming, 0x32000100);
}

// Transfers.

uint32_t CZembraI2CControl::GetStatus() { return m_lineValid ? 0 : I2CNoValidLine; }

uint32_t CZembraI2CControl::Write(int16_t count, const uint8_t* data, int32_t mode) {
  if (!m_lineValid) return I2CNoValidLine;
  if (count < 1) return I2CInvalidCount;
  const uint32_t result = WriteI2CData(data, static_cast<uint16_t>(count), mode);
  std::ostream& debug = CToolLog::Instance()->debug;
  // The bytes are logged after the transfer, whatever its result.
  for (int16_t i = 0; i < count && data != nullptr; ++i) debug << " 0x" << Hex << int{data[i]};
  debug << std::dec << std::endl;
  return result;
}

void CZembraI2CControl::WarnErrors(const char* operation, uint32_t result) {
  if (result == 0) return;
  std::ostream& warning = CToolLog::Instance()->warning;
  warning << "CZembraI2CControl::" << operation << "() - I2C error occurred : ";
  if (result & I2C_NAK) warning << "I2C_NAK ";
  if (result & I2C_TIMEOUT) warning << "I2C_TIMEOUT ";
  if (result & I2C_SW_TIMEOUT) warning << "I2C_SW_TIMEOUT ";
  warning << std::endl;
}

uint32_t CZembraI2CControl::WriteI2CData(const uint8_t* data, uint16_t count, int32_t mode) {
  CToolLog::Instance()->debug << std::dec << "CZembraI2CControl::WriteI2CData(), DDCLine = " << m_currentLine
                              << std::endl;
  if (!m_lineValid) return I2CNoValidLine;
  if (count < 1 || data == nullptr) return I2CInvalidCount;
  uint32_t result = 0;
  if (m_currentLine == static_cast<int32_t>(kDcLine)) {
    result = DcTransmit(data, count, mode);
  } else {
    uint16_t sent = 0;
    // The generic path takes the address byte apart from the data: count 3 sends data[0] as the
    // address plus two data bytes. The sent count stays local.
    result = GENERIC_I2C_Transmit(data[0], data + 1, static_cast<uint16_t>(count - 1), mode, &sent);
  }
  WarnErrors("WriteI2CData", result);
  return result;
}

uint32_t CZembraI2CControl::ReadI2CData(uint8_t address, uint8_t* buffer, uint16_t count, int32_t mode) {
  CToolLog::Instance()->debug << std::dec << "CZembraI2CControl::ReadI2CData(), DDCLine = " << m_currentLine
                              << std::endl;
  if (!m_lineValid) return I2CNoValidLine;
  if (count > 0 && buffer == nullptr) return I2CInvalidCount;
  uint32_t result = 0;
  if (m_currentLine == static_cast<int32_t>(kDcLine)) {
    result = DcReceive(address, buffer, count, mode, I2C_NAK);
  } else {
    uint16_t received = 0;
    result = GENERIC_I2C_Receive(address, buffer, count, mode, &received);
  }
  WarnErrors("ReadI2CData", result);
  return result;
}

// The display controller's engine.

void CZembraI2CControl::DcPrepare(bool write) {
  for (const uint32_t mask : kGpioMasks) SetReg(mask, Reg(mask) & ~kPadBits);
  SetReg(kLine3GpioMask, Reg(kLine3GpioMask) & ~kPadBits);
  SetReg(kSetup, write ? (Reg(kSetup) & ~0x33u) | 0x1101 : 0x1101);
  SetReg(kLines, Reg(kLines) | kZembraLines);
  SetReg(kControl, (Reg(kControl) & ~0x700u) | (static_cast<uint32_t>(m_currentLine) & 7) << 8);
  const uint32_t setup = m_pDevice->ReadRegByIndex32(SetupIndex());
  // A write keeps the low byte and sets bit 16; a read keeps bits 0-7 and 16-23. Neither ORs in
  // 0x83 as Talmo does.
  m_pDevice->WriteRegByIndex32(SetupIndex(), write ? (setup & 0xFF) | 0x28010000 : (setup & 0x00FF00FF) | 0x28000000);
  SetReg(kControl, Reg(kControl) & ~0x300000u);
}

uint32_t CZembraI2CControl::DcGo() {
  SetReg(kControl, Reg(kControl) | kGo);
  uint32_t status = 0;
  bool done = false;
  // The loop makes up to m_dcPollLimit + 1 status reads. If done is never seen, I2C_SW_TIMEOUT is
  // set, and the last status's NAK and time-out bits are still merged.
  for (int32_t read = 0; read <= m_dcPollLimit && !done; ++read) {
    status = Reg(kStatus);
    done = (status & kDone) != 0;
  }
  uint32_t result = done ? 0 : I2C_SW_TIMEOUT;
  if (status & kDcNak) result |= I2C_NAK;
  if (status & kEngineTimeout) result |= I2C_TIMEOUT;
  return result;
}

// The generic engine.

int32_t CZembraI2CControl::GENERIC_I2C_WriteFifo(uint32_t index, const uint8_t* bytes, int32_t length) {
  // A zero length returns before the FIFO index is even set. A negative length, or a run past
  // kGenericChunk, returns -1 with nothing written.
  if (length == 0) return 0;
  if (length < 0 || index + static_cast<uint32_t>(length) > kGenericChunk) return -1;
  // The first write sets the start index (bits 16-19) with the first byte in bits 8-15; later
  // writes carry only a byte, relying on the index set here.
  SetReg(kGenFifo, kSetIndex | (index & 0xF) << 16 | uint32_t{bytes[0]} << 8);
  for (int32_t i = 1; i < length; ++i) SetReg(kGenFifo, uint32_t{bytes[i]} << 8);
  return length;
}

int32_t CZembraI2CControl::GENERIC_I2C_ReadFifo(uint32_t index, uint8_t* buffer, int32_t length) {
  if (length == 0) return 0;
  if (length < 0 || index + static_cast<uint32_t>(length) > kGenericChunk) return -1;
  // The start index is set with bit 0 on, unlike the write path; each later kGenFifo read delivers
  // one byte from bits 8-15.
  SetReg(kGenFifo, kSetIndex | (index & 0xF) << 16 | 1);
  for (int32_t i = 0; i < length; ++i) buffer[i] = static_cast<uint8_t>(Reg(kGenFifo) >> 8);
  return length;
}

void CZembraI2CControl::GENERIC_I2C_WriteFields(uint32_t first, uint32_t second) {
  SetReg(kGenPads, (first & 0x7F) | (second & 0x7F) << 8);
}

// Starts the chunk the command register holds and waits until it is done,
// 9 ticks of the 91 Hz clock at most; the status is left in *status.
uint32_t CZembraI2CControl::WaitForChunk(uint32_t* status) {
  // Bit 0 starts whatever the FIFO and command register hold, so both must be written before this
  // call.
  SetReg(kGenControl, Reg(kGenControl) | 1);
  const uint32_t deadline = platform::ClockTicks() + kTimeoutTicks;
  uint32_t result = 0;
  for (;;) {
    *status = Reg(kGenStatus);
    if (*status & kGenDone) break;
    // Done is tested before the deadline, so a chunk finishing late still succeeds; the engine's
    // time-out bit also ends the wait as I2C_SW_TIMEOUT.
    if (platform::ClockTicks() > deadline || (*status & kGenTimeout)) {
      result |= I2C_SW_TIMEOUT;
      break;
    }
    // A NAK ends the wait early; kGenNak is merged afterwards whatever ended the loop.
    if (*status & kGenNakEnd) {
      result |= I2C_NAK;
      break;
    }
  }
  if (*status & kGenNak) result |= I2C_NAK;
  return result;
}

uint32_t CZembraI2CControl::GENERIC_I2C_Transmit(uint8_t address, const uint8_t* data, uint16_t count, int32_t mode,
                                                 uint16_t* sent) {
  std::ostream& debug = CToolLog::Instance()->debug;
  debug << "CZembraI2CControl::GENERIC_I2C_Transmit(), address = 0x" << Hex << int{address} << ", bytes = "
        << std::dec << count << ", data : ";
  for (uint16_t i = 0; i < count; ++i) debug << " 0x" << Hex << int{data[i]};
  debug << std::dec << std::endl;
  *sent = 0;
  SetReg(kGenReset, Reg(kGenReset) | 2);
  uint32_t result = 0;
  // An address-only write still runs one chunk: the address goes out.
  for (bool first = true; count != 0 || first; first = false) {
    // With C as kGenericChunk, the first chunk holds the address and up to C - 1 data bytes, and
    // later chunks up to C data bytes. For C = 16 and count 20, the chunks are 16 then 5 bytes.
    const uint32_t n = std::min<uint32_t>(count + (first ? 1u : 0u), kGenericChunk);
    const uint32_t dataBytes = first ? n - 1 : n;
    uint8_t chunk[kGenericChunk];
    uint32_t at = 0;
    if (first) chunk[at++] = address;
    std::copy(data + *sent, data + *sent + dataBytes, chunk + at);
    GENERIC_I2C_WriteFifo(0, chunk, static_cast<int32_t>(n));
    // kGenAlways is set on every transmit chunk, and the byte count minus one sits in bits 16 and
    // up.
    uint32_t command = kGenAlways | (n - 1) << 16;
    if (first && StartsWithStart(mode)) command |= kGenStart;
    // STOP goes on the chunk that empties count when the mode ends with STOP. The second test also
    // sets it whenever all data fits the first chunk, whatever the mode. So ReadRegister's
    // two-byte write on a generic line ends with STOP.
    if ((dataBytes == count && EndsWithStop(mode)) || (first && n == count + 1u)) command |= kGenStop;
    SetReg(kGenCommand, command);
    uint32_t status = 0;
    result |= WaitForChunk(&status);
    // Only the engine's time-out stops the loop; after a NAK the remaining chunks are still sent
    // and the NAK stays in the result.
    if (status & kGenTimeout) {
      result |= I2C_TIMEOUT;
      debug << std::dec << "CZembraI2CControl::GENERIC_I2C_Transmit - TIMEOUT ERROR !!! (clocks_per_sec = "
            << platform::kClockTicksPerSecond << ")" << std::endl;
      break;
    }
    *sent = static_cast<uint16_t>(*sent + dataBytes);
    count = static_cast<uint16_t>(count - dataBytes);
  }
  debug << std::dec << "CZembraI2CControl::GENERIC_I2C_Transmit (clocks_per_sec = " << platform::kClockTicksPerSecond
        << ")" << std::endl;
  return result;
}

uint32_t CZembraI2CControl::GENERIC_I2C_Receive(uint8_t address, uint8_t* buffer, uint16_t count, int32_t mode,
                                                uint16_t* received) {
  std::ostream& debug = CToolLog::Instance()->debug;
  *received = 0;
  SetReg(kGenReset, Reg(kGenReset) | 2);
  // The address is written into FIFO slot 0 once and counted in the first chunk's n, so that
  // chunk's data is read back from slot 1.
  GENERIC_I2C_WriteFifo(0, &address, 1);
  uint32_t result = 0;
  // Unlike transmit, a zero count runs no chunk, so not even the address goes out.
  for (bool first = true; count != 0; first = false) {
    const uint32_t n = std::min<uint32_t>(count + (first ? 1u : 0u), kGenericChunk);
    const uint32_t dataBytes = first ? n - 1 : n;
    // kGenMore marks chunks with data still to follow. Only the last chunk may carry STOP, and
    // only when the mode ends with one. Bit 0 is set on every receive command and on no transmit
    // one.
    const bool more = dataBytes < count;
    uint32_t command = (first && StartsWithStart(mode)) ? kGenStart : 0;
    if (more) {
      command |= kGenAlways | kGenMore | 1;
    } else {
      command |= kGenAlways | 1 | (EndsWithStop(mode) ? kGenStop : 0);
    }
    SetReg(kGenCommand, command | (n - 1) << 16);
    uint32_t status = 0;
    result |= WaitForChunk(&status);
    // Only the software time-out stops the loop; after a NAK the remaining chunks are still read.
    if (result & I2C_SW_TIMEOUT) {
      debug << std::dec << "CZembraI2CControl::GENERIC_I2C_Received - TIMEOUT ERROR !!! (clocks_per_sec = "
            << platform::kClockTicksPerSecond << ")" << std::endl;
      break;
    }
    if (status & kGenDone) SetReg(kGenReset, Reg(kGenReset) | 2);
    // The FIFO is read even after a NAK, so the buffer takes whatever the FIFO holds for that
    // chunk.
    GENERIC_I2C_ReadFifo(first ? 1 : 0, buffer + *received, static_cast<int32_t>(dataBytes));
    *received = static_cast<uint16_t>(*received + dataBytes);
    count = static_cast<uint16_t>(count - dataBytes);
  }
  debug << "CZembraI2CControl::GENERIC_I2C_Receive(), address = 0x" << Hex << int{address} << ", bytes = "
        << std::dec << *received << ", data : ";
  for (uint16_t i = 0; i < *received; ++i) debug << " 0x" << Hex << int{buffer[i]};
  debug << std::dec << std::endl;
  return result;
}

}  // namespace devlib
