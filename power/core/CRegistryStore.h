#pragma once
// The library's tunables on this host: a process-wide map from key text to a
// 32-bit value, loaded from "ktreg.dat" in the current directory on first use
// and written back to it when the process exits, so that after a run the file
// lists every key the library consulted with the value that was in force.
//
// File: one entry per line, tokens split at runs of ' ', ',', ';', ':', '=',
// tab and line feed; the first token is the key, the second the value (an
// optional sign and decimal digits up to the first other character, 0 without
// digits, clamped to -2147483648..4294967295 and kept as its 32-bit pattern,
// so that every saved line reads back equal); later tokens are ignored; the
// last line counts with or without a line end; a key on several lines keeps
// the last value. A line of one token sets nothing, is traced once and is
// written back as it was, after the entries. A save writes every entry as
// key " = " unsigned value, in ascending key order, into a temporary file
// that then replaces the file, so a failed save keeps the old one.

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

class CRegistryStore {
 public:
  static constexpr const char* kFileName = "ktreg.dat";

  // The process's store, loaded from "ktreg.dat" on the first call, which
  // also registers KECI_SaveRegistryAtExit with the exit handlers.
  static CRegistryStore& Instance();

  // A store of its own on a file (tests); saved when destroyed.
  explicit CRegistryStore(std::string path);
  ~CRegistryStore();
  CRegistryStore(const CRegistryStore&) = delete;
  CRegistryStore& operator=(const CRegistryStore&) = delete;

  // The held value, or the default, which is then added. False only when the
  // map could not be updated.
  bool GetValue(const char* key, uint32_t* value, uint32_t defaultValue);
  bool SetValue(const char* key, uint32_t value);
  // False when the file could not be replaced (it then stays as it was).
  bool Save() const;

  // A value token as the file reads it.
  static uint32_t ParseValue(std::string_view token);

 private:
  void Load();
  void TakeLine(const std::string& line);

  std::string path_;
  std::map<std::string, uint32_t> values_;
  std::vector<std::string> keptLines_;
};

extern "C" {
// The store's exit handler: destroys the process's store, which saves it.
void KECI_SaveRegistryAtExit(void);
}
