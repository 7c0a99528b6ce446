#pragma once
// A simulated adapter at 01:00.0 whose ROM is an SPI flash behind one of the
// chip's front ends, opened by an engine, for the tests of the SPI ROM
// drivers. The flash starts blank unless a test loads it.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "flash/CFlash.h"
#include "sim/board/Adapter.h"
#include "sim/board/SepromSpiRom.h"
#include "sim/board/SpiRomPart.h"
#include "support/AdapterMachines.h"
#include "support/SimMachines.h"

namespace testing_support {

class SpiAdapter {
 public:
  // rom_part: the adapter's rom_part entry (kind, part, status, wp, faults)
  // as machine-file text.
  explicit SpiAdapter(std::string_view rom_part)
      : machine_(AdapterMachine(R"({"rom_part": )" + std::string(rom_part) + "}")),
        engine_(std::make_unique<flash::CFlash>(nullptr, 0)) {
    engine_->OpenDevice(1, 0, 1, 1, 0, 0, 0, 0, 0, 0, 0);
  }

  flash::CFlash& engine() { return *engine_; }
  sim::SimMachine& machine() { return machine_.machine(); }
  sim::Adapter& adapter() { return dynamic_cast<sim::Adapter&>(*machine().pci().Find(1, 0)); }
  template <typename Part = sim::SpiRomPart>
  Part& part() {
    return dynamic_cast<Part&>(*adapter().rom_part());
  }
  sim::SpiFlash& rom() { return part().flash(); }
  // The commands with this opcode in the flash's log.
  std::vector<sim::SpiFlashCommand> Logged(uint8_t opcode) {
    std::vector<sim::SpiFlashCommand> found;
    for (const sim::SpiFlashCommand& command : rom().Log()) {
      if (command.opcode == opcode) found.push_back(command);
    }
    return found;
  }
  // The engine's descriptor of a part of the SPI part list.
  const flash::SpiPartDesc* Desc(const std::string& name) const {
    for (const flash::SpiPartDesc& desc : engine_->spi_parts) {
      if (desc.name == name) return &desc;
    }
    return nullptr;
  }

 private:
  InstalledMachine machine_;
  std::unique_ptr<flash::CFlash> engine_;
};

// A pattern image of the given size, different for each seed.
inline std::vector<uint8_t> Pattern(size_t size, uint8_t seed = 0) {
  std::vector<uint8_t> image(size);
  for (size_t i = 0; i < size; ++i) image[i] = static_cast<uint8_t>(i * 13 + (i >> 9) + seed);
  return image;
}

}  // namespace testing_support
