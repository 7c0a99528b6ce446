/*
 * Wires an SPI flash to the GPIO pads and, on the TX10 path, to the chip's SPI engine. The
 * constructor checks the chip-select pad, builds the pads and engine over the flash, and sets the
 * engine's fault flags. Attach connects to the chip's own pad model when UseChipPads was called
 * first; otherwise it claims the four pad registers itself. Only the TX10 path then claims the
 * engine's control registers, its data window and the ROM index/data pair.
 */
#include "sim/board/PadSpiRom.h"

#include "sim/regs/RegisterFile.h"

namespace sim {
namespace {

// The chip-select pad falls back to the SpiPadPins default. It must be below 32 and differ from
// the clock and both data pads.
SpiPadPins Pins(const RomPartConfig& config) {
  SpiPadPins pins;
  const uint64_t cs = config.cs.value_or(pins.cs);
  if (cs >= 32 || cs == pins.clk || cs == pins.dout || cs == pins.din) {
    throw MachineFileError("cs must be a pad number below 32 other than 8, 9 and 10");
  }
  pins.cs = static_cast<uint32_t>(cs);
  return pins;
}

// One pad register, and one register of the engine: each claimed on its own,
// so that an access reaches its register without a search by offset. Pad
// reads change nothing and go to the pads directly.
template <uint32_t kOffset>
RegionOps PadRegister(GpioSpiPads& pads, Tx10SpiEngine& engine) {
  // Reads come from the pads, but writes go through the engine's WritePad, so the engine sees
  // every pad write.
  return {[&pads](uint64_t, int) { return pads.Read(kOffset); },
          [&engine](uint64_t, uint32_t value, int) { engine.WritePad(kOffset, value); }, 4, 4};
}

template <uint32_t kOffset>
RegionOps EngineRegister(Tx10SpiEngine& engine) {
  return {[&engine](uint64_t, int) { return engine.Read(kOffset); },
          [&engine](uint64_t, uint32_t value, int) { engine.Write(kOffset, value); }, 4, 4};
}

}  // namespace

// Members are built in declaration order, so pads_ exists before engine_ takes it. rom_pair_'s
// reader reaches engine_ only when it is called.
PadSpiRom::PadSpiRom(Path path, const RomPartConfig& config, const RomImage& image, Clock& clock)
    : SpiRomPart(config, image, clock),
      path_(path),
      pads_(flash(), Pins(config)),
      engine_(flash(), pads_, clock),
      rom_pair_([this](uint32_t offset) { return engine_.ReadAperture(offset); }) {
  // The engine fault flags are set on the built engine, from the record's fault bits.
  engine_.faults().never_done = config.faults.Has(Fault::kEngineNeverDone);
  engine_.faults().status_stuck = config.faults.Has(Fault::kEngineStatusStuck);
}

void PadSpiRom::Attach(RegisterFile& registers) {
  // chip_pads_ is set only by a UseChipPads call made before Attach. In that case the chip's model
  // keeps its pad registers.
  if (chip_pads_ != nullptr) {
    chip_pads_->Connect(pads_, engine_);
  } else {
    registers.Claim(GpioSpiPads::kMask, 4, PadRegister<GpioSpiPads::kMask>(pads_, engine_));
    registers.Claim(GpioSpiPads::kA, 4, PadRegister<GpioSpiPads::kA>(pads_, engine_));
    registers.Claim(GpioSpiPads::kEnable, 4, PadRegister<GpioSpiPads::kEnable>(pads_, engine_));
    registers.Claim(GpioSpiPads::kY, 4, PadRegister<GpioSpiPads::kY>(pads_, engine_));
  }
  // The pads-only kind has no engine registers or index/data pair to claim.
  if (path_ != Path::kTx10Engine) return;
  registers.Claim(Tx10SpiEngine::kPageMirrorCntl, 4, EngineRegister<Tx10SpiEngine::kPageMirrorCntl>(engine_));
  registers.Claim(Tx10SpiEngine::kControl, 4, EngineRegister<Tx10SpiEngine::kControl>(engine_));
  registers.Claim(Tx10SpiEngine::kStatus, 4, EngineRegister<Tx10SpiEngine::kStatus>(engine_));
  registers.Claim(Tx10SpiEngine::kCommand, 4, EngineRegister<Tx10SpiEngine::kCommand>(engine_));
  constexpr uint32_t kData = Tx10SpiEngine::kData;
  // One claim covers the whole data window of kDataWords words. The offset handed in is relative
  // to the window, so kData is added back before the engine sees it.
  registers.Claim(kData, 4 * Tx10SpiEngine::kDataWords,
                  {[this](uint64_t offset, int) { return engine_.Read(static_cast<uint32_t>(kData + offset)); },
                   [this](uint64_t offset, uint32_t value, int) {
                     engine_.Write(static_cast<uint32_t>(kData + offset), value);
                   },
                   4, 4});
  // The index/data pair is claimed last, and only on the TX10 path. Its reads go to the engine's
  // aperture view.
  rom_pair_.Attach(registers);
}

}  // namespace sim
