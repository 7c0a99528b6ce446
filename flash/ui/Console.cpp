/*
 * Passes console text and key reads to the platform layer, and writes coloured text one character
 * at a time through three video BIOS calls per character.
 */
#include "flash/ui/Console.h"

#include "platform/Platform.h"

namespace flash {
namespace {

constexpr uint8_t kVideoBios = 0x10;
constexpr uint8_t kWriteCharAttr = 0x09;
constexpr uint8_t kReadCursor = 0x03;
constexpr uint8_t kSetCursor = 0x02;

}  // namespace

void ConsoleText(std::string_view text) { platform::ConsoleWrite(text); }

int WaitForKey() { return platform::ReadKey(); }

// Other keys are read and dropped; a negative read ends the wait with false, so closed input
// cannot keep it looping.
bool WaitForKey(int wanted) {
  for (;;) {
    const int key = WaitForKey();
    if (key < 0) return false;
    if (key == wanted) return true;
  }
}

// Function 09h writes the character and attribute without moving the cursor, so each character
// then reads the cursor (03h) and sets it one column right (02h).
void WriteColoured(std::string_view text, uint8_t attribute) {
  for (const char c : text) {
    platform::Registers regs;
    regs.set_ah(kWriteCharAttr);
    regs.set_al(static_cast<uint8_t>(c));
    regs.ebx = attribute;  // page 0 in BH
    // CX holds the repeat count: each character is written once.
    regs.ecx = 1;
    platform::Int86(kVideoBios, regs);

    platform::Registers cursor;
    cursor.set_ah(kReadCursor);
    platform::Int86(kVideoBios, cursor);

    platform::Registers move;
    move.set_ah(kSetCursor);
    // Same row in DH, column plus one in DL: a cursor at row 5, column 10 gives EDX 0x050B. The
    // column is cut to 8 bits and the row never advances.
    move.edx = (uint32_t{cursor.dh()} << 8) | static_cast<uint8_t>(cursor.dl() + 1);
    platform::Int86(kVideoBios, move);
  }
}

}  // namespace flash
