#pragma once
// A parallel flash part behind an adapter's ROM aperture: every byte read or
// written through the aperture is a bus cycle to the part through the
// board's wiring. The aperture's offsets are the ROM bus addresses; a part
// larger than the aperture is reached only in its lower part. Owned by the
// adapter.

#include <memory>
#include <vector>

#include "sim/parts/ParallelFlash.h"
#include "sim/board/RomPart.h"

namespace sim {

class ParallelRom : public RomPart {
 public:
  ParallelRom(Clock& clock, const ParallelPart& part, BusWiring wiring, std::vector<uint8_t> image);

  uint8_t ReadByte(uint32_t offset) override { return flash_->Read(offset); }
  void WriteByte(uint32_t offset, uint8_t value) override { flash_->Write(offset, value); }
  std::vector<uint8_t> Contents() const override { return flash_->Save(); }
  bool Changed() const override { return flash_->Save() != original_; }

  ParallelFlash& flash() { return *flash_; }

 private:
  std::unique_ptr<ParallelFlash> flash_;  // its contents settle when read
  std::vector<uint8_t> original_;
};

}  // namespace sim
