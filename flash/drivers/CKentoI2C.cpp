/*
 * Moves bytes between the host and the adapter's I2C EEPROM through the chip's I2C engine, using
 * only its control, size and data registers. Each transfer goes out in pieces of at most 16 bytes.
 * For each piece, the engine is armed and its nack and timeout flags are cleared, the size and
 * data registers are loaded, a go command with optional start and stop bits is written to control,
 * and WaitAndClear waits for the done bit. The nack and timed_out flags carry across these steps
 * until the next Setup or Read resets them. WriteEEPROM builds page writes on top of this, and
 * ReadEEPROM builds a pointer write followed by a read.
 */
#include "flash/drivers/CKentoI2C.h"

#include <algorithm>

namespace flash {
namespace {

constexpr uint32_t kControl = 0x3E0;
constexpr uint32_t kSize = 0x3E4;
constexpr uint32_t kData = 0x3E8;

constexpr uint32_t kSetup = 0xE7;
constexpr uint32_t kDone = 0x1;
constexpr uint32_t kNack = 0x2;
constexpr uint32_t kTimeout = 0x4;
constexpr uint32_t kClearMask = 0x27;
constexpr uint32_t kClearBits = 0x06;
constexpr uint32_t kStart = 0x100;
constexpr uint32_t kStop = 0x200;
constexpr uint32_t kRead = 0x400;
constexpr uint32_t kGo = 0x1000;
constexpr uint32_t kCommandBits = 0x1320;  // bits 5, 8, 9 and 12

constexpr uint32_t kWriteSize = 0xF90100;
constexpr uint32_t kFirstReadSize = 0x10100;
constexpr uint32_t kLaterReadSize = 0x10000;

constexpr uint32_t kPiece = 16;
constexpr uint32_t kPolls = 20000;
constexpr uint32_t kAttempts = 20000;
constexpr uint32_t kPage = 8;
constexpr uint32_t kPageWaitUs = 1000;

bool StartsTransaction(int mode) { return mode == 0 || mode == 1; }
bool StopsTransaction(int mode) { return mode == 0 || mode == 2; }

}  // namespace

CKentoI2C::CKentoI2C() : COsDepend(nullptr, 0) {}

CKentoI2C::~CKentoI2C() = default;

// Polls up to 20000 times, 1 µs apart. A nack or timeout bit, or a flag already set, ends the wait
// with that flag set. Running out of polls sets timed_out.
void CKentoI2C::WaitDone() {
  for (uint32_t poll = 0; poll < kPolls; ++poll) {
    const uint32_t status = flash->ReadReg(kControl);
    if (status & kDone) return;
    if ((status & kNack) || nack) {
      nack = 1;
      return;
    }
    if ((status & kTimeout) || timed_out) {
      timed_out = 1;
      return;
    }
    flash->WaitMicroseconds(1);
  }
  timed_out = 1;
}

void CKentoI2C::WaitAndClear() {
  WaitDone();
  flash->WriteReg(kControl, (flash->ReadReg(kControl) & ~kClearMask) | kClearBits);
}

void CKentoI2C::Setup() {
  flash->WriteReg(kControl, control | kSetup);
  nack = 0;
  timed_out = 0;
}

uint8_t CKentoI2C::WriteChunk(uint32_t length, const uint8_t* data, int mode) {
  // A longer piece is cut to 16 bytes, not split, so the bytes past 16 are not sent; Write never
  // passes more.
  if (length > kPiece) {
    DebugPrint(1, "Length limit exceeds!\n");
    length = kPiece;
  }
  for (uint32_t attempt = 0; attempt < kAttempts; ++attempt) {
    Setup();
    // The low bits carry the byte count less one, so a 16-byte piece writes 15.
    flash->WriteReg(kSize, address_high | kWriteSize | (length - 1));
    for (uint32_t i = 0; i < length; ++i) flash->WriteReg(kData, data[i]);
    uint32_t command = kGo;
    if (StartsTransaction(mode)) command |= kStart;
    if (StopsTransaction(mode)) command |= kStop;
    flash->WriteReg(kControl, flash->ReadReg(kControl) | command);
    WaitAndClear();
    // Each attempt re-arms the engine and resends the whole piece. Up to 20000 attempts run while
    // the device does not acknowledge.
    if (!nack) break;
  }
  return nack;
}

bool CKentoI2C::Write(uint32_t length, const uint8_t* data, int mode) {
  Setup();
  bool acknowledged = true;
  for (uint32_t done = 0; done < length; done += kPiece) {
    // WriteChunk comes first in the expression so every piece is still sent after an earlier one
    // failed. Every piece gets the same mode, so with mode 0 each piece has its own start and
    // stop.
    acknowledged = WriteChunk(std::min(kPiece, length - done), data + done, mode) == 0 && acknowledged;
  }
  return acknowledged;
}

void CKentoI2C::Read(uint32_t length, uint8_t* buffer, int mode) {
  nack = 0;
  timed_out = 0;
  flash->WriteReg(kControl, control | kSetup);
  for (uint32_t done = 0; done < length; done += kPiece) {
    const uint32_t n = std::min(kPiece, length - done);
    flash->WriteReg(kControl, flash->ReadReg(kControl) & ~kCommandBits);
    uint32_t command = kRead;
    // Only the first piece sends the device's read address (device_address with bit 0 set) and may
    // carry a start; later pieces continue the same read.
    if (done == 0) {
      flash->WriteReg(kSize, n | address_high | kFirstReadSize);
      flash->WriteReg(kData, device_address | 1u);
      if (StartsTransaction(mode)) command |= kStart;
    } else {
      flash->WriteReg(kSize, n | address_high | kLaterReadSize);
    }
    // The stop goes only with the last piece, the one holding the final 16 or fewer bytes.
    if (length - done <= kPiece && StopsTransaction(mode)) command |= kStop;
    flash->WriteReg(kControl, flash->ReadReg(kControl) | command | kGo);
    WaitAndClear();
    for (uint32_t i = 0; i < n; ++i) {
      // After a nack the data register is not read and the piece fills with 0xFF.
      buffer[done + i] = nack ? 0xFF : static_cast<uint8_t>(flash->ReadReg(kData));
    }
  }
}

uint32_t CKentoI2C::WriteEEPROM(const uint8_t* data, uint32_t length) {
  // One offset byte reaches offsets 0 to 255, so a longer image is refused whole and nothing is
  // written.
  if (length > kAddressableBytes) {
    DebugPrint(1, "EEPROM offset limit exceeded\n");
    return 0;
  }
  uint32_t written = 0;
  while (written < length) {
    // Each page is the device address, the offset byte and up to 8 data bytes. For example, 20
    // bytes go as pages of 8, 8 and 4 at offsets 0, 8 and 16.
    const uint32_t n = std::min(kPage, length - written);
    uint8_t page[2 + kPage];
    page[0] = device_address;
    page[1] = static_cast<uint8_t>(written);
    std::copy_n(data + written, n, page + 2);
    // A page that is not acknowledged stops the loop, so the count covers only acknowledged pages;
    // a 1000 µs wait follows each good page.
    if (!Write(2 + n, page, 0)) break;
    written += n;
    WaitMicroseconds(kPageWaitUs);
  }
  return written;
}

// The read sets the EEPROM's address pointer once and runs on from there, so
// it takes any length.
int CKentoI2C::ReadEEPROM(uint8_t* buffer, uint32_t length) {
  const uint8_t address[2] = {device_address, 0};
  // Mode 1 sends offset 0 with a start and no stop, so the mode 0 Read that follows starts again
  // and ends the transaction. Neither result is checked and the answer is always 1.
  Write(2, address, 1);
  Read(length, buffer, 0);
  return 1;
}

}  // namespace flash
