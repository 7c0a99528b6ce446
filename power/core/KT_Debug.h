/* The library's debug module: assertion and warning reports, the filtered log
   core that hands its text to the host (KECI_DebugPrint), the debug settings
   read from the registry at every library start, a few string helpers and
   the register names the call-out traces use. A failed assertion never stops
   the program: it is logged and the caller returns its error code. Plain C. */
#ifndef VELMORAN_POWER_CORE_KT_DEBUG_H
#define VELMORAN_POWER_CORE_KT_DEBUG_H

#include <stdarg.h>
#include <stdint.h>

#include "power/core/KECI.h"
#include "power/core/KT_Result.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Log sources: 0 "KT_EventMgr", 1 "KT_StateMgr", 2 "KT_HardwareMgr", 3 and
   4 "KT_Kinetra"; assertions and warnings use 4. */
enum {
  KT_LogSource_EventMgr = 0,
  KT_LogSource_StateMgr = 1,
  KT_LogSource_HardwareMgr = 2,
  KT_LogSource_Kinetra = 3,
  KT_LogSource_Assert = 4
};

/* Severities: 0 "Error", 1 "Warning", 2 and 3 "Info", 4 "Trace". Errors and
   warnings pass the filter regardless of the enabled bits. */
enum {
  KT_LogSeverity_Error = 0,
  KT_LogSeverity_Warning = 1,
  KT_LogSeverity_Info = 2,
  KT_LogSeverity_Info2 = 3,
  KT_LogSeverity_Trace = 4
};

/* The process-wide debug settings (initial values in brackets). */
typedef struct KT_DebugSettings {
  uint32_t breakOnAssert;       /* KT_BreakOnAssert [0], kept, not acted on */
  uint32_t breakOnWarn;         /* KT_BreakOnWarn [0], kept, not acted on */
  uint32_t logSourceEnabled;    /* KT_LogSourceEnabled [0x1F]: bit n enables source n */
  uint32_t logSeverityEnabled;  /* KT_LogSeverityEnabled [3]: bit n enables severity n */
  uint32_t logDestinations;     /* KT_LogDestinations [1]: 0 switches all logging off */
} KT_DebugSettings;

KT_DebugSettings* KT_GetDebugSettings(void);

/* "Assertion '%s' has failed: %s\n" (severity 0) and "'%s' is false: %s\n"
   (severity 1), source 4. */
void KT_AssertionFailed(const char* condition, const char* message, const char* file, uint32_t line,
                        const char* function);
void KT_AssertionWarning(const char* condition, const char* message, const char* file, uint32_t line,
                         const char* function);

/* The log core: filters, formats at most 255 characters and passes the text
   to KECI_DebugPrint. Function, file and line are not printed. */
void KT_Log(uint32_t withLocation, uint32_t source, const char* function, uint32_t line, const char* file,
            uint32_t severity, const char* format, va_list arguments);
void KT_LogWithLocation(uint32_t source, const char* function, uint32_t line, const char* file, uint32_t severity,
                        const char* format, ...);
void KT_LogMessage(uint32_t source, uint32_t severity, const char* format, ...);

/* Reads the five settings keys, each with its current value as default;
   KT_Result_OK whatever the reads answered. */
KT_Result KT_ReadDebugSettings(KECI_Handle handle);

/* Formats at most 255 characters and measures them; prints nothing. */
void KT_DebugPrintf(const char* format, ...);
uint32_t KT_DebugOutput(const char* text);

/* The register's name by dword index (first row that matches), "UNKNOWN"
   for an index without one; the first argument is not used. */
const char* KT_GetRegisterName(const void* unused, uint32_t index);

uint32_t KT_StrLen(const char* text);
const char* KT_StrRChr(const char* text, char c);
/* The difference of the first differing characters as signed chars. */
int32_t KT_StrCmp(const char* a, const char* b);
/* The part after the last '/', else after the last '\\', else the path. */
const char* KT_BaseName(const char* path);

#ifdef __cplusplus
}
#endif

#endif
