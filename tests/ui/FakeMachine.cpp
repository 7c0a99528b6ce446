/*
 * Answers the front end's machine calls for tests: a write of 0xFE to port 0x64 stamps the time of
 * the first reset, INT 10h calls set, report or write at a tracked cursor, and console text and
 * BIOS characters land in screen in call order.
 */
#include "ui/FakeMachine.h"

namespace flash::test {

void FakeMachine::PortOut(uint16_t port, uint32_t value, int /*width*/) {
  if (port == 0x64 && value == 0xFE && !resetAt) resetAt = now_;
}

void FakeMachine::Interrupt(uint8_t vector, platform::Registers& regs) {
  interrupts.push_back({vector, regs});
  if (vector != 0x10) return;
  switch (regs.ah()) {
    case 0x09:
      for (int i = 0; i < regs.cx(); ++i) {
        cells.push_back({static_cast<char>(regs.al()), regs.bl(), row_, column_});
        screen += static_cast<char>(regs.al());
      }
      break;
    case 0x03:
      // Packs the cursor as DH = row and DL = column; row 2, column 5 gives 0x0205.
      regs.edx = static_cast<uint32_t>(row_ << 8 | column_);
      break;
    case 0x02:
      row_ = regs.dh();
      column_ = regs.dl();
      break;
    default:
      break;
  }
}

void FakeMachine::ConsoleWrite(std::string_view text) {
  if (text.find("Reboot System") != std::string_view::npos) rebootNoticeAt = now_;
  console += text;
  screen += text;
}

int FakeMachine::ReadKey() {
  if (keys.empty()) return -1;
  const int key = keys.front();
  keys.pop_front();
  ++keysRead;
  return key;
}

}  // namespace flash::test
