/*
 * Builds a pad-driven SPI flash part. The constructor wires a flash, its pad model and an engine
 * over them, then copies the configured engine faults. Attach always claims the pad registers for
 * the engine's pad reads and writes. Only on the kTx10Engine path does it also claim the
 * page-mirror control dword, the control-to-data span and the ROM aperture pair, whose reads go
 * through the engine.
 */
#include "sim/rom/PadSpiRom.h"

#include "sim/chips/RegisterFile.h"
#include "sim/core/SimMachine.h"

namespace sim {
namespace {

SpiPadPins Pins(const RomPartConfig& config) {
  SpiPadPins pins;
  const uint64_t cs = config.cs.value_or(pins.cs);
  // cs arrives as 64 bits and is range-checked before narrowing; it must also differ from the clk,
  // dout and din pads.
  if (cs >= 32 || cs == pins.clk || cs == pins.dout || cs == pins.din) {
    throw MachineFileError("cs must be a pad number below 32 other than 8, 9 and 10");
  }
  pins.cs = static_cast<uint32_t>(cs);
  return pins;
}

}  // namespace

PadSpiRom::PadSpiRom(Path path, const RomPartConfig& config, const RomImage& image, SimMachine& machine)
    : SpiRomPart(config, image, machine),
      path_(path),
      pads_(flash(), Pins(config)),
      engine_(flash(), pads_, machine.clock()),
      rom_pair_([this](uint32_t offset) { return engine_.ReadAperture(offset); }) {
  engine_.faults().never_done = config.faults.Has(Fault::kEngineNeverDone);
  engine_.faults().status_stuck = config.faults.Has(Fault::kEngineStatusStuck);
}

void PadSpiRom::Attach(RegisterFile& registers) {
  constexpr uint32_t kPads = GpioSpiPads::kMask;
  // Spans from the mask register through the last byte of the kY dword, covering every pad
  // register between them.
  constexpr uint32_t kPadBytes = GpioSpiPads::kY + 4 - GpioSpiPads::kMask;
  registers.Claim(kPads, kPadBytes,
                  {[this](uint64_t offset, int) { return engine_.ReadPad(static_cast<uint32_t>(kPads + offset)); },
                   [this](uint64_t offset, uint32_t value, int) {
                     engine_.WritePad(static_cast<uint32_t>(kPads + offset), value);
                   },
                   4, 4});
  // Pad-only parts stop here and leave the engine registers and ROM aperture unclaimed.
  if (path_ != Path::kTx10Engine) return;
  auto ops = [this](uint32_t base) {
    return RegionOps{[this, base](uint64_t offset, int) { return engine_.Read(static_cast<uint32_t>(base + offset)); },
                     [this, base](uint64_t offset, uint32_t value, int) {
                       engine_.Write(static_cast<uint32_t>(base + offset), value);
                     },
                     4, 4};
  };
  registers.Claim(Tx10SpiEngine::kPageMirrorCntl, 4, ops(Tx10SpiEngine::kPageMirrorCntl));
  // Covers control through the last data word, which is kDataWords dwords starting at kData.
  constexpr uint32_t kEngineBytes = Tx10SpiEngine::kData + 4 * Tx10SpiEngine::kDataWords - Tx10SpiEngine::kControl;
  registers.Claim(Tx10SpiEngine::kControl, kEngineBytes, ops(Tx10SpiEngine::kControl));
  rom_pair_.Attach(registers);
}

}  // namespace sim
