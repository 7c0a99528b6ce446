/*
 * Matches command-line words against the option table and finds where an option's value begins.
 * MatchOption walks the table in order and returns the first row whose word fits, by one of three
 * rules: whole word case-sensitive, case-sensitive prefix, or prefix ignoring case followed by
 * '='. OptionValue is then called with that row to find the value inside the word or in the next
 * word.
 */
#include "flash/ui/CommandLineOptions.h"

#include <array>
#include <cstring>
#include <strings.h>

namespace flash {
namespace {

// Rows are tried in this order and the first that fits wins; a Prefix row such as "-retries"
// accepts any longer word starting with it, for example "-retries5".
constexpr std::array<OptionWord, 40> kOptions = {{
    {"-ps", OptionMatch::Exact, Option::ResultFile},
    {"-nw", OptionMatch::Exact, Option::NoWait},
    {"-reboot", OptionMatch::Exact, Option::Reboot},
    {"-d", OptionMatch::Exact, Option::Debug},
    {"-f", OptionMatch::Exact, Option::Force},
    {"-sst", OptionMatch::Exact, Option::ForceSST},
    {"-st", OptionMatch::Exact, Option::ForceST},
    {"-atmel", OptionMatch::Exact, Option::ForceAtmel},
    {"-newbios", OptionMatch::Exact, Option::NewBIOS},
    {"-nopci", OptionMatch::Exact, Option::NoPCI},
    {"-pcionly", OptionMatch::Exact, Option::PCIOnly},
    {"-agp", OptionMatch::Exact, Option::AGP},
    {"-noagp", OptionMatch::Exact, Option::NoAGP},
    {"-pcie", OptionMatch::Exact, Option::PCIE},
    {"-nopcie", OptionMatch::Exact, Option::NoPCIE},
    {"-pci", OptionMatch::Exact, Option::PCI},
    {"-noremap", OptionMatch::Exact, Option::NoRemap},
    {"-tx03+", OptionMatch::Exact, Option::TX03Plus},
    {"-si2c", OptionMatch::Exact, Option::SerialI2C},
    {"-siireset", OptionMatch::PrefixEquals, Option::SiIReset},
    {"-siiuprog", OptionMatch::PrefixEquals, Option::SiIUprog},
    {"-scansii", OptionMatch::Exact, Option::ScanSiI},
    {"-log", OptionMatch::Exact, Option::Log},
    {"-logappend", OptionMatch::Exact, Option::LogAppend},
    {"-ddc", OptionMatch::Exact, Option::DDC},
    {"-swspi", OptionMatch::Exact, Option::SoftSPI},
    {"-noaper", OptionMatch::Exact, Option::NoAperture},
    {"-alignreg", OptionMatch::Exact, Option::AlignReg},
    {"-fa", OptionMatch::Exact, Option::NoCheckSame},
    {"-fm", OptionMatch::Exact, Option::NoCheckMemSetting},
    {"-fs", OptionMatch::Exact, Option::NoCheckSSID},
    {"-fp", OptionMatch::Exact, Option::NoCheckPartNumber},
    {"-padevid", OptionMatch::Prefix, Option::PADeviceID},
    {"-passid", OptionMatch::Prefix, Option::PASSID},
    {"-excl_memtrain_dtable", OptionMatch::Exact, Option::ExclMemTrainTable},
    {"-pasvid", OptionMatch::Prefix, Option::PASVID},
    {"-pavbpn", OptionMatch::Prefix, Option::PAPartNumber},
    {"-retries", OptionMatch::Prefix, Option::Retries},
    {"-suppress", OptionMatch::Exact, Option::Suppress},
    {"-VASK", OptionMatch::Exact, Option::Vask},
}};

// For PrefixEquals, word[length] can be read because the strncasecmp match means the word's first
// length characters are not NUL, so "-SiiReset=4" matches while a bare "-siireset" ends on NUL and
// does not.
bool Matches(const OptionWord& option, const char* word) {
  const size_t length = std::strlen(option.text);
  switch (option.match) {
    case OptionMatch::Exact: return std::strcmp(word, option.text) == 0;
    case OptionMatch::Prefix: return std::strncmp(word, option.text, length) == 0;
    case OptionMatch::PrefixEquals:
      return strncasecmp(word, option.text, length) == 0 && word[length] == '=';
  }
  // Reached only by a match value outside the three enumerators.
  return false;
}

}  // namespace

// Linear scan, at most 40 rows; null for any word that is no option, including a command word.
const OptionWord* MatchOption(const char* word) {
  for (const OptionWord& option : kOptions) {
    if (Matches(option, word)) return &option;
  }
  return nullptr;
}

const char* OptionValue(const OptionWord& option, const char* word, const char* next) {
  const size_t length = std::strlen(option.text);
  // A longer word skips the prefix and the one character after it: "-retries=3" has prefix length
  // 8, so the value starts at offset 9, "3"; "-siireset=4" likewise skips the '='. A bare
  // "-retries" takes next, or "" when next is null.
  if (std::strlen(word) > length) return word + length + 1;
  return next != nullptr ? next : "";
}

}  // namespace flash
