/*
 * Puts an SPI flash behind the SEPROM engine model. Byte accesses to the ROM aperture go through
 * the engine's window. The path chosen at construction decides where the engine's two control
 * registers live: in the register file directly, or behind a bridge's indexes.
 */
#include "sim/board/SepromSpiRom.h"


namespace sim {

SepromSpiRom::SepromSpiRom(Path path, const RomPartConfig& config, const RomImage& image, Clock& clock)
    : SpiRomPart(config, image, clock), engine_(flash(), clock) {
  // Only the bridge path creates a bridge; bridge_ stays null otherwise, and Attach tests it to
  // choose where the control registers are claimed.
  if (path == Path::kBridge) bridge_ = std::make_unique<PontilBridge>(config.straps);
  engine_.faults().stuck_busy = config.faults.Has(Fault::kEngineBusy);
}

RegionOps SepromSpiRom::ControlOps(uint32_t control) {
  auto read = [this, control]() {
    return control == SepromEngineModel::kControl1 ? engine_.ReadControl1() : engine_.ReadControl2();
  };
  auto write = [this, control](uint32_t value) {
    if (control == SepromEngineModel::kControl1) {
      engine_.WriteControl1(value);
    } else {
      engine_.WriteControl2(value);
    }
  };
  // Offset and width are ignored because each control is one register, and the {4, 4} sizes make
  // the bus hand these callbacks only aligned dwords.
  return {[read](uint64_t, int) { return read(); }, [write](uint64_t, uint32_t value, int) { write(value); }, 4, 4};
}

void SepromSpiRom::Attach(RegisterFile& registers) {
  for (uint32_t control : {SepromEngineModel::kControl1, SepromEngineModel::kControl2}) {
    RegionOps ops = ControlOps(control);
    if (bridge_) {
      // The bridge takes plain functions per index, so the region callbacks are wrapped and called
      // as one dword at offset 0.
      bridge_->ClaimIndex(control, {[ops] { return ops.read(0, 4); },
                                    [ops](uint32_t value) { ops.write(0, value, 4); }});
    } else {
      registers.Claim(control, 4, std::move(ops));
    }
  }
  // On this path the file is reached only through the bridge's own registers.
  if (bridge_) bridge_->Attach(registers);
}

}  // namespace sim
