#pragma once
// The registers of the display controller's I2C engine that the Talmo and
// Zembra I2C controls share (byte offsets), and the transaction word both
// build.

#include <cstdint>

#include "devlib/controls/i2c/CI2CControl.h"

namespace devlib::dc_i2c {

constexpr uint32_t kControl = 0x7D30;
constexpr uint32_t kSetup = 0x7D34;
constexpr uint32_t kLines = 0x7D38;
constexpr uint32_t kStatus = 0x7D3C;
constexpr uint32_t kTransaction = 0x7D64;
constexpr uint32_t kFifo = 0x7D74;
constexpr uint32_t kClockDoubling = 0x4DC;
constexpr uint32_t kGpioMasks[] = {0x7E40, 0x7E50, 0x7E60};
constexpr uint32_t kLine3GpioMask = 0x7E00;

constexpr uint32_t kGo = 1u << 0;
constexpr uint32_t kDone = 1u << 2;
constexpr uint32_t kEngineTimeout = 1u << 5;
constexpr uint32_t kReadFifo = 0x80010001;  // FIFO index 1, read
constexpr uint32_t kSetIndex = 0x80000000;

// The FIFO holds 144 bytes: a write carries the address byte and at most 143
// more; a read stores its bytes after the address, at most 143.
constexpr uint16_t kMaxWrite = 144;
constexpr uint16_t kMaxRead = 143;

// START unless the mode continues a transfer, STOP unless it leaves the bus
// claimed.
inline uint32_t StartStop(int32_t mode) {
  return ((mode & 2) ? 0 : 0x1000u) | ((mode & 1) ? 0 : 0x2000u);
}

// Bit 16 of 0x4DC doubles the reference clock the engine counts.
inline double ClockMultiplier(uint32_t doubling) { return (doubling >> 16 & 1) ? 2.0 : 1.0; }

}  // namespace devlib::dc_i2c
