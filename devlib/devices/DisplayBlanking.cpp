/*
 * Applies the blank and the restore through the read and write functions given at construction, in
 * reverse order: controllers then VGA to blank, VGA then controllers to restore.
 */
#include "devlib/devices/DisplayBlanking.h"

namespace devlib {
namespace {

constexpr uint32_t kEnable = 1u << 0;
constexpr uint32_t kBlank = 1u << 24;
constexpr uint32_t kVgaRenderBits = 0x30000;

}  // namespace

void DisplayBlanking::BlankController(uint32_t reg, bool& blanked) {
  if (!(read_(reg) & kEnable)) return;
  blanked = true;
  // Blank is set before enable is cleared, each as its own read-modify-write.
  write_(reg, read_(reg) | kBlank);
  write_(reg, read_(reg) & ~kEnable);
}

void DisplayBlanking::RestoreController(uint32_t reg, bool blanked) {
  if ((read_(reg) & kEnable) || !blanked) return;
  write_(reg, read_(reg) & ~kBlank);
  write_(reg, read_(reg) | kEnable);
}

void DisplayBlanking::Blank() {
  BlankController(registers_.crtc1, crtc1Blanked_);
  BlankController(registers_.crtc2, crtc2Blanked_);
  const uint32_t vga = read_(registers_.vgaRender);
  if (vga & kVgaRenderBits) {
    vgaSaved_ = true;
    // Example: a read of 0x30005 saves 0x30000 and writes back 0x5.
    savedVgaBits_ = vga & kVgaRenderBits;
    write_(registers_.vgaRender, vga & ~kVgaRenderBits);
  }
}

void DisplayBlanking::Restore() {
  const uint32_t vga = read_(registers_.vgaRender);
  // The saved bits go back only when both bits are still clear, so a change made in between is
  // kept.
  if (!(vga & kVgaRenderBits) && vgaSaved_) write_(registers_.vgaRender, vga | savedVgaBits_);
  RestoreController(registers_.crtc1, crtc1Blanked_);
  RestoreController(registers_.crtc2, crtc2Blanked_);
}

}  // namespace devlib
