#pragma once
// The I2C control of the Dorvo family, on the engine at 0x7D30-0x7D50. Two
// ways drive it:
//
//  - the plain transfers Write and Read with GetStatus, which program whole
//    registers from one engine state shared by every Dorvo control of the
//    process (prescale and transfer-control words, not-acknowledged and
//    time-out flags) and always use line 0;
//  - the arbitrated transfers WriteI2CData and ReadI2CData (ReadRegister's
//    road), which read-modify-write the registers, request the engine through
//    0x7D50 unless bit 0 of 0xE4 says none is needed, set bit 0 of 0x494 for
//    their duration, and use the current line and the clock word.
//
// The engine's byte-count field is four bits wide, so reads run in chunks of
// at most 15 bytes; writes in chunks of at most 16 (the first byte of each
// counts as a lead byte). The bus clock follows from the chip's engine clock,
// which SetClock and GetClock ask from the device's clock control.

#include <cstdint>

#include "devlib/controls/i2c/CI2CControl.h"

namespace devlib {

class CDorvoI2CControl : public CI2CControl {
 public:
  static constexpr uint32_t kStatus = 0x7D30;
  static constexpr uint32_t kControl = 0x7D34;
  static constexpr uint32_t kTransfer = 0x7D38;
  static constexpr uint32_t kSizes = 0x7D3C;
  static constexpr uint32_t kTransferControl = 0x7D40;
  static constexpr uint32_t kData = 0x7D44;
  static constexpr uint32_t kArbitration = 0x7D50;
  static constexpr uint32_t kStraps = 0xE4;
  static constexpr uint32_t kBusClaim = 0x494;
  static constexpr uint32_t kWriteChunk = 16;
  static constexpr uint32_t kReadChunk = 15;
  // The plain path's factor and prescale, which the clock word starts as.
  static constexpr uint32_t kDefaultClockWord = 0x2A2A;

  explicit CDorvoI2CControl(CDevice* device);

  CI2CControl* Clone() const override { return new CDorvoI2CControl(*this); }
  uint32_t SetClock(uint32_t kHz) override;
  uint32_t GetClock() override;
  void SetTransferControl(uint32_t value) override;
  void SetPrescale(uint32_t value) override;
  void ResetEngineState() override;
  uint32_t GetStatus() override;
  uint32_t Write(int16_t count, const uint8_t* data, int32_t mode) override;
  uint32_t Read(uint8_t address, int16_t count, uint8_t* buffer, int32_t mode) override;
  uint32_t ReadI2CData(uint8_t address, uint8_t* buffer, uint16_t count, int32_t mode) override;
  uint32_t WriteI2CData(const uint8_t* data, uint16_t count, int32_t mode) override;

  uint32_t GetClockWord() const { return m_clockWord; }

 private:
  uint32_t PollStatus();
  uint32_t Prologue();
  void Epilogue();
  void ClearStatus();
  void StartPlain();
  bool EngineClock(int32_t* engine);
  uint32_t Reg(uint32_t offset);
  void SetReg(uint32_t offset, uint32_t value);
  void Modify(uint32_t offset, uint32_t clear, uint32_t set);

  uint32_t m_clockWord = kDefaultClockWord;
};

// The engine state the plain transfers share, one per process.
struct DorvoI2CEngineState {
  uint32_t transferControl = 0x28000000;
  uint32_t prescale = 0x2A2A0000;
  uint32_t saved494 = 0xFFFFFFFF;
  uint8_t notAcknowledged = 0;
  uint8_t timedOut = 0;
  uint8_t line = 0;
};
DorvoI2CEngineState& GetDorvoI2CEngineState();

}  // namespace devlib
