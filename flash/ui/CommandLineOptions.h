#pragma once
// The option words of the command line: which words are options, how each is
// matched, and where the value of an option with a value starts. Options are
// matched case-sensitively as whole words, except the few matched by prefix.

namespace flash {

enum class Option {
  ResultFile, NoWait, Reboot, Debug, Force, ForceSST, ForceST, ForceAtmel, NewBIOS,
  NoPCI, PCIOnly, AGP, NoAGP, PCIE, NoPCIE, PCI, NoRemap, TX03Plus, SerialI2C,
  SiIReset, SiIUprog, ScanSiI, Log, LogAppend, DDC, SoftSPI, NoAperture, AlignReg,
  NoCheckSame, NoCheckMemSetting, NoCheckSSID, NoCheckPartNumber,
  PADeviceID, PASSID, ExclMemTrainTable, PASVID, PAPartNumber, Retries, Suppress, Vask,
};

enum class OptionMatch {
  Exact,          // the whole word, case-sensitive
  Prefix,         // the word starts with the text; the value starts one character later
  PrefixEquals,   // the text ignoring case, then '='; the value follows the '='
};

struct OptionWord {
  const char* text;
  OptionMatch match;
  Option option;
};

// The first option that word is, in the order of the table, or null.
const OptionWord* MatchOption(const char* word);

// The value text of a matched prefix option. The character right after the
// prefix is skipped unexamined. A word that is the bare prefix takes the
// following word (as in a package, where the stored words lie back to back),
// or an empty value when none follows.
const char* OptionValue(const OptionWord& option, const char* word, const char* next);

}  // namespace flash
