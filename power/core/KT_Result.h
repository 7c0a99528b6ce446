/* Result codes of the power-management library: every library function and
   every call-out answers one of them. Success is KT_Result_OK (1), not 0.
   Plain C. */
#ifndef VELMORAN_POWER_CORE_KT_RESULT_H
#define VELMORAN_POWER_CORE_KT_RESULT_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef uint32_t KT_Result;

enum {
  KT_Result_OK = 1,
  KT_Result_Failed = 2,
  KT_Result_NotSupported = 3,
  KT_Result_NotInitialized = 4,
  KT_Result_BadInputSize = 5,
  KT_Result_BadOutputSize = 6,
  KT_Result_BadInput = 7,
  KT_Result_BadOutput = 8,
  KT_Result_InitializationFailed = 9,
  KT_Result_AsicNotSupported = 10,
  KT_Result_VBIOSCorrupt = 11,
  KT_Result_OutOfMemory = 12,
  KT_Result_NoThermalController = 13,
  KT_Result_StateNotFound = 14,
  KT_Result_StateNotComparable = 15,
  KT_Result_StateIsCurrent = 16,
  KT_Result_StateIsRequested = 17,
  /* A table function's signal to the dispatcher to end the run; never the
     result of a dispatch. */
  KT_Result_TableImmediateExit = 18,
  KT_Result_BiosTableNotFound = 19,
  KT_Result_ZRSwitchDeferred = 20,
  KT_Result_Retry = 21
};

/* The code's name ("KT_Result_OK" ...); "KT_Result_????" for any other value. */
const char* KT_ResultToString(uint32_t code);

#ifdef __cplusplus
}
#endif

#endif
