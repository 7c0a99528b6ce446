#pragma once
// The screen and keyboard as the front end uses them: plain text to the
// console, characters in colour through the video BIOS, and key waits that
// end when no key can ever come (input closed or not a terminal).

#include <cstdint>
#include <string_view>

namespace flash {

// Writes text to the console (standard output) at once.
void ConsoleText(std::string_view text);

// Waits for one key and answers it, or -1 when the console cannot deliver one.
int WaitForKey();

// Waits until the key read is `wanted`; false when no key can come.
bool WaitForKey(int wanted);

// Writes text at the cursor through the video BIOS (int 10h functions 09h,
// 03h and 02h), each character with the given attribute, advancing the
// cursor by hand; the characters reach the screen only.
void WriteColoured(std::string_view text, uint8_t attribute);

}  // namespace flash
