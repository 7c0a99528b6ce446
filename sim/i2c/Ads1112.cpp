/*
 * Models the converter with three pieces of state: the configuration byte, the virtual time of its
 * last write, and how many conversions have already been reported. A write transaction takes one
 * configuration byte and restarts the timing. An address for reading works out the completed
 * conversions from elapsed time and latches three bytes: the selected input's count, then the
 * configuration with bit 7 cleared only if a conversion finished since the previous read. Read
 * hands those bytes out.
 */
#include "sim/i2c/Ads1112.h"

namespace sim {
namespace {

// Indexed by configuration bits 3-2, so rate 3 gives a period of 1000000000 / 15 = 66666666 ns.
constexpr uint64_t kConversionsPerSecond[4] = {240, 60, 30, 15};
constexpr uint8_t kBusy = 0x80;

}  // namespace

Ads1112::Ads1112(const Clock& clock, uint8_t address_byte, const std::array<int16_t, 4>& counts)
    : clock_(clock), address_(address_byte & 0xFE), counts_(counts) {}

bool Ads1112::Address(uint8_t address_byte) {
  if ((address_byte & 0xFE) != address_) return false;
  next_ = 0;
  wrote_config_ = false;
  if (address_byte & 1) {
    // A read: latch the result and the ready flag once per transaction.
    const uint64_t completed = Completed();
    // Example at rate 0, a period of 4166666 ns: a read 10 ms after the write sees 2 completed
    // against 0 consumed and clears bit 7. A read at 11 ms still sees 2, so bit 7 reads 1.
    const bool fresh = completed > consumed_;
    consumed_ = completed;
    const auto count = static_cast<uint16_t>(counts_[(config_ >> 5) & 3]);
    out_ = {static_cast<uint8_t>(count >> 8), static_cast<uint8_t>(count),
            static_cast<uint8_t>(fresh ? config_ & ~kBusy : config_ | kBusy)};
  }
  return true;
}

bool Ads1112::Write(uint8_t value) {
  // Only the first byte after the address counts; a second byte in the same transaction is not
  // acknowledged.
  if (wrote_config_) return false;
  wrote_config_ = true;
  config_ = value & ~kBusy;
  started_ns_ = clock_.Now();
  // Completed() counts again from the new started_ns_, so the reported count must restart with it.
  consumed_ = 0;
  return true;
}

uint8_t Ads1112::Read() { return next_ < out_.size() ? out_[next_++] : 0xFF; }

uint64_t Ads1112::Period() const { return 1000000000u / kConversionsPerSecond[(config_ >> 2) & 3]; }

uint64_t Ads1112::Completed() const {
  // With zero completions, fresh never becomes true, so bit 7 stays set.
  if (never_converts_) return 0;
  return (clock_.Now() - started_ns_) / Period();
}

}  // namespace sim
