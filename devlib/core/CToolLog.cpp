/*
 * Implements the tool log: each level buffer collects characters until an end of line, then writes
 * one decorated line to the shared file, which every flush closes and reopens for appending.
 * CToolLog wires its four streams to four buffers, enables them by level, pushes and pops
 * settings, and shares one cap record through which Cap limits the bytes written and reports what
 * it dropped.
 */
#include "devlib/core/CToolLog.h"

#include <cstdio>

#include "platform/Platform.h"

namespace devlib {
namespace {

// Days from 1970-01-01 to the civil date (proleptic Gregorian calendar).
int64_t DaysFromCivil(int year, int month, int day) {
  // Counts years from 1 March so the leap day ends the year; 1970-01-01 gives year 1969, era 4,
  // year of era 369, day of year 306, day of era 135080, and 4 × 146097 + 135080 − 719468 = 0.
  year -= month <= 2;
  const int64_t era = (year >= 0 ? year : year - 399) / 400;
  const int64_t yoe = year - era * 400;
  const int64_t doy = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

std::string TimeStamp() {
  platform::TimeOfDay now;
  if (platform::Installed()) now = platform::Now();
  const int64_t seconds =
      DaysFromCivil(now.year, now.month, now.day) * 86400 + now.hour * 3600 + now.minute * 60 + now.second;
  char text[16];
  // Each field is padded to 3 digits, e.g. 1234567 seconds and 89 ms give "[567:089] ".
  std::snprintf(text, sizeof text, "[%03d:%03d] ", static_cast<int>(seconds % 1000), now.millisecond % 1000);
  return text;
}

constexpr uint64_t kTimeStampSize = 10;  // "[sss:mmm] "

}  // namespace

CToolLogBuf::CToolLogBuf(std::string levelName)
    : levelName_(std::move(levelName)), file_(fileName_, std::ios::out | std::ios::app) {}

CToolLogBuf::int_type CToolLogBuf::overflow(int_type c) {
  // Disabled buffers accept characters and discard them.
  if (!enabled_ || traits_type::eq_int_type(c, traits_type::eof())) return c;
  if (c != '\n') {
    line_.push_back(traits_type::to_char_type(c));
    return c;
  }
  // An empty line writes nothing, and auto flush runs only after a line was actually written.
  if (!line_.empty() && WriteLine() && autoFlush_) FlushFile();
  return c;
}

bool CToolLogBuf::WriteLine() {
  if (cap_ != nullptr && cap_->on) {
    // Time stamp, level name, 3 for the parentheses and space, prefix and text, e.g. 10 + 4
    // ("Info") + 3 + 0 + 20 = 37; a line that does not fit is dropped whole.
    const uint64_t size = (timestamps_ ? kTimeStampSize : 0) + levelName_.size() + 3 + prefix_.size() + line_.size();
    if (size > cap_->left) {
      cap_->dropped += size;
      cap_->lastDropping = this;
      line_.clear();
      return false;
    }
    cap_->left -= size;
  }
  if (timestamps_) file_ << TimeStamp();
  file_ << '(' << levelName_ << ") " << prefix_ << line_ << '\n';
  file_.flush();
  line_.clear();
  return true;
}

void CToolLogBuf::WriteUncapped(const std::string& text) {
  LogCap* cap = cap_;
  // Detaching the cap lets both the pending line and the note bypass the check; the pointer is put
  // back afterwards.
  cap_ = nullptr;
  if (!line_.empty()) WriteLine();
  line_ = text;
  WriteLine();
  if (autoFlush_) FlushFile();
  cap_ = cap;
}

void CToolLogBuf::FlushFile() {
  if (!enabled_) return;
  file_.flush();
  file_.close();
  file_.open(fileName_, std::ios::out | std::ios::app);
}

void CToolLogBuf::SetLevelName(const std::string& name) {
  if (!line_.empty()) WriteLine();
  levelName_ = name;
}

CToolLog* CToolLog::Instance() {
  static CToolLog log;
  return &log;
}

CToolLog::CToolLog() {
  Stream* streams[] = {&debug, &info, &warning, &error};
  const char* names[] = {"Debug", "Info", "Warning", "Error"};
  for (int i = 0; i < 4; ++i) {
    // All four buffers share cap_, so one cap limits the total across every level.
    buffers_.push_back(std::make_unique<CToolLogBuf>(names[i]));
    buffers_.back()->SetCap(&cap_);
    streams[i]->rdbuf(buffers_.back().get());
  }
  // The level starts at -1, so every stream starts disabled and in the bad state.
  ApplyLevel();
  SetTimestamps(true);
}

CToolLog::~CToolLog() {
  // The buffers are destroyed before the streams declared earlier, so the streams are detached
  // first.
  for (Stream* stream : {&debug, &info, &warning, &error}) stream->rdbuf(nullptr);
}

void CToolLog::SetLevel(int32_t level) {
  if (level == settings_.level) return;
  settings_.level = level;
  ApplyLevel();
}

void CToolLog::ApplyLevel() {
  const int32_t level = settings_.level;
  // Error opens from level 1, Info and Warning from 2, Debug from 3; e.g. level 2 enables all but
  // Debug.
  buffers_[0]->SetEnabled(level > 2);
  buffers_[1]->SetEnabled(level > 1);
  buffers_[2]->SetEnabled(level > 1);
  buffers_[3]->SetEnabled(level > 0);
  // A disabled stream formats nothing: its writes stop at the stream.
  Stream* streams[] = {&debug, &info, &warning, &error};
  for (int i = 0; i < 4; ++i) streams[i]->clear(buffers_[i]->enabled() ? std::ios::goodbit : std::ios::badbit);
}

void CToolLog::SetPrefix(const std::string& prefix) {
  settings_.prefix = prefix;
  for (auto& buffer : buffers_) buffer->SetPrefix(prefix);
}

void CToolLog::SetTimestamps(bool on) {
  settings_.timestamps = on;
  for (auto& buffer : buffers_) buffer->SetTimestamps(on);
}

void CToolLog::SetAutoFlush(bool on) {
  settings_.autoFlush = on;
  for (auto& buffer : buffers_) buffer->SetAutoFlush(on);
}

void CToolLog::Flush() {
  for (auto& buffer : buffers_) buffer->FlushFile();
}

CToolLog::Cap::Cap(CToolLog& log, uint64_t bytes) : log_(log) { log_.cap_ = {.on = true, .left = bytes}; }

CToolLog::Cap::~Cap() {
  const LogCap cap = log_.cap_;
  // The cap is reset before the note, so the note and later lines are unlimited; lastDropping is
  // set whenever dropped grows, so it is non-null here.
  log_.cap_ = {};
  if (cap.dropped > 0) {
    cap.lastDropping->WriteUncapped("Log capped: " + std::to_string(cap.dropped) + " bytes dropped");
  }
}

void CToolLog::PushSettings() { stack_.push_back(settings_); }

void CToolLog::PopSettings() {
  if (stack_.empty()) return;
  const LogSettings restored = stack_.back();
  stack_.pop_back();
  // Setting the field and calling ApplyLevel reapplies the level even when it equals the current
  // one.
  settings_.level = restored.level;
  ApplyLevel();
  SetPrefix(restored.prefix);
  SetTimestamps(restored.timestamps);
  SetAutoFlush(restored.autoFlush);
}

}  // namespace devlib
