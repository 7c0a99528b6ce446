#pragma once
// The byte level of an I2C bus: START, address, bytes and STOP delivered to
// the slaves hanging on it, with every transaction logged for tests. The line
// model I2CBus decodes the master's bit patterns into these calls; an I2C
// engine model of an adapter calls them directly. Holds references to slaves
// that the machine owns.

#include <cstdint>
#include <string>
#include <vector>

#include "sim/i2c/I2CSlave.h"

namespace sim {

struct I2CEvent {
  enum class Kind { kStart, kRestart, kStop, kWrite, kRead };
  Kind kind;
  uint8_t value = 0;
  bool ack = false;  // a written byte: the slave's acknowledge; a read byte: the master's
};

class I2CByteBus {
 public:
  void Attach(I2CSlave& slave);

  // START (or a repeated START inside a transaction) and the address byte;
  // true when some slave acknowledged it.
  bool Start(uint8_t address_byte);
  // A byte from the master; true when acknowledged.
  bool Write(uint8_t value);
  // A byte to the master; the lines float high (0xFF) when no slave answers.
  uint8_t Read();
  // The master's acknowledge of the byte just read.
  void Acknowledge(bool ack);
  void Stop();

  bool reading() const { return reading_; }
  // How long the addressed slaves hold the clock low after an acknowledge.
  uint64_t ClockStretch() const;

  const std::vector<I2CEvent>& log() const { return log_; }
  // The log as text: "S A0 00 Sr A1 r12 r34- P". A written byte that was not
  // acknowledged and a read byte the master did not acknowledge end in "-".
  std::string Trace() const;
  void ClearLog() { log_.clear(); }

 private:
  std::vector<I2CSlave*> slaves_;
  std::vector<I2CSlave*> addressed_;
  bool in_transaction_ = false;
  bool reading_ = false;
  std::vector<I2CEvent> log_;
};

}  // namespace sim
