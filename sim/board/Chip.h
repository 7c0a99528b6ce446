#pragma once
// The graphics chip's own registers, as a model per chip family: the
// identification, fuse and revision registers a family decodes beside the
// plain registers of the register file, described as a table of rows
// (RegisterTable.h). The adapter owns its chip model and attaches it to its
// register file. The registers of the ROM paths (SEPROM engine, bridge pair,
// GPIO pads, I2C engine) belong to the ROM-part models, not to the chip, but
// on chips whose own pads carry other signals: there the chip's pad model
// holds the GPIO pad registers and a ROM part's pins connect to it.

#include <functional>

#include "sim/regs/RegisterTable.h"

namespace sim {

class ChipPads;

class Chip : public RegisterBlock {
 public:
  using RegisterBlock::RegisterBlock;

  // The chip-ID register of the families that have one: the device ID.
  static constexpr RegisterField kDeviceId{.name = "DEVICE_ID", .shift = 16, .width = 16};
  static constexpr RegisterField kChipIdFields[] = {kDeviceId};

  // False while the chip answers no configuration cycle (its PCI Express
  // link is down): the adapter's configuration space then reads all ones.
  virtual bool AnswersConfigCycles() const { return true; }
  // Calls `down` each time the chip stops answering (a retrain starts).
  virtual void WatchLink(std::function<void()> down) { (void)down; }

  // The link's retrains so far and the lanes it runs at since the last one
  // ended (0: no retrain has ended, or a width the link has no lanes for);
  // the speed code of its last speed change that has ended (0: none).
  struct TrainedLink {
    uint32_t retrains = 0;
    uint32_t lanes = 0;
    uint32_t speed = 0;
  };
  virtual TrainedLink Trained() const { return {}; }

  // The chip's GPIO pad registers 0x1798-0x17A4 when the chip model holds
  // them (null: a ROM part wired to those pads claims them).
  virtual ChipPads* Pads() { return nullptr; }
};

}  // namespace sim
