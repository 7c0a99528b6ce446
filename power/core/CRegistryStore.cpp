/*
 * Parses "ktreg.dat" text into a sorted key-value map, keeps one-token lines aside, and writes
 * both back through Text and Save. Instance creates the process's store on first use and registers
 * KECI_SaveRegistryAtExit, whose delete runs the destructor's save. Load turns each file-read
 * outcome into either LoadText or Refuse. LoadText feeds lines one at a time to TakeLine, which
 * relies on Tokens and ParseValue.
 */
#include "power/core/CRegistryStore.h"

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <new>
#include <sstream>

#include "power/core/KECI.h"
#include "power/core/KT_SmallFile.h"

namespace {

constexpr std::string_view kSeparators = " ,;:=\t\n";
constexpr int64_t kLowest = std::numeric_limits<int32_t>::min();
constexpr int64_t kHighest = std::numeric_limits<uint32_t>::max();

CRegistryStore* g_store = nullptr;

// Splits at runs of separators and never yields an empty token, so " a == 5 ;" gives "a" and "5",
// and an empty or all-separator line gives none.
std::vector<std::string_view> Tokens(std::string_view line) {
  std::vector<std::string_view> tokens;
  size_t at = line.find_first_not_of(kSeparators);
  while (at != std::string_view::npos) {
    const size_t end = line.find_first_of(kSeparators, at);
    tokens.push_back(line.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at));
    if (end == std::string_view::npos) break;
    at = line.find_first_not_of(kSeparators, end);
  }
  return tokens;
}

}  // namespace

CRegistryStore& CRegistryStore::Instance() {
  if (g_store == nullptr) {
    g_store = new CRegistryStore(kFileName);
    std::atexit(KECI_SaveRegistryAtExit);
  }
  return *g_store;
}

CRegistryStore::CRegistryStore(std::string path) : path_(std::move(path)) { Load(); }

CRegistryStore::CRegistryStore(InMemory, std::string_view text) { LoadText(text); }

CRegistryStore::~CRegistryStore() { Save(); }

uint32_t CRegistryStore::ParseValue(std::string_view token) {
  size_t at = 0;
  bool negative = false;
  if (at < token.size() && (token[at] == '-' || token[at] == '+')) negative = token[at++] == '-';
  int64_t magnitude = 0;
  for (; at < token.size() && token[at] >= '0' && token[at] <= '9'; ++at) {
    // Capping at kHighest + 1 keeps a long digit run from overflowing int64 while the clamp still
    // lands on kHighest: "99999999999" gives 4294967295.
    magnitude = std::min<int64_t>(magnitude * 10 + (token[at] - '0'), kHighest + 1);
  }
  const int64_t value = std::clamp<int64_t>(negative ? -magnitude : magnitude, kLowest, kHighest);
  // Negative values keep their bit pattern: "-1" gives 4294967295, which Text writes unsigned and
  // which reads back equal; "-" or "x" gives 0.
  return static_cast<uint32_t>(value);
}

void CRegistryStore::Load() {
  std::string text;
  switch (kt::ReadSmallFile(path_, kMaxFileBytes, &text)) {
    case kt::SmallFileRead::Read:
      LoadText(text);
      return;
    // A missing file is not a refusal, so the store starts empty and the exit save creates the
    // file.
    case kt::SmallFileRead::Missing:
      return;
    case kt::SmallFileRead::NotRegular:
      Refuse("is not a regular file");
      return;
    case kt::SmallFileRead::TooLarge:
      Refuse("is larger than " + std::to_string(kMaxFileBytes / 1024) + " KB");
      return;
    case kt::SmallFileRead::Unreadable:
      Refuse("cannot be read");
      return;
  }
}

void CRegistryStore::LoadText(std::string_view text) {
  while (!text.empty()) {
    const size_t end = text.find('\n');
    const std::string_view line = text.substr(0, end);
    // Checked before the line is taken; the refusal also drops lines already taken, because Refuse
    // clears both containers.
    if (line.size() > kMaxLineBytes) {
      Refuse("has a line longer than " + std::to_string(kMaxLineBytes) + " bytes");
      return;
    }
    TakeLine(line);
    // Without a further line feed the rest of the text is the last line and is consumed whole.
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
  }
}

void CRegistryStore::Refuse(const std::string& reason) {
  values_.clear();
  keptLines_.clear();
  refused_ = true;
  const std::string trace = std::string("CRegistryStore - ") + kFileName + " " + reason +
                            ": the defaults stand and the file is left as it is";
  KECI_LogLine(nullptr, trace.c_str());
}

// A later line with the same key overwrites the earlier one; a blank line has no tokens and is
// neither kept nor written back.
void CRegistryStore::TakeLine(std::string_view line) {
  const std::vector<std::string_view> tokens = Tokens(line);
  if (tokens.size() >= 2) {
    values_[std::string(tokens[0])] = ParseValue(tokens[1]);
  } else if (tokens.size() == 1) {
    keptLines_.emplace_back(line);
    const std::string trace =
        std::string("CRegistryStore - ") + kFileName + " line without a value kept: " + std::string(line);
    KECI_LogLine(nullptr, trace.c_str());
  }
}

bool CRegistryStore::GetValue(const char* key, uint32_t* value, uint32_t defaultValue) {
  if (key == nullptr || value == nullptr) return false;
  try {
    // try_emplace adds the default only when the key is absent, so a held value wins and every
    // consulted key appears in the next save.
    const auto [entry, added] = values_.try_emplace(key, defaultValue);
    *value = entry->second;
    return true;
  } catch (const std::bad_alloc&) {
    *value = defaultValue;
    return false;
  }
}

bool CRegistryStore::SetValue(const char* key, uint32_t value) {
  if (key == nullptr) return false;
  try {
    values_[key] = value;
    return true;
  } catch (const std::bad_alloc&) {
    return false;
  }
}

std::string CRegistryStore::Text() const {
  std::ostringstream text;
  for (const auto& [key, value] : values_) text << key << " = " << value << '\n';
  for (const std::string& line : keptLines_) text << line << '\n';
  return text.str();
}

bool CRegistryStore::Save() const {
  // The in-memory store has no path, and a refused file is left as it was.
  if (path_.empty() || refused_) return false;
  return kt::ReplaceSmallFile(path_, Text());
}

extern "C" void KECI_SaveRegistryAtExit(void) {
  // The delete runs the destructor, which saves; clearing g_store means a later Instance call
  // loads afresh and registers the handler again.
  delete g_store;
  g_store = nullptr;
}
