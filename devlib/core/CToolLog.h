#pragma once
// The device library's log "TOOL.LOG": four level streams (Debug, Info,
// Warning, Error), each with a line buffer that writes one decorated line per
// end of line while its level is enabled. The log level starts below every
// stream's threshold, so nothing reaches the file until a caller raises it.
// One process-wide instance, built on first use.

#include <cstdint>
#include <fstream>
#include <memory>
#include <ostream>
#include <streambuf>
#include <string>
#include <vector>

namespace devlib {

struct LogSettings {
  std::string prefix;
  bool timestamps = false;
  bool autoFlush = false;
  int32_t level = -1;
};

// What the buffers may still write while a cap is on, shared by the four.
struct LogCap {
  bool on = false;
  uint64_t left = 0;
  uint64_t dropped = 0;
  class CToolLogBuf* lastDropping = nullptr;
};

// A stream buffer without a put area: every character reaches overflow, which
// collects a line and writes it at its end of line:
//   [sss:mmm] (Level) <prefix><text>
// The time stamp (seconds since 1970 modulo 1000 and milliseconds, from the
// platform's time of day) only while timestamps are on. Empty lines are not
// written; an unfinished line is dropped when the buffer goes.
class CToolLogBuf : public std::streambuf {
 public:
  static constexpr const char* kFileName = "TOOL.LOG";

  explicit CToolLogBuf(std::string levelName);
  ~CToolLogBuf() override = default;

  void FlushFile();
  void SetEnabled(bool on) { enabled_ = on; }
  void SetAutoFlush(bool on) { autoFlush_ = on; }
  void SetTimestamps(bool on) { timestamps_ = on; }
  void SetPrefix(const std::string& prefix) { prefix_ = prefix; }
  // Writes out a pending line first, then takes the new name.
  void SetLevelName(const std::string& name);
  void SetCap(LogCap* cap) { cap_ = cap; }
  // Writes one line past any cap (the note on what a cap dropped).
  void WriteUncapped(const std::string& text);

  bool enabled() const { return enabled_; }
  const std::string& prefix() const { return prefix_; }

 protected:
  int_type overflow(int_type c) override;

 private:
  // Writes the pending line, or drops it when the cap has no room for it;
  // whether it was written.
  bool WriteLine();

  std::string levelName_;
  std::string line_;
  std::string prefix_;
  std::string fileName_ = kFileName;
  std::ofstream file_;
  bool enabled_ = false;
  bool autoFlush_ = false;
  bool timestamps_ = false;
  LogCap* cap_ = nullptr;
};

class CToolLog {
 public:
  class Stream : public std::ostream {
   public:
    Stream() : std::ostream(nullptr) {}
  };

  // The process-wide log, built on the first call.
  static CToolLog* Instance();

  // A log of its own (tests); the library uses Instance.
  CToolLog();
  ~CToolLog();
  CToolLog(const CToolLog&) = delete;
  CToolLog& operator=(const CToolLog&) = delete;

  void SetLevel(int32_t level);
  void SetPrefix(const std::string& prefix);
  void SetTimestamps(bool on);
  void SetAutoFlush(bool on);
  void Flush();
  void PushSettings();
  void PopSettings();

  // Caps what reaches the file while it lives: lines past `bytes` are
  // dropped, and at its end one line says how many bytes were:
  //   (Level) <prefix>Log capped: 1234 bytes dropped
  class Cap {
   public:
    Cap(CToolLog& log, uint64_t bytes);
    ~Cap();
    Cap(const Cap&) = delete;
    Cap& operator=(const Cap&) = delete;

   private:
    CToolLog& log_;
  };

  const LogSettings& settings() const { return settings_; }
  // The level buffers in the order Debug, Info, Warning, Error.
  CToolLogBuf& buffer(int index) { return *buffers_[index]; }

  Stream debug;
  Stream info;
  Stream warning;
  Stream error;

 private:
  void ApplyLevel();

  LogSettings settings_;
  std::vector<LogSettings> stack_;
  std::vector<std::unique_ptr<CToolLogBuf>> buffers_;
  LogCap cap_;
};

}  // namespace devlib
