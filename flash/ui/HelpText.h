#pragma once
// The help pages: 108 lines ended by a null entry. The line "programname"
// stands for the program's name (printed without a line end) and "nextpage"
// for a pause between screen pages.

#include <array>

namespace flash {

extern const std::array<const char*, 109> HelpText;

}  // namespace flash
