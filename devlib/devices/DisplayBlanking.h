#pragma once
// Blanking of a chip's two display controllers and its VGA rendering around a
// clock change, as the Dorvo, Talmo and Quessa chips share it: a controller
// that was enabled (bit 0) is blanked (bit 24 set) and disabled, VGA render
// bits 16-17 are saved and cleared; the restore undoes what the blank did,
// leaving alone what changed in between. The remembered state is kept until
// the next blank.

#include <cstdint>
#include <functional>

namespace devlib {

struct DisplayRegisters {
  uint32_t crtc1;
  uint32_t crtc2;
  uint32_t vgaRender;
};

class DisplayBlanking {
 public:
  using Read = std::function<uint32_t(uint32_t)>;
  using Write = std::function<void(uint32_t, uint32_t)>;

  DisplayBlanking(const DisplayRegisters& registers, Read read, Write write)
      : registers_(registers), read_(std::move(read)), write_(std::move(write)) {}

  void Blank();
  void Restore();

 private:
  void BlankController(uint32_t reg, bool& blanked);
  void RestoreController(uint32_t reg, bool blanked);

  DisplayRegisters registers_;
  Read read_;
  Write write_;
  bool crtc1Blanked_ = false;
  bool crtc2Blanked_ = false;
  bool vgaSaved_ = false;
  uint32_t savedVgaBits_ = 0;
};

}  // namespace devlib
