#include "sim/engines/DdcLines.h"

#include "sim/i2c/I2CEeprom.h"
#include "sim/i2c/I2CRegisterDevice.h"
#include "sim/config/MachineConfig.h"
#include "sim/i2c/I2CSlaveKinds.h"

namespace sim {

// Pulls the line's two pads low while they float: the wires have no pull-up.
class DdcLines::MissingPullups : public GpioPinDevice {
 public:
  void OutputsChanged(GpioPads&) override {}
  bool Line(GpioPads& pads, int pin) override {
    // Pins other than 0 and 8 are left alone; pads 0 and 8 read high only while driven high, since
    // nothing pulls a floating wire up.
    return (pin != 0 && pin != 8) || pads.Driven(pin) == PadDrive::kHigh;
  }
};

DdcLines::DdcLines(const Clock& clock, const DdcBoardConfig& config) : config_(config) {
  // Lines the configuration does not mention keep their pull-ups.
  pullups_.fill(true);
  for (uint32_t line = 0; line < pads_.size(); ++line) pads_[line] = std::make_unique<GpioPads>(kPadBases[line]);
  for (const DdcLineConfig& line : config.lines) {
    if (!Exists(line.line)) throw MachineFileError("I2C line " + std::to_string(line.line) + " is not 0-7");
    pullups_[line.line] = line.pullups;
    if (!line.pullups && line.line < pads_.size()) {
      pad_devices_.push_back(std::make_unique<MissingPullups>());
      pads_[line.line]->Attach(*pad_devices_.back());
    }
    for (const I2CSlaveConfig& slave : line.slaves) {
      // The read/write bit is dropped, so address byte 0xA1 is stored as 0xA0, matching how Slave
      // compares.
      slaves_.push_back({line.line, static_cast<uint8_t>(slave.address & 0xFE), MakeI2CSlave(clock, slave)});
      buses_[line.line].Attach(*slaves_.back().slave);
    }
  }
}

void DdcLines::AttachPads(RegisterFile& registers) {
  for (auto& pads : pads_) pads->Claim(registers);
}

I2COutcome DdcLines::Send(uint32_t line, uint8_t value, bool start) {
  // Without pull-ups the bus is never touched and no transaction opens.
  if (!PulledUp(line)) return I2COutcome::kTimeout;
  if (start) open_[line] = true;  // the START is on the bus, answered or not
  I2CByteBus& bus = buses_[line];
  const bool ack = start ? bus.Start(value) : bus.Write(value);
  I2COutcome outcome = I2COutcome::kAck;
  if (!ack) {
    outcome = I2COutcome::kNak;
  } else if (bus.ClockStretch() > kStretchLimitNs) {
    outcome = I2COutcome::kTimeout;
  }
  if (outcome != I2COutcome::kAck) Stop(line);
  return outcome;
}

uint8_t DdcLines::Receive(uint32_t line, bool ack) {
  // A line without pull-ups reads 0x00 and nothing is acknowledged.
  if (!PulledUp(line)) return 0x00;
  I2CByteBus& bus = buses_[line];
  const uint8_t value = bus.Read();
  bus.Acknowledge(ack);
  return value;
}

void DdcLines::Stop(uint32_t line) {
  if (!PulledUp(line) || !open_[line]) return;
  buses_[line].Stop();
  open_[line] = false;
}

I2CSlave* DdcLines::Slave(uint32_t line, uint8_t address_byte) {
  for (Attached& attached : slaves_) {
    // The first slave attached at that line and address wins.
    if (attached.line == line && attached.address == (address_byte & 0xFE)) return attached.slave.get();
  }
  return nullptr;
}

}  // namespace sim
