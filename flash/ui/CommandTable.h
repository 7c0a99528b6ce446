#pragma once
// The command words of the utility, each with its usage line, its handler and
// the error id that a failure leaves in the result file. Rows with an empty
// usage are not shown by the help.

#include <array>
#include <string_view>

#include "flash/ui/CFlashUI.h"

namespace flash {

using CommandHandler = FlashStatus (CFlashUI::*)(int argc, char** argv);

struct FlashCommandEntry {
  const char* name;     // without the leading '-' or '/'
  const char* usage;
  CommandHandler handler;
  const char* errorId;  // null: the command writes no result file
};

extern const std::array<FlashCommandEntry, 22> CommandTable;

// The first row whose name is word, ignoring case; null when none is.
const FlashCommandEntry* FindCommand(std::string_view word);

}  // namespace flash
