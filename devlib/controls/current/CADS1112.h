#pragma once
// The ADS1112 analog-to-digital converter at I2C address 0x90 (reads 0x91):
// 16-bit results of one of its inputs. The configuration byte: bit 7 start,
// bits 6-5 input, bit 4 single shot, bits 3-2 data rate, bits 1-0 gain. A
// 3-byte read gives the result's high and low byte and the configuration
// byte, whose bit 7 reads 1 until a new result is ready and 0 on its first
// read. Used by the current control and the voltage controls that measure
// their rails; it uses the device's I2C control, which it does not own.

#include <cstdint>

namespace devlib {

class CI2CControl;

class CADS1112 {
 public:
  static constexpr uint8_t kAddress = 0x90;
  static constexpr int kConversionReads = 100;

  CADS1112(CI2CControl* i2c, int32_t line) : i2c_(i2c), line_(line) {}
  virtual ~CADS1112() = default;

  // A 3-byte read succeeds; the configuration is then written with start
  // set, and once more with it clear.
  bool Detect();
  void WriteConfig();
  // Takes input, rate, gain and single shot from a successful read.
  void ReadConfig();
  // The second result completed after a read that showed the converter
  // busy, within kConversionReads reads; 0 without one.
  int16_t ReadConversion();
  // Volts per count of the rate field; -1.0 for a rate outside 0-3.
  double GetLSB() const;
  void SetChannel(int32_t input) { input_ = input; }
  void SetI2CLine(int32_t line) { line_ = line; }
  double ReadChannel1() { return ReadChannel(1); }
  double ReadChannel2() { return ReadChannel(2); }
  double ReadChannel3() { return ReadChannel(3); }

  int32_t GetStatus() const { return status_; }

 private:
  uint8_t ConfigByte() const;
  bool Read3(uint8_t* bytes);
  double ReadChannel(int32_t input);

  CI2CControl* i2c_;
  uint8_t address_ = kAddress;
  int32_t line_;
  int32_t status_ = 0;
  int32_t input_ = 3;
  int32_t rate_ = 0;
  int32_t gain_ = 1;
  int32_t singleShot_ = 0;
  int32_t start_ = 0;
};

}  // namespace devlib
