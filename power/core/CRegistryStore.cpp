#include "power/core/CRegistryStore.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <new>

#include "power/core/KECI.h"

namespace {

constexpr std::string_view kSeparators = " ,;:=\t\n";
constexpr int64_t kLowest = std::numeric_limits<int32_t>::min();
constexpr int64_t kHighest = std::numeric_limits<uint32_t>::max();

CRegistryStore* g_store = nullptr;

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

CRegistryStore::~CRegistryStore() { Save(); }

uint32_t CRegistryStore::ParseValue(std::string_view token) {
  size_t at = 0;
  bool negative = false;
  if (at < token.size() && (token[at] == '-' || token[at] == '+')) negative = token[at++] == '-';
  int64_t magnitude = 0;
  for (; at < token.size() && token[at] >= '0' && token[at] <= '9'; ++at) {
    magnitude = std::min<int64_t>(magnitude * 10 + (token[at] - '0'), kHighest + 1);
  }
  const int64_t value = std::clamp<int64_t>(negative ? -magnitude : magnitude, kLowest, kHighest);
  return static_cast<uint32_t>(value);
}

void CRegistryStore::Load() {
  std::ifstream file(path_);
  for (std::string line; std::getline(file, line);) TakeLine(line);
}

void CRegistryStore::TakeLine(const std::string& line) {
  const std::vector<std::string_view> tokens = Tokens(line);
  if (tokens.size() >= 2) {
    values_[std::string(tokens[0])] = ParseValue(tokens[1]);
  } else if (tokens.size() == 1) {
    keptLines_.push_back(line);
    const std::string trace = std::string("CRegistryStore - ") + kFileName + " line without a value kept: " + line;
    KECI_LogLine(nullptr, trace.c_str());
  }
}

bool CRegistryStore::GetValue(const char* key, uint32_t* value, uint32_t defaultValue) {
  if (key == nullptr || value == nullptr) return false;
  try {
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

bool CRegistryStore::Save() const {
  const std::string temporary = path_ + ".tmp";
  {
    std::ofstream file(temporary, std::ios::out | std::ios::trunc);
    if (!file) return false;
    for (const auto& [key, value] : values_) file << key << " = " << value << '\n';
    for (const std::string& line : keptLines_) file << line << '\n';
    file.close();
    if (!file) {
      std::remove(temporary.c_str());
      return false;
    }
  }
  if (std::rename(temporary.c_str(), path_.c_str()) != 0) {
    std::remove(temporary.c_str());
    return false;
  }
  return true;
}

extern "C" void KECI_SaveRegistryAtExit(void) {
  delete g_store;
  g_store = nullptr;
}
