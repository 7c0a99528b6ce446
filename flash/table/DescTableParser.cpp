/*
 * Reads the text form of a description table into table_, one statement per line. Parse takes each
 * line's first token and hands it to Statement. Statement matches the token case-insensitively
 * against the statement list, reads the arguments one letter at a time through ReadArg, checks
 * them and appends the record. String arguments are copied into the table's pool, and their index
 * becomes the argument word. The first error stops the parse and records its line; an "end"
 * statement or the end of input closes the table with Terminate.
 */
#include "flash/table/DescTableParser.h"

#include <strings.h>

#include <array>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string_view>

namespace flash {

namespace {

// A statement: its keyword, the record it writes and its arguments, one
// letter each: h hex number, s string, t ROM type keyword, f family keyword,
// p "det_pass" / "det_fail", i hex number optionally after "i2cad".
struct Syntax {
  // Matched without regard to case.
  std::string_view keyword;
  RecordType type;
  // One letter per argument word of the record.
  std::string_view args;
};

// Each keyword maps to one record type; Statement uses the first entry whose keyword matches.
constexpr std::array kStatements = {
    Syntax{"type_table", RecordType::TYPE_TABLE, "h"},
    Syntax{"type_table_entry", RecordType::TYPE_TABLE_ENTRY, "hhsthhh"},
    Syntax{"type_table_entry2", RecordType::TYPE_TABLE_ENTRY2, "hhsthhhh"},
    Syntax{"asic", RecordType::ASIC, "sfhhhhh"},
    Syntax{"pinit", RecordType::PINIT, "hhhhh"},
    Syntax{"sinit", RecordType::SINIT, "hhhhh"},
    Syntax{"cinit", RecordType::CINIT, "hhhhh"},
    Syntax{"wrena", RecordType::WRENA, "hhh"},
    Syntax{"wrdis", RecordType::WRDIS, "hhh"},
    Syntax{"parallel", RecordType::PARALLEL, "hshh"},
    Syntax{"det_pcirmw", RecordType::DET_PCIRMW, "hhhh"},
    Syntax{"det_pcicmp", RecordType::DET_PCICMP, "hhhhp"},
    Syntax{"det_regrmw", RecordType::DET_REGRMW, "hhhh"},
    Syntax{"det_regcmp", RecordType::DET_REGCMP, "hhhhp"},
    Syntax{"preserve_table", RecordType::PRESERVE_TABLE, "h"},
    Syntax{"preserve_byte", RecordType::PRESERVE_BYTE, "hh"},
    Syntax{"det_regsave", RecordType::DET_REGSAVE, "hhh"},
    Syntax{"det_si2ccfg", RecordType::DET_SI2CCFG, "hhhhhhhh"},
    Syntax{"det_si2cw1cmp", RecordType::DET_SI2CW1CMP, "hhhhp"},
    Syntax{"det_si2cw2cmp", RecordType::DET_SI2CW2CMP, "hhhhhp"},
    Syntax{"det_si2cw3cmp", RecordType::DET_SI2CW3CMP, "hhhhhhp"},
    Syntax{"i2c_table", RecordType::I2C_TABLE, "h"},
    Syntax{"i2c_info", RecordType::I2C_INFO, "hhhhh"},
    Syntax{"i2c_wseq", RecordType::I2C_WSEQ, "iiiiiiiiii"},
    Syntax{"i2c_rseq", RecordType::I2C_RSEQ, "iiiiiiiiii"},
    Syntax{"swspi_table", RecordType::SWSPI_TABLE, "h"},
    Syntax{"swspi_reg", RecordType::SWSPI_REG, "hhhh"},
    Syntax{"swspi_bit", RecordType::SWSPI_BIT, "hhhhhhhh"},
    Syntax{"swspi_delay", RecordType::SWSPI_DELAY, "h"},
    Syntax{"spi_cmd_table", RecordType::SPI_CMD_TABLE, "h"},
    Syntax{"spi_cmd_code", RecordType::SPI_CMD_CODE, "hhhhhhhhhh"},
    Syntax{"spi_cmd_addr", RecordType::SPI_CMD_ADDR, "hhhhhhhhhh"},
    Syntax{"spi_cmd_dummy", RecordType::SPI_CMD_DUMMY, "hhhhhhhhhh"},
    Syntax{"spi_cmd_status", RecordType::SPI_CMD_STATUS, "hhhh"},
    Syntax{"spi_cmd_wp", RecordType::SPI_CMD_WP, "hhhhhhhh"},
    Syntax{"spi_type", RecordType::SPI_TYPEP, "shhhhhhh"},
};

// Checked at compile time: the argument letters plus the type word must equal the record's length,
// so Append never refuses a parsed statement for its argument count.
constexpr bool ArgumentsFitRecords() {
  for (const Syntax& s : kStatements) {
    if (s.args.size() + 1 != RecordWords(s.type)) return false;
  }
  return true;
}
static_assert(ArgumentsFitRecords(), "a statement's arguments must fill its record");

// The index is the ROM type code; the empty slot never matches because Lookup skips empty
// keywords.
constexpr std::array<std::string_view, kRomTypeCount> kRomTypeKeywords = {
    "type_norom",     "type_noflash", "type_not_support", "type_parallel", "type_q9_at25f",
    "type_q9_stm25p", "type_q9_issi", "type_q9_sst",      "type_kentoi2c",
    "",  // TYPE_UNKNOWN: no keyword
    "type_si2c",      "type_sii1930", "type_swspi",       "type_tx10spi",
};

constexpr std::array<std::string_view, kFamilyCount> kFamilyKeywords = {
    "qel_vantapro", "qel_vanta128", "qel_tx01",   "qel_tx02", "qel_tx03",
    "qel_tx04",     "qel_kento",    "qel_pontil", "qel_ddc",
};

// Lengths must match first, so a keyword never matches a token that is longer or shorter but
// shares a prefix.
bool Same(std::string_view keyword, const char* token) {
  return keyword.size() == std::strlen(token) && strncasecmp(keyword.data(), token, keyword.size()) == 0;
}

template <size_t N>
std::optional<uint32_t> Lookup(const std::array<std::string_view, N>& keywords, const char* token) {
  // The index of the matching keyword is returned as the code.
  for (size_t i = 0; i < N; ++i) {
    if (!keywords[i].empty() && Same(keywords[i], token)) return static_cast<uint32_t>(i);
  }
  return std::nullopt;
}

// As the "%x" conversion: an optional sign and "0x", then hex digits; reading
// stops at the first other character.
std::optional<uint32_t> ParseHex(const char* token) {
  char* end = nullptr;
  // strtoull also skips leading whitespace; a value wider than 32 bits keeps only its low 32 bits.
  // Example: "123456789" gives 0x23456789.
  const unsigned long long value = std::strtoull(token, &end, 16);
  // Reading no digit at all is the only failure; trailing characters are accepted.
  if (end == token) return std::nullopt;
  return static_cast<uint32_t>(value);
}

// Types that need the sub-table id of "type_table_entry2".
bool NeedsSubTable(uint32_t romType) {
  // These types need the sub-table id that only type_table_entry2 carries, so Statement rejects
  // them in a plain type_table_entry.
  return romType == TYPE_SI2C || romType == TYPE_SII1930 || romType == TYPE_SWSPI || romType == TYPE_TX10SPI;
}

// Arguments that the drivers divide by must not be 0.
bool HasZeroDivisor(RecordType type, const std::vector<uint32_t>& args) {
  switch (type) {
    case RecordType::I2C_INFO:  // write alignment, write page, read alignment, read page
      // args holds the parsed values in statement order, checked before Append.
      return args[0] == 0 || args[1] == 0 || args[2] == 0 || args[3] == 0;
    case RecordType::SPI_TYPEP:  // page size
      // args[2] is the second hex value, after the string index in args[0] and the first hex value
      // in args[1].
      return args[2] == 0;
    default:
      return false;
  }
}

}  // namespace

bool DescTableParser::Parse(FILE* file) {
  file_ = file;
  // errorLine_ stays 0 after a successful parse.
  errorLine_ = 0;
  // Any earlier content of the table is dropped before reading.
  table_.Clear();
  // line starts at 1 and rises once per NextLine, so errorLine_ is the 1-based line of the failing
  // statement.
  for (int line = 1;; ++line) {
    // A line with no first token, or one starting with "//", writes nothing; only the first token
    // is looked at, so a statement must start its line.
    if (const char* keyword = tokenizer_.GetToken(file_); keyword && std::strncmp(keyword, "//", 2) != 0) {
      const Outcome outcome = Statement(keyword);
      if (outcome == Outcome::kError) {
        errorLine_ = line;
        return false;
      }
      if (outcome == Outcome::kEnd) break;
    }
    // End of input closes the table as an "end" statement does.
    if (!tokenizer_.NextLine(file_)) break;
  }
  table_.Terminate();
  return true;
}

DescTableParser::Outcome DescTableParser::Statement(const char* keyword) {
  if (Same("end", keyword)) {
    // The END record must fit along with its one spare word; Parse then stops reading.
    return table_.Append(RecordType::END, {}) ? Outcome::kEnd : Outcome::kError;
  }
  // "format" only checks its version and writes no record.
  if (Same("format", keyword)) return ReadFormat() ? Outcome::kNext : Outcome::kError;

  for (const Syntax& syntax : kStatements) {
    if (!Same(syntax.keyword, keyword)) continue;
    std::vector<uint32_t> args;
    for (const char kind : syntax.args) {
      if (!ReadArg(kind, args)) return Outcome::kError;
    }
    // args[3] is the ROM type, the fourth letter of "hhsthhh".
    if (syntax.type == RecordType::TYPE_TABLE_ENTRY && NeedsSubTable(args[3])) return Outcome::kError;
    if (HasZeroDivisor(syntax.type, args)) return Outcome::kError;
    // Append can still refuse when the record area is full, which counts as an error on this line.
    const bool stored = table_.Append(static_cast<uint32_t>(syntax.type), args.data(), args.size());
    return stored ? Outcome::kNext : Outcome::kError;
  }
  // A keyword found nowhere in the list is an error.
  return Outcome::kError;
}

bool DescTableParser::ReadArg(char kind, std::vector<uint32_t>& args) {
  // Exactly one hex token is required.
  if (kind == 'h') return ReadHexArgs(args, 1) == 1;
  if (kind == 's') {
    // The buffer holds up to kMaxString characters plus a terminator; a zero-length read and a
    // full pool both fail.
    char text[kMaxString + 1];
    const size_t length = tokenizer_.ReadToken(file_, text, sizeof text);
    if (length == 0) return false;
    const auto index = table_.AddString(std::string_view(text, length));
    if (index) args.push_back(*index);
    return index.has_value();
  }

  const char* token = tokenizer_.GetToken(file_);
  if (!token) return false;
  std::optional<uint32_t> value;
  switch (kind) {
    // Each lookup yields the keyword's index as the code; an unknown keyword leaves value empty,
    // and the argument fails.
    case 't':
      value = Lookup(kRomTypeKeywords, token);
      break;
    case 'f':
      value = Lookup(kFamilyKeywords, token);
      break;
    case 'p':
      if (Same("det_pass", token)) value = DET_PASS;
      if (Same("det_fail", token)) value = DET_FAIL;
      break;
    case 'i':
      // "i2cad" takes the next token as a hex bit number and adds kI2cAddressBit. Example: "i2cad
      // 9" stores 0x2000009, whose low five bits name offset bit 9.
      if (Same("i2cad", token)) {
        token = tokenizer_.GetToken(file_);
        if (!token) return false;
        value = ParseHex(token);
        if (value) *value += kI2cAddressBit;
      } else {
        // A plain hex value is stored unchanged, so 0 and 1 give fixed header bits.
        value = ParseHex(token);
      }
      break;
    default:
      // An unknown letter yields no value and fails.
      break;
  }
  if (value) args.push_back(*value);
  return value.has_value();
}

size_t DescTableParser::ReadHexArgs(std::vector<uint32_t>& args, size_t n) {
  // Returns how many values were read; it stops at the first absent or non-hex token without
  // pushing anything for it.
  size_t count = 0;
  for (; count < n; ++count) {
    const char* token = tokenizer_.GetToken(file_);
    const auto value = token ? ParseHex(token) : std::nullopt;
    if (!value) break;
    args.push_back(*value);
  }
  return count;
}

// "format" ver: valid when ver x 100, truncated toward zero, is 100.
bool DescTableParser::ReadFormat() {
  const char* token = tokenizer_.GetToken(file_);
  if (!token) return false;
  char* end = nullptr;
  // Example: "1.0" scales to 100 and passes; "1.5" gives 150 and "0.99" gives 99, and both are
  // refused.
  const float version = std::strtof(token, &end);
  if (end == token) return false;
  const float scaled = version * 100;
  return scaled >= 100.0f && scaled < 101.0f;
}

}  // namespace flash
