#pragma once
// Driver of the serial ROM of a qel_pontil board: the SEPROM engine of
// CQ9Serial, its control registers reached through the bridge chip's
// index/data registers (0xA0/0xA4). One process-wide instance.

#include <cstdint>

#include "flash/drivers/CQ9Serial.h"

namespace flash {

class CPontilSerial : public CQ9Serial {
 public:
  CPontilSerial();
  ~CPontilSerial() override;

  uint32_t RdSepromCntl1() override;
  uint32_t RdSepromCntl2() override;
  void WrSepromCntl1(uint32_t value) override;
  void WrSepromCntl2(uint32_t value) override;

 private:
  // The bridge's index/data pair; the index is left at the data register.
  uint32_t ReadControl(uint32_t index);
  void WriteControl(uint32_t index, uint32_t value);
};

}  // namespace flash
