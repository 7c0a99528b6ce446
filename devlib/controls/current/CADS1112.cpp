/*
 * Drives the converter over the device's I2C control. Each transfer first selects the stored line;
 * a write sends the address and the packed configuration byte, and a read fetches three bytes
 * whose third is the configuration. status_ holds the combined transfer and GetStatus result of
 * the last transfer. ReadChannel sets the input, writes the configuration, waits for a fresh
 * result and scales it by GetLSB.
 */
#include "devlib/controls/current/CADS1112.h"

#include "devlib/controls/i2c/CI2CControl.h"

namespace devlib {
namespace {

constexpr uint8_t kBusy = 0x80;
constexpr double kVoltsPerCount[] = {0.001, 0.00064, 0.000125, 0.0000625};

}  // namespace

uint8_t CADS1112::ConfigByte() const {
  // Each field is masked to its width before shifting, so out-of-range values cannot spill into
  // neighbours; the defaults (input 3, rate 0, gain 1) pack to 0x61.
  return static_cast<uint8_t>((start_ & 1) << 7 | (input_ & 3) << 5 | (singleShot_ & 1) << 4 | (rate_ & 3) << 2 |
                              (gain_ & 3));
}

void CADS1112::WriteConfig() {
  i2c_->SelectLine(static_cast<uint32_t>(line_));
  const uint8_t bytes[] = {address_, ConfigByte()};
  status_ = static_cast<int32_t>(i2c_->Write(2, bytes, I2CModeStartStop) | i2c_->GetStatus());
}

bool CADS1112::Read3(uint8_t* bytes) {
  i2c_->SelectLine(static_cast<uint32_t>(line_));
  status_ = static_cast<int32_t>(i2c_->Read(static_cast<uint8_t>(address_ | 1), 3, bytes, I2CModeStartStop) |
                                 i2c_->GetStatus());
  return status_ == 0;
}

bool CADS1112::Detect() {
  uint8_t bytes[3] = {};
  if (!Read3(bytes)) return false;
  // Writing start set and then clear leaves start_ at 0 for every later WriteConfig.
  start_ = 1;
  WriteConfig();
  start_ = 0;
  WriteConfig();
  return true;
}

void CADS1112::ReadConfig() {
  uint8_t bytes[3] = {};
  if (!Read3(bytes)) return;
  input_ = bytes[2] >> 5 & 3;
  singleShot_ = bytes[2] >> 4 & 1;
  rate_ = bytes[2] >> 2 & 3;
  gain_ = bytes[2] & 3;
}

int16_t CADS1112::ReadConversion() {
  bool armed = false;
  int completed = 0;
  // A result counts only when a busy read is followed by a ready one, so the returned value was
  // converted after this call began; failed reads still use up the budget.
  for (int read = 0; read < kConversionReads; ++read) {
    uint8_t bytes[3] = {};
    if (!Read3(bytes)) continue;
    if (bytes[2] & kBusy) {
      armed = true;
    } else if (armed) {
      armed = false;
      if (++completed == 2) return static_cast<int16_t>(bytes[0] << 8 | bytes[1]);
    }
  }
  return 0;
}

double CADS1112::GetLSB() const { return rate_ >= 0 && rate_ <= 3 ? kVoltsPerCount[rate_] : -1.0; }

double CADS1112::ReadChannel(int32_t input) {
  SetChannel(input);
  WriteConfig();
  // With rate 0, a result of 1500 counts gives 1.5; a wait that finds no result gives 0.
  return ReadConversion() * GetLSB();
}

}  // namespace devlib
