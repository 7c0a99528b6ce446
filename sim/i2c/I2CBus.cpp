#include "sim/i2c/I2CBus.h"

namespace sim {

void I2CBus::DriveScl(bool release) {
  Update();
  master_scl_ = release;
  Settle();
}

void I2CBus::DriveSda(bool release) {
  Update();
  master_sda_ = release;
  Settle();
}

bool I2CBus::Scl() {
  Update();
  return scl_;
}

bool I2CBus::Sda() {
  Update();
  return sda_;
}

// A slave that held the clock lets it go once its time is up.
void I2CBus::Update() {
  if (stretch_until_ != 0 && clock_.Reached(stretch_until_)) {
    stretch_until_ = 0;
    Settle();
  }
}

// Works out the new line levels and reacts to the edge, if any. Only one line
// changes per call: the master moves one line at a time, and slaves change
// SDA only while SCL is low.
void I2CBus::Settle() {
  const bool scl = master_scl_ && stretch_until_ == 0;
  const bool sda = master_sda_ && slave_sda_;
  if (scl != scl_) {
    scl_ = scl;
    sda_ = sda;
    if (scl) {
      ClockRose();
    } else {
      ClockFell();
    }
  } else if (sda != sda_) {
    sda_ = sda;
    if (scl_) {
      if (sda) {
        bytes_.Stop();
        phase_ = Phase::kIdle;
        slave_sda_ = true;
      } else {
        phase_ = Phase::kReceive;  // START or repeated START: the address byte follows
        address_byte_ = true;
        bits_ = 0;
        shift_ = 0;
        slave_sda_ = true;
      }
    }
  }
  sda_ = master_sda_ && slave_sda_;
}

void I2CBus::ClockRose() {
  if (phase_ == Phase::kReceive && bits_ < 8) {
    shift_ = static_cast<uint8_t>(shift_ << 1 | (sda_ ? 1 : 0));
    ++bits_;
  } else if (phase_ == Phase::kAckIn) {
    master_ack_ = !sda_;
  }
}

void I2CBus::ClockFell() {
  switch (phase_) {
    case Phase::kIdle:
      return;
    case Phase::kReceive:
      if (bits_ == 8) ByteReceived();
      return;
    case Phase::kAckOut:
      AfterAcknowledge(acked_);
      return;
    case Phase::kSend:
      if (++bits_ < 8) {
        slave_sda_ = ((shift_ << bits_) & 0x80) != 0;
      } else {
        slave_sda_ = true;
        phase_ = Phase::kAckIn;
      }
      return;
    case Phase::kAckIn:
      bytes_.Acknowledge(master_ack_);
      AfterAcknowledge(master_ack_);
      return;
  }
}

// After the eighth bit's falling edge the addressed slave answers on SDA.
void I2CBus::ByteReceived() {
  if (address_byte_) {
    acked_ = bytes_.Start(shift_);
    address_byte_ = false;
  } else {
    acked_ = bytes_.Write(shift_);
  }
  slave_sda_ = !acked_;
  phase_ = Phase::kAckOut;
}

// The falling edge that ends an acknowledge bit: the slave lets SDA go, may
// hold the clock, and goes on with the next byte when the transfer continues.
void I2CBus::AfterAcknowledge(bool more) {
  slave_sda_ = true;
  if (!more) {
    phase_ = Phase::kIdle;  // nothing more until the next START or STOP
    return;
  }
  const uint64_t stretch = bytes_.ClockStretch();
  if (stretch != 0) stretch_until_ = clock_.After(stretch);
  if (bytes_.reading()) {
    SendNextByte();
  } else {
    phase_ = Phase::kReceive;
    bits_ = 0;
    shift_ = 0;
  }
}

void I2CBus::SendNextByte() {
  shift_ = bytes_.Read();
  bits_ = 0;
  slave_sda_ = (shift_ & 0x80) != 0;
  phase_ = Phase::kSend;
}

}  // namespace sim
