#pragma once
// Runs the detection program of one ASIC record of the description table on
// the engine's selected PCI function: configuration and register tests and
// changes, register saves undone at the end, and I2C probes through CGenI2C.
// A pass match selects the chip when it is the instance asked for.

#include <array>
#include <cstddef>
#include <cstdint>

namespace flash {

class CFlash;
class CGenI2C;

class ChipDetector {
 public:
  ChipDetector(CFlash& flash, CGenI2C& i2c) : flash_(flash), i2c_(i2c) {}

  // Runs the program that starts at pos for an ASIC record of the family,
  // restores the registers it saved, and returns the position where the
  // program stopped. passCount counts the pass matches of this selection.
  size_t Run(size_t pos, uint32_t family, uint32_t instance, uint32_t& passCount);

 private:
  enum class Step { kNext, kEnd };
  struct Saved {
    uint32_t reg;
    uint32_t value;
    uint32_t restoreAnd;
    uint32_t restoreOr;
  };
  static constexpr size_t kMaxSaved = 32;

  Step Evaluate(size_t pos, uint32_t family, uint32_t instance, uint32_t& passCount);
  Step Compare(uint32_t value, size_t pos, size_t firstArg, uint32_t family, uint32_t instance,
               uint32_t& passCount);
  Step Probe(size_t pos, uint32_t bytes, uint32_t family, uint32_t instance, uint32_t& passCount);
  void ConfigureI2c(size_t pos);
  uint32_t ReadConfig(uint32_t offset);
  void WriteConfig(uint32_t offset, uint32_t value);
  void RestoreSaved();

  CFlash& flash_;
  CGenI2C& i2c_;
  std::array<Saved, kMaxSaved> saved_{};
  size_t savedCount_ = 0;
};

}  // namespace flash
