/*
 * Keeps the process-wide environment and current-device pointers, gives the platform environment
 * its log, flush and sleep, and sends library traces to the environment's stream or, while none is
 * installed, to a stream that drops them.
 */
#include "devlib/core/CEnvironment.h"

#include "devlib/core/CToolLog.h"
#include "platform/Platform.h"

namespace devlib {
namespace {

CEnvironment* g_environment = nullptr;
CGraphicsDevice* g_currentDevice = nullptr;

// Never destroyed: the PCI device manager's services print their summary
// while the program's statics are torn down, after any later-built static.
std::ostream& NullStream() {
  // A stream built without a buffer has badbit set, so it discards every write and tests false,
  // which TraceStream relies on.
  static std::ostream* const stream = new std::ostream(nullptr);
  return *stream;
}

}  // namespace

CEnvironmentDOS::~CEnvironmentDOS() { FlushLog(); }

std::ostream& CEnvironmentDOS::GetLogStream() { return CToolLog::Instance()->debug; }

void CEnvironmentDOS::FlushLog() { CToolLog::Instance()->Flush(); }

void CEnvironmentDOS::Sleep(int32_t milliseconds) {
  // A zero or negative wait returns at once.
  if (milliseconds > 0) platform::DelayMilliseconds(static_cast<uint32_t>(milliseconds));
}

CEnvironment* GetEnvironment() { return g_environment; }
void SetEnvironment(CEnvironment* environment) { g_environment = environment; }

std::ostream& LogStream() { return g_environment ? g_environment->GetLogStream() : NullStream(); }

void FlushLog() {
  if (g_environment) g_environment->FlushLog();
}

std::ostream& GetEnvironmentLogStream() { return LogStream(); }

void SetCurrentDevice(CGraphicsDevice* device) { g_currentDevice = device; }
CGraphicsDevice* GetCurrentDevice() { return g_currentDevice; }

}  // namespace devlib
