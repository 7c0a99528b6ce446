#pragma once
// What a machine file gives the chip models of the families the device
// library drives (dorvo, talmo, quessa) beyond plain registers: the power-on
// contents of their index/data register banks, the crystal their GPU clock
// counter runs from, the frequencies of the clock sources the chip can
// measure, the installed memory, status registers that settle,
// units whose done bits follow a trigger write, index/data pairs of their
// own, the slaves on the DDC lines and the PCI Express link's behaviour; and
// the records of the blocks that take fields of their own (the rows of
// sim/board/ChipBlockKinds.h: the video decoder and its PLL, the DPM block,
// the SMC, the throttle, the thermal sensor, the GPIO pads). Their faults
// are the adapter's (AdapterConfig::faults).

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "sim/config/ChipBlockFields.h"
#include "sim/config/DdcLinesConfig.h"
#include "sim/config/VipConfig.h"
#include "sim/regs/IndexedRegisters.h"
#include "sim/regs/SettlingRegister.h"
#include "sim/regs/TriggeredStatus.h"
#include "sim/config/Fault.h"

namespace sim {

struct PcieLinkConfig {
  std::map<uint32_t, uint32_t> port;    // PCI Express port registers (pair 0x38/0x3C) by index
  std::map<uint32_t, uint32_t> events;  // link events per millisecond, by event number
  uint64_t retrain_us = 2000;           // the link is down this long after a width change
};

// What the board gives the DPM block (talmo): the activity its busy counter
// sees, and the spare eFuse words (word number: value; others read 0). The
// SMC (quessa) and the TN20 throttle see the same activity.
struct DpmConfig {
  uint32_t activity_percent = 0;
  std::map<uint32_t, uint32_t> spare_efuses;
};

// The chip's own temperature sensor and the fan on its fan controller
// (talmo after the TX10, quessa): the die temperature (none: the power-on
// value of the temperature register says it), the fan's full speed (0: no
// fan) and its tachometer pulses per revolution.
struct ThermalConfig {
  std::optional<int32_t> millidegrees;
  uint32_t max_rpm = 0;
  uint32_t pulses = 2;
};

struct BlockChipConfig {
  std::map<uint32_t, uint32_t> pll;   // Dorvo PLL registers by index
  std::map<uint32_t, uint32_t> mc;    // Dorvo memory-controller registers by index
  std::map<uint32_t, uint32_t> pcie;  // PCI Express registers (pair 0x30/0x34) by index
  PcieLinkConfig pcie_link;
  std::optional<uint32_t> reference_clock_khz;
  std::map<uint32_t, uint32_t> clock_sources_khz;  // talmo, quessa: the measurable clocks by source number
  uint32_t frame_buffer_mb = 256;  // installed memory behind MM_INDEX bit 31 (talmo, quessa)
  std::vector<SettlingConfig> settling;
  std::vector<TriggeredStatusConfig> triggered;
  std::vector<IndexedBankLayout> index_pairs;
  DdcBoardConfig ddc;  // the DDC lines and their I2C engines
  VipConfig vip;  // talmo: the VIP host port's devices
  // Each block row's own record by the row's name (absent: the row reads no
  // fields).
  std::map<std::string, std::shared_ptr<const ChipBlockRecord>, std::less<>> records;
};

}  // namespace sim
