/*
 * Builds the flash model with the board's bus wiring and loads the image into it, throwing if the
 * image is larger than the part. It keeps the loaded bytes as the baseline for Changed().
 */
#include "sim/board/ParallelRom.h"

#include <stdexcept>

namespace sim {

ParallelRom::ParallelRom(Clock& clock, const ParallelPart& part, BusWiring wiring, std::vector<uint8_t> image)
    : flash_(std::make_unique<ParallelFlash>(clock, part, wiring)) {
  if (!flash_->Load(image)) throw std::invalid_argument("image larger than the part");
  original_ = flash_->Save();
}

}  // namespace sim
