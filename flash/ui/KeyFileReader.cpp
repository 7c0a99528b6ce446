/*
 * Parses the key file line by line into the command object's key fields. Read takes each line's
 * first token and Match picks the key it begins with. ReadEntry then sorts out which of the four
 * layouts the line has, and AcceptNumber or AcceptText stores the value through the pointers in
 * keys_. Those pointers go into the CFlashCmd given to the constructor, so it has to outlive the
 * reader. A refused or unknown line makes Read return 1 but does not stop the reading.
 */
#include "flash/ui/KeyFileReader.h"

#include <strings.h>

#include <cctype>
#include <cstring>

#include "flash/ui/CFlashCmd.h"
#include "flash/ui/CFlashUI.h"

namespace flash {
namespace {

constexpr size_t kTokenSize = hwaccess::Tokenizer::kTokenSize;
constexpr size_t kNumberDigits = 4;

// The text as an unsigned hexadecimal number with an optional 0x, read up
// to the first character that is no hexadecimal digit, kept to 16 bits.
uint16_t Hex16(const std::string& text) {
  size_t at = text.size() >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X') ? 2 : 0;
  uint32_t value = 0;
  for (; at < text.size() && std::isxdigit(static_cast<unsigned char>(text[at])) != 0; ++at) {
    const char c = text[at];
    const uint32_t digit = std::isdigit(static_cast<unsigned char>(c)) != 0
                               ? static_cast<uint32_t>(c - '0')
                               : static_cast<uint32_t>(std::tolower(c) - 'a' + 10);
    // Only the last four digits survive: "0x1A2B3" gives 0x1, 0x1A, 0x1A2, 0x1A2B and then 0xA2B3.
    value = (value << 4 | digit) & 0xFFFF;
  }
  return static_cast<uint16_t>(value);
}

}  // namespace

KeyFileReader::KeyFileReader(CFlashUI& ui, std::FILE* log, hwaccess::Tokenizer& tokenizer, CFlashCmd& cmd)
    : ui_(ui),
      log_(log),
      tokenizer_(tokenizer),
      keys_{{"ssid", "Invalid ssid entry provided, Line %d.\n", &cmd.m_bKeySSID, &cmd.m_wKeySSID, nullptr},
            {"svid", "Invalid svid entry provided, Line %d.\n", &cmd.m_bKeySVID, &cmd.m_wKeySVID, nullptr},
            {"biospn", "Invalid BIOS Part Number entry provided, Line %d.\n", &cmd.m_bKeyPartNumber,
             nullptr, cmd.m_szKeyPartNumber},
            {"bootmsg", "Invalid Boot Message entry provided, Line %d.\n", &cmd.m_bKeyBootMsg, nullptr,
             cmd.m_szKeyBootMsg}} {}

int KeyFileReader::Read(std::FILE* file) {
  do {
    ++line_;
    char first[kTokenSize];
    // For an empty line, continue in a do-while jumps to its condition, so NextLine still moves
    // on.
    if (tokenizer_.ReadToken(file, first, sizeof first) == 0) continue;
    const Key* key = Match(first);
    if (key == nullptr) {
      ui_.Print(log_, "Invalid entry provided, Line %d.\n", line_);
      error_ = true;
      continue;
    }
    ReadEntry(file, *key, first);
  } while (tokenizer_.NextLine(file) != 0);
  return error_ ? 1 : 0;
}

const KeyFileReader::Key* KeyFileReader::Match(const char* token) const {
  for (const Key& key : keys_) {
    // The compare covers only the key's length and ignores case: "SSID=1234" matches ssid and
    // leaves "=1234" for ReadEntry.
    if (strncasecmp(token, key.word, std::strlen(key.word)) == 0) return &key;
  }
  return nullptr;
}

void KeyFileReader::ReadEntry(std::FILE* file, const Key& key, const char* first) {
  const char* rest = first + std::strlen(key.word);
  char token[kTokenSize];
  Layout layout;
  std::string value;
  if (*rest == '\0') {
    if (tokenizer_.ReadToken(file, token, sizeof token) == 0) return Refuse(key);
    if (std::strcmp(token, "=") == 0) {
      if (tokenizer_.ReadToken(file, token, sizeof token) == 0 || tokenizer_.QuoteLeftOpen()) return Refuse(key);
      layout = Layout::A;
      value = token;
    } else if (token[0] == '=') {
      layout = Layout::A2;
      value = token + 1;
    } else {
      return;  // no '=': not an entry
    }
  } else if (rest[0] == '=' && rest[1] != '\0') {
    layout = Layout::B;
    value = rest + 1;
  } else if (rest[0] == '=') {
    if (tokenizer_.ReadToken(file, token, sizeof token) == 0 || tokenizer_.QuoteLeftOpen()) return Refuse(key);
    layout = Layout::C;
    value = token;
  } else {
    return;  // another word that begins with the key
  }

  if (key.number != nullptr) {
    if (!AcceptNumber(key, layout, value)) return Refuse(key);
  } else {
    if (layout == Layout::B && value.front() != '"') return;  // unquoted K=text: not an entry
    if (!AcceptText(file, key, layout, value)) return Refuse(key);
  }
  *key.flag = 1;
  if (tokenizer_.ReadToken(file, token, sizeof token) != 0) Refuse(key);
}

bool KeyFileReader::AcceptNumber(const Key& key, Layout layout, const std::string& value) {
  *key.number = Hex16(value);
  const bool fourDigits = value.size() == kNumberDigits;
  // Example: "svid = 12" (layout A) is refused for having two characters, while "svid=12" passes
  // as nonzero. "svid=0000" passes for its four characters though it is 0. A "0x12" also counts as
  // four characters.
  if (layout == Layout::A) return *key.number != 0 && fourDigits;
  return *key.number != 0 || fourDigits;
}

bool KeyFileReader::AcceptText(std::FILE* file, const Key& key, Layout layout, std::string value) {
  if (layout == Layout::A2 || layout == Layout::B) {
    // The character after the '=' opens the quoted text; its pieces are
    // joined by one blank until one ends with the closing quote.
    value.erase(0, 1);
    char piece[kTokenSize];
    // Example: the line bootmsg="Hello world" gives the value "Hello. Erasing the quote leaves
    // Hello, the next token makes it Hello world" and dropping the closing quote leaves Hello
    // world.
    while (value.empty() || value.back() != '"') {
      if (tokenizer_.ReadToken(file, piece, sizeof piece) == 0) return false;
      value += ' ';
      value += piece;
    }
    value.pop_back();
  }
  // The text must leave room for its terminator, which the memcpy copies along.
  if (value.size() >= CFlashCmd::kKeyTextSize) return false;
  std::memcpy(key.text, value.c_str(), value.size() + 1);
  return true;
}

void KeyFileReader::Refuse(const Key& key) {
  ui_.Print(log_, key.refusal, line_);
  *key.flag = 0;
  error_ = true;
}

}  // namespace flash
