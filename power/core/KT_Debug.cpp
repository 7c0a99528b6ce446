/*
 * Holds the library's debug state and its log path: KT_ReadDebugSettings overwrites the global
 * settings from the registry, and KT_Log consults them on every message before formatting it into
 * a 256-byte stack buffer and passing it to KECI_DebugPrint. KT_LogWithLocation, KT_LogMessage and
 * the two assertion reporters only gather variadic arguments and forward them to KT_Log. The
 * string helpers walk NUL-terminated text byte by byte and feed KT_BaseName and KT_DebugOutput.
 */
#include "power/core/KT_Debug.h"

#include <array>
#include <cstdio>

namespace {

// Entry n-1 names result code n because the codes start at KT_Result_OK = 1, so a new code must be
// appended here in the same order.
constexpr std::array<const char*, 21> kResultNames = {
    "KT_Result_OK",
    "KT_Result_Failed",
    "KT_Result_NotSupported",
    "KT_Result_NotInitialized",
    "KT_Result_BadInputSize",
    "KT_Result_BadOutputSize",
    "KT_Result_BadInput",
    "KT_Result_BadOutput",
    "KT_Result_InitializationFailed",
    "KT_Result_AsicNotSupported",
    "KT_Result_VBIOSCorrupt",
    "KT_Result_OutOfMemory",
    "KT_Result_NoThermalController",
    "KT_Result_StateNotFound",
    "KT_Result_StateNotComparable",
    "KT_Result_StateIsCurrent",
    "KT_Result_StateIsRequested",
    "KT_Result_TableImmediateExit",
    "KT_Result_BiosTableNotFound",
    "KT_Result_ZRSwitchDeferred",
    "KT_Result_Retry",
};

constexpr size_t kMessageBuffer = 256;

// The values follow the field order: no breaks, sources 0x1F (bits 0-4, all five sources),
// severities 3 (bits 0 and 1, error and warning) and destination 1.
KT_DebugSettings g_settings = {0, 0, 0x1F, 3, 1};

struct SettingKey {
  const char* key;
  // A pointer to member lets one loop in KT_ReadDebugSettings fill every field by name.
  uint32_t KT_DebugSettings::*field;
};

constexpr std::array<SettingKey, 5> kSettingKeys = {{
    {"KT_BreakOnAssert", &KT_DebugSettings::breakOnAssert},
    {"KT_BreakOnWarn", &KT_DebugSettings::breakOnWarn},
    {"KT_LogSourceEnabled", &KT_DebugSettings::logSourceEnabled},
    {"KT_LogSeverityEnabled", &KT_DebugSettings::logSeverityEnabled},
    {"KT_LogDestinations", &KT_DebugSettings::logDestinations},
}};

// A bit of 32 or more counts as clear, which also avoids shifting by the word width or more.
bool BitSet(uint32_t word, uint32_t bit) { return bit < 32 && (word >> bit & 1u) != 0; }

}  // namespace

extern "C" {

const char* KT_ResultToString(uint32_t code) {
  // Code 0 and anything above 21 fall outside the table; code 1 maps to index 0.
  if (code < 1 || code > kResultNames.size()) return "KT_Result_????";
  return kResultNames[code - 1];
}

// Callers write through this pointer to the single global, and KT_Log sees the change on its next
// call.
KT_DebugSettings* KT_GetDebugSettings(void) { return &g_settings; }

void KT_Log(uint32_t /*withLocation*/, uint32_t source, const char* /*function*/, uint32_t /*line*/,
            const char* /*file*/, uint32_t severity, const char* format, va_list arguments) {
  if (g_settings.logDestinations == 0) return;
  // Severities 0 and 1 pass whatever the masks say; above that both bits must be set, so with the
  // default mask 3 an Info (2) or Trace (4) message is dropped.
  if (severity > KT_LogSeverity_Warning &&
      !(BitSet(g_settings.logSeverityEnabled, severity) && BitSet(g_settings.logSourceEnabled, source))) {
    return;
  }
  char buffer[kMessageBuffer];
  // Output longer than 255 characters is cut off, and passing it through "%s" stops any '%' in the
  // result from being read as a format.
  std::vsnprintf(buffer, sizeof buffer, format, arguments);
  KECI_DebugPrint("%s", buffer);
}

void KT_LogWithLocation(uint32_t source, const char* function, uint32_t line, const char* file, uint32_t severity,
                        const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  KT_Log(1, source, function, line, file, severity, format, arguments);
  va_end(arguments);
}

void KT_LogMessage(uint32_t source, uint32_t severity, const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  KT_Log(0, source, "", 0, "", severity, format, arguments);
  va_end(arguments);
}

void KT_AssertionFailed(const char* condition, const char* message, const char* file, uint32_t line,
                        const char* /*function*/) {
  // The function name is replaced by "", and KT_Log ignores it anyway.
  KT_LogWithLocation(KT_LogSource_Assert, "", line, file, KT_LogSeverity_Error, "Assertion '%s' has failed: %s\n",
                     condition, message);
}

void KT_AssertionWarning(const char* condition, const char* message, const char* file, uint32_t line,
                         const char* /*function*/) {
  KT_LogWithLocation(KT_LogSource_Assert, "", line, file, KT_LogSeverity_Warning, "'%s' is false: %s\n", condition,
                     message);
}

KT_Result KT_ReadDebugSettings(KECI_Handle handle) {
  for (const SettingKey& setting : kSettingKeys) {
    uint32_t& value = g_settings.*setting.field;
    // The current value is the default, so a missing key leaves the field unchanged; the read's
    // own result is not checked.
    KECI_ReadRegistry(handle, setting.key, &value, value);
  }
  return KT_Result_OK;
}

// Only measures the text; nothing reaches the host.
uint32_t KT_DebugOutput(const char* text) { return KT_StrLen(text); }

void KT_DebugPrintf(const char* format, ...) {
  char buffer[kMessageBuffer];
  va_list arguments;
  va_start(arguments, format);
  std::vsnprintf(buffer, sizeof buffer, format, arguments);
  va_end(arguments);
  KT_DebugOutput(buffer);
}

// There is no null check, so the caller must pass a terminated string.
uint32_t KT_StrLen(const char* text) {
  uint32_t length = 0;
  while (text[length] != '\0') ++length;
  return length;
}

const char* KT_StrRChr(const char* text, char c) {
  const char* last = nullptr;
  // The loop stops before the terminator, so searching for '\0' yields nullptr.
  for (; *text != '\0'; ++text) {
    if (*text == c) last = text;
  }
  return last;
}

int32_t KT_StrCmp(const char* a, const char* b) {
  while (*a != '\0' && *a == *b) {
    ++a;
    ++b;
  }
  // Bytes are compared as signed char, so a byte of 0x80 or above sorts below ASCII; "a" against
  // "ab" gives 0 - 'b' = -98.
  return static_cast<int32_t>(static_cast<signed char>(*a)) - static_cast<int32_t>(static_cast<signed char>(*b));
}

const char* KT_BaseName(const char* path) {
  // '/' is tried first: "a/b\\c" gives "b\\c", while "dir\\x.c" gives "x.c".
  if (const char* slash = KT_StrRChr(path, '/')) return slash + 1;
  if (const char* backslash = KT_StrRChr(path, '\\')) return backslash + 1;
  return path;
}

}  // extern "C"
