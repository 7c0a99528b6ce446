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
// key " = " unsigned value, in ascending key order, into a fresh temporary
// file that then replaces the file, so a failed save keeps the old one.
//
// The file is read only when it is a regular file of at most 64 KB whose
// lines are at most 1 KB long; anything else (a FIFO, a device, a directory,
// a larger file) is refused without waiting on it: the refusal is traced, the
// store starts empty so the defaults stand, and the file is left as it is
// (it is not saved over).

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

class CRegistryStore {
 public:
  static constexpr const char* kFileName = "ktreg.dat";
  static constexpr size_t kMaxFileBytes = 64 * 1024;
  static constexpr size_t kMaxLineBytes = 1024;

  struct InMemory {};

  // The process's store, loaded from "ktreg.dat" on the first call, which
  // also registers KECI_SaveRegistryAtExit with the exit handlers.
  static CRegistryStore& Instance();

  // A store of its own on a file (tests); saved when destroyed.
  explicit CRegistryStore(std::string path);
  // A store read from text, tied to no file: it never saves.
  CRegistryStore(InMemory, std::string_view text);
  ~CRegistryStore();
  CRegistryStore(const CRegistryStore&) = delete;
  CRegistryStore& operator=(const CRegistryStore&) = delete;

  // The held value, or the default, which is then added. False only when the
  // map could not be updated.
  bool GetValue(const char* key, uint32_t* value, uint32_t defaultValue);
  bool SetValue(const char* key, uint32_t value);
  // False when the file could not be replaced (it then stays as it was), or
  // was refused when loading, or the store has no file.
  bool Save() const;
  // What a save writes.
  std::string Text() const;
  // Whether the text or file was refused (the store then started empty).
  bool Refused() const { return refused_; }

  // A value token as the file reads it.
  static uint32_t ParseValue(std::string_view token);

 private:
  void Load();
  void LoadText(std::string_view text);
  void Refuse(const std::string& reason);
  void TakeLine(std::string_view line);

  std::string path_;
  std::map<std::string, uint32_t> values_;
  std::vector<std::string> keptLines_;
  bool refused_ = false;
};

extern "C" {
// The store's exit handler: destroys the process's store, which saves it.
void KECI_SaveRegistryAtExit(void);
}
