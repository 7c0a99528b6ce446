/*
 * Fans byte-level bus operations out to the attached slaves and records each one in an event log.
 * Start picks the transaction's addressed set from the responsive slaves that accept the address
 * byte. Write, Read, Stop and ClockStretch then act only on that set, so bytes outside a
 * transaction reach no slave. Trace turns the log into text for tests.
 */
#include "sim/i2c/I2CByteBus.h"

#include <algorithm>
#include <cstdio>

namespace sim {

void I2CByteBus::Attach(I2CSlave& slave) { slaves_.push_back(&slave); }

bool I2CByteBus::Start(uint8_t address_byte) {
  // A START inside a transaction is logged as Sr until Stop clears in_transaction_.
  log_.push_back({in_transaction_ ? I2CEvent::Kind::kRestart : I2CEvent::Kind::kStart});
  in_transaction_ = true;
  reading_ = (address_byte & 1) != 0;
  addressed_.clear();
  for (I2CSlave* slave : slaves_) {
    // Every slave that accepts is kept, so two slaves at one address both see the traffic.
    if (!slave->unresponsive() && slave->Address(address_byte)) addressed_.push_back(slave);
  }
  const bool ack = !addressed_.empty();
  log_.push_back({I2CEvent::Kind::kWrite, address_byte, ack});
  return ack;
}

bool I2CByteBus::Write(uint8_t value) {
  bool ack = false;
  for (I2CSlave* slave : addressed_) {
    if (slave->unresponsive()) continue;  // it died in this transaction
    // Calling Write before the `||` makes every addressed slave get the byte, even after another
    // has acknowledged.
    ack = slave->Write(value) || ack;
    slave->CountWrittenByte();
  }
  log_.push_back({I2CEvent::Kind::kWrite, value, ack});
  return ack;
}

uint8_t I2CByteBus::Read() {
  uint8_t value = 0xFF;  // open drain: every addressed slave can pull bits low
  for (I2CSlave* slave : addressed_) {
    // The lines act as a wired AND: 0xF0 from one slave and 0x3C from another read as 0x30. With
    // no slave answering, the value stays 0xFF.
    if (!slave->unresponsive()) value &= slave->Read();
  }
  log_.push_back({I2CEvent::Kind::kRead, value, false});
  return value;
}

void I2CByteBus::Acknowledge(bool ack) {
  // Only a read event takes the master's acknowledge; after any other event the call changes
  // nothing.
  if (!log_.empty() && log_.back().kind == I2CEvent::Kind::kRead) log_.back().ack = ack;
}

void I2CByteBus::Stop() {
  for (I2CSlave* slave : addressed_) {
    if (!slave->unresponsive()) slave->Stop();
  }
  addressed_.clear();
  in_transaction_ = false;
  reading_ = false;
  log_.push_back({I2CEvent::Kind::kStop});
}

uint64_t I2CByteBus::ClockStretch() const {
  uint64_t longest = 0;
  // The longest stretch among the addressed slaves sets the clock hold.
  for (const I2CSlave* slave : addressed_) longest = std::max(longest, slave->clock_stretch_ns());
  return longest;
}

std::string I2CByteBus::Trace() const {
  std::string text;
  for (const I2CEvent& event : log_) {
    if (!text.empty()) text += ' ';
    // Room for "r", two hex digits, "-" and the terminator.
    char byte[8];
    switch (event.kind) {
      case I2CEvent::Kind::kStart:
        text += "S";
        break;
      case I2CEvent::Kind::kRestart:
        text += "Sr";
        break;
      case I2CEvent::Kind::kStop:
        text += "P";
        break;
      case I2CEvent::Kind::kWrite:
        std::snprintf(byte, sizeof byte, "%02X%s", event.value, event.ack ? "" : "-");
        text += byte;
        break;
      case I2CEvent::Kind::kRead:
        std::snprintf(byte, sizeof byte, "r%02X%s", event.value, event.ack ? "" : "-");
        text += byte;
        break;
    }
  }
  return text;
}

}  // namespace sim
