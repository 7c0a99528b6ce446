#pragma once
// What the device library takes from the operating system besides hardware
// access: the log stream, a log flush and a millisecond sleep (CEnvironment,
// made by the OS-dependent factory), and the two process-wide pointers every
// part of the library reaches: the environment and the current device.
//
// The environment is installed by the device enumerator. Until then there is
// none; LogStream() and FlushLog() then drop what is traced.

#include <cstdint>
#include <ostream>

namespace devlib {

class CGraphicsDevice;

class CEnvironment {
 public:
  virtual ~CEnvironment() = default;
  virtual CEnvironment* Clone() const = 0;
  virtual std::ostream& GetLogStream() = 0;
  virtual void FlushLog() = 0;
  virtual void Sleep(int32_t milliseconds) = 0;
};

// The environment on the platform layer: the tool log's Debug stream, its
// flush, and the platform's millisecond wait. Destroying it flushes the log.
class CEnvironmentDOS : public CEnvironment {
 public:
  ~CEnvironmentDOS() override;
  CEnvironment* Clone() const override { return new CEnvironmentDOS; }
  std::ostream& GetLogStream() override;
  void FlushLog() override;
  void Sleep(int32_t milliseconds) override;
};

// The process-wide environment (null until the enumerator installs one; the
// caller keeps ownership).
CEnvironment* GetEnvironment();
void SetEnvironment(CEnvironment* environment);

// The environment's log stream, or a stream that drops everything while
// there is no environment; and the log flush, which then does nothing.
std::ostream& LogStream();
void FlushLog();
// The log stream when it writes, else null: a trace on a hot path formats
// its text only when it goes somewhere. The tool log's stream refuses writes
// while its level is off (CToolLog), as does the stream without an
// environment.
inline std::ostream* TraceStream() {
  std::ostream& log = LogStream();
  return log ? &log : nullptr;
}
// The log stream of the environment, for the PCI tree's dump.
std::ostream& GetEnvironmentLogStream();

void SetCurrentDevice(CGraphicsDevice* device);
CGraphicsDevice* GetCurrentDevice();

}  // namespace devlib
