#pragma once
// A device on an I2C bus, as seen byte by byte. Both the open-drain line
// model (I2CBus, driven by an adapter's GPIO pads) and an adapter's own I2C
// engine reach slaves through I2CByteBus, which calls these operations; the
// slave never calls the bus. The machine owns the slaves; buses hold
// references.

#include <cstdint>
#include <optional>

namespace sim {

class I2CSlave {
 public:
  virtual ~I2CSlave() = default;

  // A START or repeated START followed by this address byte (7-bit address,
  // read flag in bit 0). Answers whether the slave acknowledges it and so
  // takes part in the transaction.
  virtual bool Address(uint8_t address_byte) = 0;
  // A byte written to the slave; answers its acknowledge.
  virtual bool Write(uint8_t value) = 0;
  // The next byte the master clocks in from the slave.
  virtual uint8_t Read() = 0;
  // A STOP condition ends the transaction.
  virtual void Stop() = 0;

  // Faults on demand, honoured by the bus: a slave that acknowledges nothing,
  // and a slave that holds the clock low after every acknowledge for a time.
  void SetUnresponsive(bool unresponsive) { unresponsive_ = unresponsive; }
  // A slave whose busy or not-ready flag stays set; models without one
  // ignore it.
  virtual void SetStuckBusy(bool) {}
  // A sensor whose readings are not there yet: its temperature registers
  // read 0xFF for that many reads; models without readings ignore it.
  virtual void SetUnconvertedReads(uint32_t) {}
  // A controller whose fans do not turn; models without fans ignore it.
  virtual void SetFanStopped(bool) {}
  bool unresponsive() const { return unresponsive_; }
  void SetClockStretch(uint64_t ns) { clock_stretch_ns_ = ns; }
  uint64_t clock_stretch_ns() const { return clock_stretch_ns_; }
  // A slave that dies in the middle of a write: once it has taken this many
  // written bytes (word-address and register bytes included) it answers
  // nothing more, not even the STOP that would start its write cycle.
  void SetCutAfterBytes(std::optional<uint32_t> bytes) { cut_after_bytes_ = bytes; }
  // The bus counts each byte the slave took.
  void CountWrittenByte() {
    if (cut_after_bytes_ && ++written_bytes_ >= *cut_after_bytes_) unresponsive_ = true;
  }

 private:
  bool unresponsive_ = false;
  uint64_t clock_stretch_ns_ = 0;
  std::optional<uint32_t> cut_after_bytes_;
  uint32_t written_bytes_ = 0;
};

}  // namespace sim
