/*
 * Runs the bit-banged I2C protocol over its owner's lines. Every bus condition and bit is a
 * sequence of line changes separated by BitDelay. Each rising clock goes through WaitForClock so
 * that a slave can stretch it. Transfer wraps Exchange in a bus reset and START before it and a
 * STOP after it.
 */
#include "hwaccess/I2CMaster.h"

namespace hwaccess {
namespace {

constexpr uint32_t kClockTimeoutSeconds = 1;
constexpr int kBusResetPulses = 10;

}  // namespace

// Polls SCL until it reads nonzero or the one-second timeout passes, and succeeds only when the
// last read is 1.
bool I2CMaster::WaitForClock() {
  lines_.SetTimeout(kClockTimeoutSeconds);
  uint32_t level = lines_.GetSCL();
  while (level == 0 && !lines_.IsTimedOut()) level = lines_.GetSCL();
  return level == 1;
}

bool I2CMaster::BusReset() {
  lines_.SetSCL(1);
  lines_.BitDelay();
  lines_.SetSDA(1);
  lines_.BitDelay();
  // A clock that stays low after being released cannot be pulsed, so the reset gives up.
  if (lines_.GetSCL() == 0) return false;
  if (lines_.GetSDA() == 1) return true;
  // Each pulse lets the slave holding SDA shift out one more bit. The loop stops as soon as SDA is
  // released, after at most 10 pulses.
  for (int i = 0; i < kBusResetPulses; ++i) {
    lines_.SetSCL(0);
    lines_.BitDelay();
    lines_.SetSCL(1);
    lines_.BitDelay();
    if (lines_.GetSDA() == 1) break;
  }
  if (lines_.GetSDA() == 0) return false;
  // Raising SDA while SCL is high makes a STOP, which leaves the bus idle with both lines high.
  lines_.SetSCL(0);
  lines_.BitDelay();
  lines_.SetSDA(0);
  lines_.BitDelay();
  lines_.SetSCL(1);
  lines_.BitDelay();
  lines_.SetSDA(1);
  lines_.BitDelay();
  return lines_.GetSCL() == 1 && lines_.GetSDA() == 1;
}

bool I2CMaster::Start() {
  // SCL is pulled low before SDA is released, so that raising SDA cannot occur while SCL is high
  // and be read as a STOP.
  if (lines_.GetSDA() == 0) {
    lines_.SetSCL(0);
    lines_.GetSCL();
    lines_.SetSDA(1);
  }
  lines_.BitDelay();
  lines_.SetSCL(1);
  WaitForClock();
  if (lines_.GetSCL() != 1 || lines_.GetSDA() != 1) return false;
  lines_.BitDelay();
  // SDA falls while SCL is high, which is the START condition. SCL then goes low so that data bits
  // can follow.
  lines_.SetSDA(0);
  lines_.BitDelay();
  lines_.SetSCL(0);
  lines_.BitDelay();
  return true;
}

bool I2CMaster::Stop() {
  // SCL is pulled low first, so that dropping SDA cannot occur while SCL is high and be read as a
  // START.
  if (lines_.GetSDA() == 1) {
    lines_.SetSCL(0);
    lines_.GetSCL();
  }
  lines_.SetSDA(0);
  lines_.BitDelay();
  lines_.SetSCL(1);
  if (!WaitForClock()) return false;
  lines_.BitDelay();
  lines_.SetSDA(1);
  lines_.BitDelay();
  return lines_.GetSDA() == 1;
}

bool I2CMaster::WriteBit(uint32_t bit) {
  lines_.GetSCL();
  // Data is set while SCL is low and sampled by the slave once the clock rises.
  lines_.SetSDA(bit);
  lines_.BitDelay();
  lines_.SetSCL(1);
  const bool risen = WaitForClock();
  lines_.BitDelay();
  lines_.SetSCL(0);
  lines_.BitDelay();
  return risen;
}

bool I2CMaster::ReadBit(uint32_t& bit) {
  // SDA is released high so that the slave can drive it during the clock pulse.
  lines_.SetSDA(1);
  lines_.BitDelay();
  lines_.SetSCL(1);
  const bool risen = WaitForClock();
  lines_.BitDelay();
  bit = lines_.GetSDA();
  lines_.SetSCL(0);
  lines_.BitDelay();
  return risen;
}

bool I2CMaster::SendByte(uint8_t value) {
  for (int bit = 7; bit >= 0; --bit) {
    if (!WriteBit((value >> bit) & 1u)) return false;
  }
  // ack starts at 1, so only a successful read of a 0 bit counts as an acknowledge.
  uint32_t ack = 1;
  return ReadBit(ack) && ack == 0;
}

uint32_t I2CMaster::Transfer(std::span<const I2CHeaderByte> header, std::span<const uint8_t> out,
                             std::span<uint8_t> in, bool compare) {
  uint32_t count = 0;
  // The final STOP is sent even when the reset or START fails, and count is 0 in that case.
  if (BusReset() && Start()) count = Exchange(header, out, in, compare);
  Stop();
  return count;
}

uint32_t I2CMaster::Exchange(std::span<const I2CHeaderByte> header, std::span<const uint8_t> out,
                             std::span<uint8_t> in, bool compare) {
  uint32_t count = 0;
  // A header byte counts only once its byte and its requested STOP and START all succeed.
  for (const I2CHeaderByte& byte : header) {
    if (!SendByte(byte.value)) return count;
    if (byte.stopAfter && !Stop()) return count;
    if (byte.startAfter && !Start()) return count;
    ++count;
  }
  for (const uint8_t byte : out) {
    if (!SendByte(byte)) return count;
    ++count;
  }
  for (size_t i = 0; i < in.size(); ++i) {
    uint32_t byte = 0;
    for (int b = 0; b < 8; ++b) {
      uint32_t bit = 0;
      if (!ReadBit(bit)) return count;
      // Bits arrive most significant first. For example, the bits 1,0,1,0,0,1,0,1 give 0xA5.
      byte = byte << 1 | (bit & 1);
    }
    // In compare mode the buffer is never written, and the first mismatch ends the transfer
    // uncounted.
    if (compare && byte != in[i]) return count;
    if (!compare) in[i] = static_cast<uint8_t>(byte);
    // Acknowledge every byte but the last, on a data line that is free.
    lines_.GetSCL();
    lines_.SetSDA(1);
    if (lines_.GetSDA() != 1) return count;
    // Writing 0 acknowledges a byte and 1 declines it. For 3 in bytes the bits are 0, 0 and then
    // 1.
    if (!WriteBit(i + 1 == in.size() ? 1 : 0)) return count;
    ++count;
  }
  return count;
}

}  // namespace hwaccess
