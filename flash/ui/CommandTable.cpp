/*
 * Holds the 22 command rows and looks a command word up among them. Each row ties a word to its
 * usage line, a CFlashUI member-function handler and an error id; FindCommand compares the word
 * with each row's name in table order, ignoring case, and returns the first equal row.
 */
#include "flash/ui/CommandTable.h"

#include <algorithm>
#include <cctype>

namespace flash {

// "h" and "?" share one handler; rows with the same error id, such as the three checksum commands,
// leave the same id on failure.
const std::array<FlashCommandEntry, 22> CommandTable = {{
    {"i", "-i [adapter num]", &CFlashUI::ListAdapters, nullptr},
    {"ai", "-ai [adapter num]", &CFlashUI::ShowAdapterInfo, nullptr},
    {"cf", "-cf <filename> [expected checksum]", &CFlashUI::FileChecksum, "0FL03"},
    {"cb", "-cb <adapter num> [expected checksum]", &CFlashUI::BIOSChecksum, "0FL03"},
    {"cr", "-cr <adapter num> [length in hex] [expected checksum]", &CFlashUI::ROMChecksum, "0FL03"},
    {"s", "-s <adapter num> <filename> [length in hex]", &CFlashUI::SaveROM, nullptr},
    {"v", "-v <adapter num> <filename>", &CFlashUI::VerifyROM, "0FL04"},
    {"p", "-p <adapter num> <filename>", &CFlashUI::ProgramROM, "0FL01"},
    {"pa", "-pa <filename>", &CFlashUI::ProgramAdapters, "0FL01"},
    {"t", "-t <adapter num>", &CFlashUI::TestROM, "0FL02"},
    {"mi", "-mi <adapter num> [ssid]", &CFlashUI::ModifySSID, "0FL05"},
    {"mb", "-mb <adapter number> <filename>", &CFlashUI::ModifyBIOS, "0FL05"},
    {"rs", "", &CFlashUI::ReadStatusReg, nullptr},
    {"ws", "", &CFlashUI::WriteStatusReg, nullptr},
    {"lockhdcp", "", &CFlashUI::LockHDCP, nullptr},
    {"lockrom", "", &CFlashUI::LockROM, nullptr},
    {"unlockrom", "", &CFlashUI::UnlockROM, nullptr},
    {"checklock", "", &CFlashUI::CheckLock, "0FL06"},
    {"pak", "-pak <filename>", &CFlashUI::BuildPackage, nullptr},
    {"isr", "-isr <adapter num> [build number] [board number]", &CFlashUI::SetISRNumber, nullptr},
    {"h", "", &CFlashUI::ShowHelp, nullptr},
    {"?", "", &CFlashUI::ShowHelp, nullptr},
}};

// ranges::equal also requires equal lengths, so "P" finds only row "p" and never "pa" or "pak";
// "PAK" finds "pak".
const FlashCommandEntry* FindCommand(std::string_view word) {
  const auto same = [word](const FlashCommandEntry& row) {
    const std::string_view name = row.name;
    return std::ranges::equal(word, name, [](char a, char b) {
      // The cast to unsigned char keeps tolower defined for bytes above 127.
      return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
    });
  };
  const auto row = std::ranges::find_if(CommandTable, same);
  return row == CommandTable.end() ? nullptr : &*row;
}

}  // namespace flash
