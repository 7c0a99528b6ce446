/*
 * Drives the Dorvo I2C engine in two ways. Write and Read use the engine state kept for the
 * process (prescale, transfer control, line, sticky NAK and time-out flags), sleep 1 ms after each
 * start and check kGo through GetStatus. WriteI2CData and ReadI2CData use m_clockWord and
 * m_currentLine, claim the bus in Prologue, poll the busy bit through PollStatus and give it back
 * in Epilogue. Both paths split a transfer into chunks: start only on the first, stop only on the
 * last, as the mode asks.
 */
#include "devlib/controls/i2c/CDorvoI2CControl.h"

#include <algorithm>

#include "devlib/controls/clock/CClockControl.h"
#include "devlib/core/CDevice.h"
#include "devlib/core/CEnvironment.h"

namespace devlib {
namespace {

constexpr uint32_t kBusy = 1u << 0;
constexpr uint32_t kNak = 1u << 1;
constexpr uint32_t kTimeout = 1u << 2;
constexpr uint32_t kGo = 1u << 3;
constexpr uint32_t kStart = 1u << 0;
constexpr uint32_t kStop = 1u << 1;
constexpr uint32_t kReadFlag = 1u << 2;
constexpr uint32_t kArmed = 1u << 8;
constexpr uint32_t kRequest = 1u << 0;
constexpr uint32_t kGranted = 1u << 1;
constexpr uint32_t kRelease = 1u << 8;
constexpr uint32_t kGoWaits = 10;
constexpr uint32_t kBusyPolls = 0x8000;
constexpr uint32_t kGrantPolls = 0x200000;

bool StartsWithStart(int32_t mode) { return mode == I2CModeStartStop || mode == I2CModeStartOnly; }
bool EndsWithStop(int32_t mode) { return mode == I2CModeStartStop || mode == I2CModeStopOnly; }

void WaitOneMillisecond() {
  if (CEnvironment* environment = GetEnvironment()) environment->Sleep(1);
}

}  // namespace

// A function-local static: every CDorvoI2CControl shares this one state, which is built on the
// first call.
DorvoI2CEngineState& GetDorvoI2CEngineState() {
  static DorvoI2CEngineState state;
  return state;
}

CDorvoI2CControl::CDorvoI2CControl(CDevice* device) : CI2CControl(device, nullptr) {}

uint32_t CDorvoI2CControl::Reg(uint32_t offset) { return m_pDevice->ReadReg32(offset); }
void CDorvoI2CControl::SetReg(uint32_t offset, uint32_t value) { m_pDevice->WriteReg32(offset, value); }
void CDorvoI2CControl::Modify(uint32_t offset, uint32_t clear, uint32_t set) {
  SetReg(offset, (Reg(offset) & ~clear) | set);
}

bool CDorvoI2CControl::EngineClock(int32_t* engine) {
  CClockControl* clock = m_pDevice->GetClockControl();
  int32_t memory = 0;
  *engine = 0;
  // engine is zeroed first, so a failure leaves 0; success also needs a positive engine clock.
  return clock != nullptr && clock->GetClocks(engine, &memory, 0) == StatusOk && *engine > 0;
}

uint32_t CDorvoI2CControl::SetClock(uint32_t kHz) {
  int32_t engine = 0;
  if (!EngineClock(&engine)) return 0;  // no engine clock to divide
  uint32_t factor = 0;
  // Example: 100 kHz uses factor 127; with an engine clock of 60000, prescale = 600000 / 50800 =
  // 11, and GetClock then reports 600000 / 5588 = 107.
  if (kHz >= 1 && kHz <= 250) {
    factor = 127;
  } else if (kHz >= 251 && kHz <= 400) {
    factor = 32;
  } else {
    return 0;
  }
  const uint32_t prescale = static_cast<uint32_t>(engine) * 10 / (kHz * factor * 4) & 0xFF;
  // Prescale goes to bits 16-23 and factor to bits 24-31; m_clockWord keeps them as factor in bits
  // 8-15 and prescale in bits 0-7 for WriteI2CData and ReadI2CData.
  Modify(kSizes, 0x00FF0000, prescale << 16);
  Modify(kSizes, 0xFF000000, factor << 24);
  m_clockWord = factor << 8 | prescale;
  return GetClock();
}

uint32_t CDorvoI2CControl::GetClock() {
  const uint32_t sizes = Reg(kSizes);
  const uint32_t prescale = sizes >> 16 & 0xFF;
  const uint32_t factor = sizes >> 24;
  int32_t engine = 0;
  // A zero field or a missing engine clock gives 0 rather than a division by zero.
  if (prescale == 0 || factor == 0 || !EngineClock(&engine)) return 0;
  return static_cast<uint32_t>(engine) * 10 / (prescale * factor * 4);
}

// Both values are stored pre-shifted so Write and Read can OR them straight into kTransferControl
// and kSizes.
void CDorvoI2CControl::SetTransferControl(uint32_t value) { GetDorvoI2CEngineState().transferControl = value << 24; }
void CDorvoI2CControl::SetPrescale(uint32_t value) { GetDorvoI2CEngineState().prescale = value << 16; }

void CDorvoI2CControl::ResetEngineState() {
  DorvoI2CEngineState& state = GetDorvoI2CEngineState();
  // timedOut is left as it is; StartPlain clears it before each transfer.
  state.notAcknowledged = 0;
  state.line = 0;
  SetPrescale(0x2A2A);
  SetTransferControl(0x28);
}

uint32_t CDorvoI2CControl::GetStatus() {
  DorvoI2CEngineState& state = GetDorvoI2CEngineState();
  // Polls up to kGoWaits times, 1 ms apart, for Go to clear; if it is still set, that counts as a
  // time-out.
  for (uint32_t wait = 0; wait < kGoWaits && (Reg(kStatus) & kGo); ++wait) WaitOneMillisecond();
  if (Reg(kStatus) & kGo) state.timedOut = 1;
  const uint32_t status = Reg(kStatus);
  if (status & kNak) state.notAcknowledged = 1;
  if (status & kTimeout) state.timedOut = 1;
  // The flags are sticky from StartPlain on, so 1 means some chunk of the current transfer failed.
  return (state.notAcknowledged || state.timedOut) ? 1 : 0;
}

void CDorvoI2CControl::StartPlain() {
  DorvoI2CEngineState& state = GetDorvoI2CEngineState();
  // The status bits are written before the sticky flags are cleared, so GetStatus reports only
  // this transfer.
  SetReg(kStatus, kBusy | kNak | kTimeout);
  SetReg(kControl, 1);
  SetReg(kTransfer, uint32_t{state.line} << 16);
  state.notAcknowledged = 0;
  state.timedOut = 0;
}

uint32_t CDorvoI2CControl::Write(int16_t count, const uint8_t* data, int32_t mode) {
  if (count < 1 || data == nullptr) return I2CInvalidCount;
  const DorvoI2CEngineState& state = GetDorvoI2CEngineState();
  StartPlain();
  uint32_t result = 0;
  uint32_t remaining = static_cast<uint32_t>(count);
  for (bool first = true; remaining > 0; first = false) {
    const uint32_t n = std::min(remaining, kWriteChunk);
    // The size field holds n - 1 for a write chunk of n bytes; bit 0 is set.
    SetReg(kSizes, state.prescale | (n - 1) << 8 | 1);
    SetReg(kTransferControl, state.transferControl | 0x80);
    for (uint32_t i = 0; i < n; ++i) SetReg(kData, *data++);
    // Start goes only with the first chunk; stop only once the remaining bytes fit in one chunk,
    // which is the last.
    uint32_t flags = (first && StartsWithStart(mode)) ? kStart : 0;
    if (remaining <= kWriteChunk && EndsWithStop(mode)) flags |= kStop;
    SetReg(kTransfer, Reg(kTransfer) | flags | kArmed);
    SetReg(kStatus, kGo);
    WaitOneMillisecond();
    result = GetStatus();
    remaining -= n;
  }
  return result;
}

uint32_t CDorvoI2CControl::Read(uint8_t address, int16_t count, uint8_t* buffer, int32_t mode) {
  // A count of 0 is allowed with a null buffer; the loop does not run and 0 is returned.
  if (count < 0 || (count > 0 && buffer == nullptr)) return I2CInvalidCount;
  const DorvoI2CEngineState& state = GetDorvoI2CEngineState();
  StartPlain();
  uint32_t result = 0;
  uint32_t remaining = static_cast<uint32_t>(count);
  for (bool first = true; remaining > 0; first = false) {
    const uint32_t n = std::min(remaining, kReadChunk);
    uint32_t flags = kReadFlag;
    if (first) {
      // The first chunk sizes n bytes, sets bit 0 and writes the address byte as given; later
      // chunks size n with bit 0 clear.
      SetReg(kSizes, state.prescale | n << 8 | 1);
      SetReg(kTransferControl, state.transferControl | 0x80);
      SetReg(kData, address);
      if (StartsWithStart(mode)) flags |= kStart;
    } else {
      SetReg(kSizes, n << 8 | state.prescale);
      SetReg(kTransferControl, state.transferControl | 0x80);
    }
    if (remaining <= kReadChunk && EndsWithStop(mode)) flags |= kStop;
    SetReg(kTransfer, Reg(kTransfer) | flags | kArmed);
    SetReg(kStatus, kGo);
    WaitOneMillisecond();
    result = GetStatus();
    for (uint32_t i = 0; i < n; ++i) {
      *buffer++ = GetDorvoI2CEngineState().notAcknowledged ? 0xFF : static_cast<uint8_t>(Reg(kData));
    }
    remaining -= n;
  }
  return result;
}

uint32_t CDorvoI2CControl::PollStatus() {
  uint32_t status = Reg(kStatus);
  bool ranOut = false;
  // Allows up to kBusyPolls further reads; still busy after that counts as a time-out.
  for (uint32_t extra = 0; status & kBusy; ++extra) {
    if (extra >= kBusyPolls) {
      ranOut = true;
      break;
    }
    status = Reg(kStatus);
  }
  // NAK and time-out can both be set in the result.
  uint32_t result = (status & kNak) ? I2C_NAK : 0;
  if ((status & kTimeout) || ranOut) result |= I2C_TIMEOUT;
  return result;
}

uint32_t CDorvoI2CControl::Prologue() {
  DorvoI2CEngineState& state = GetDorvoI2CEngineState();
  // The saved bus-claim value is kept in the shared state, and Epilogue writes it back.
  state.saved494 = Reg(kBusClaim);
  SetReg(kBusClaim, state.saved494 | 1);
  // With strap bit 0 set, no arbitration request is made and the bus counts as granted.
  if (Reg(kStraps) & 1) return 0;
  Modify(kArbitration, 0, kRequest);
  // Reads the grant bit up to kGrantPolls + 1 times before reporting a time-out.
  for (uint32_t read = 0; read <= kGrantPolls; ++read) {
    if (Reg(kArbitration) & kGranted) return 0;
  }
  return I2C_TIMEOUT;
}

void CDorvoI2CControl::Epilogue() {
  // The release is sent under the same strap test that skipped the request in Prologue.
  if (!(Reg(kStraps) & 1)) Modify(kArbitration, 0, kRelease);
  SetReg(kBusClaim, GetDorvoI2CEngineState().saved494);
}

void CDorvoI2CControl::ClearStatus() {
  // Each of the three bits is set by its own read-modify-write.
  Modify(kStatus, 0, kBusy);
  Modify(kStatus, 0, kNak);
  Modify(kStatus, 0, kTimeout);
}

uint32_t CDorvoI2CControl::WriteI2CData(const uint8_t* data, uint16_t count, int32_t mode) {
  if (count < 1 || data == nullptr) return I2CInvalidCount;
  // A Prologue time-out is carried in the result, but the transfer still runs and Epilogue still
  // releases the bus.
  uint32_t result = Prologue();
  ClearStatus();
  Modify(kControl, 0, 1);
  SetReg(kTransfer, static_cast<uint32_t>(m_currentLine) << 16);
  uint32_t remaining = count;
  for (bool first = true; remaining > 0; first = false) {
    const uint32_t n = std::min(remaining, kWriteChunk);
    // Clears the clock bytes, the size nibble and bits 0-2, then sets them. Example: m_clockWord
    // 0x7F0B with n = 4 gives 0x7F0B0301; n - 1 must fit the 4-bit size field.
    Modify(kSizes, 0xFFFF0F07, (m_clockWord & 0xFF) << 16 | (m_clockWord >> 8 & 0xFF) << 24 | (n - 1) << 8 | 1);
    Modify(kTransferControl, 0, 0x83);
    for (uint32_t i = 0; i < n; ++i) SetReg(kData, *data++);
    uint32_t flags = kArmed;
    if (first && StartsWithStart(mode)) flags |= kStart;
    if (remaining <= kWriteChunk && EndsWithStop(mode)) flags |= kStop;
    // Start and stop from the previous chunk are cleared before this chunk's flags are set.
    Modify(kTransfer, kStart | kStop, flags);
    Modify(kStatus, 0, kGo);
    // Results are ORed, so any failing chunk or the Prologue shows in the return value.
    result |= PollStatus();
    remaining -= n;
  }
  Epilogue();
  return result;
}

uint32_t CDorvoI2CControl::ReadI2CData(uint8_t address, uint8_t* buffer, uint16_t count, int32_t mode) {
  if (count > 0 && buffer == nullptr) return I2CInvalidCount;
  uint32_t result = Prologue();
  SetReg(kTransfer, static_cast<uint32_t>(m_currentLine) << 16);
  uint32_t remaining = count;
  for (bool first = true; remaining > 0; first = false) {
    const uint32_t n = std::min(remaining, kReadChunk);
    ClearStatus();
    Modify(kControl, 0, 1);
    if (first) {
      Modify(kSizes, 0xFFFF0F07, (m_clockWord & 0xFF) << 16 | (m_clockWord >> 8 & 0xFF) << 24 | n << 8 | 1);
      // The top byte of transfer control is forced to 0x28, the value ResetEngineState gives the
      // shared state.
      Modify(kTransferControl, 0xFF000000, 0x28000083);
      // The read bit is ORed into the address here, unlike Read, which writes the address as
      // given.
      SetReg(kData, address | 1u);
      Modify(kTransfer, kStart, StartsWithStart(mode) ? kStart : 0);
    } else {
      Modify(kSizes, 0x0F07, n << 8);
      Modify(kTransferControl, 0xFF000000, 0x28000000);
    }
    // Only the last chunk sets or clears stop as the mode asks.
    if (remaining <= kReadChunk) Modify(kTransfer, kStop, EndsWithStop(mode) ? kStop : 0);
    Modify(kTransfer, 0, kReadFlag | kArmed);
    Modify(kStatus, 0, kGo);
    // Each chunk replaces the result, so the return value reflects the last chunk alone.
    result = PollStatus();
    // A chunk with any error bit fills its bytes with 0xFF instead of reading kData.
    for (uint32_t i = 0; i < n; ++i) *buffer++ = result == 0 ? static_cast<uint8_t>(Reg(kData)) : 0xFF;
    remaining -= n;
  }
  Epilogue();
  return result;
}

}  // namespace devlib
