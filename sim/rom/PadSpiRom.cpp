#include "sim/rom/PadSpiRom.h"

#include "sim/chips/RegisterFile.h"
#include "sim/core/SimMachine.h"

namespace sim {

PadSpiRom::PadSpiRom(Path path, const RomPartConfig& config, const RomImage& image, SimMachine& machine)
    : SpiRomPart(config, image, machine), path_(path), pads_(flash()), engine_(flash(), pads_, machine.clock()) {
  engine_.faults().never_done = config.faults.Has(Fault::kEngineNeverDone);
  engine_.faults().status_stuck = config.faults.Has(Fault::kEngineStatusStuck);
}

void PadSpiRom::Attach(RegisterFile& registers) {
  constexpr uint32_t kPads = GpioSpiPads::kMask;
  constexpr uint32_t kPadBytes = GpioSpiPads::kY + 4 - GpioSpiPads::kMask;
  registers.Claim(kPads, kPadBytes,
                  {[this](uint64_t offset, int width) {
                     const auto reg = static_cast<uint32_t>(kPads + (offset & ~3u));
                     return Lane(engine_.ReadPad(reg), offset & 3, width);
                   },
                   [this](uint64_t offset, uint32_t value, int width) {
                     const auto reg = static_cast<uint32_t>(kPads + (offset & ~3u));
                     engine_.WritePad(reg, Merge(engine_.ReadPad(reg), offset & 3, value, width));
                   }});
  if (path_ != Path::kTx10Engine) return;
  auto ops = [this](uint32_t base) {
    return RegionOps{[this, base](uint64_t offset, int width) {
                       return Lane(engine_.Read(static_cast<uint32_t>(base + (offset & ~3u))), offset & 3, width);
                     },
                     [this, base](uint64_t offset, uint32_t value, int width) {
                       const auto reg = static_cast<uint32_t>(base + (offset & ~3u));
                       engine_.Write(reg, width == 4 ? value : Merge(engine_.Read(reg), offset & 3, value, width));
                     }};
  };
  registers.Claim(Tx10SpiEngine::kPageMirrorCntl, 4, ops(Tx10SpiEngine::kPageMirrorCntl));
  constexpr uint32_t kEngineBytes = Tx10SpiEngine::kData + 4 * Tx10SpiEngine::kDataWords - Tx10SpiEngine::kControl;
  registers.Claim(Tx10SpiEngine::kControl, kEngineBytes, ops(Tx10SpiEngine::kControl));
}

}  // namespace sim
