/* The I2C records of the thermal controllers on the board's I2C bus (the
   ADT7473 and the LM63/LM64) and the byte-register access both drivers build
   on: a request names the controller's address and one register and either
   writes one byte or reads one, through KECI_ExecuteI2C on the line the
   thermal set-up registered (line 1). Both records are 320 bytes, zero-filled
   before use, and hold no pointers. Plain C. */
#ifndef VELMORAN_POWER_THERMAL_KT_THERMALI2C_H
#define VELMORAN_POWER_THERMAL_KT_THERMALI2C_H

#include <stdint.h>

#include "power/core/KHM_HwMgr.h"

#ifdef __cplusplus
extern "C" {
#endif

enum {
  KT_I2CRecordSize = 320,
  KT_I2CRequestWord1 = 8,
  KT_I2CRequestWord5 = 70,
  KT_I2CThermalLine = 1
};

typedef struct KT_I2CRequest {
  uint32_t size;        /* 320 */
  uint32_t word1;       /* 8 */
  uint32_t line;        /* 1 */
  uint32_t address;     /* the controller's I2C address */
  uint32_t registerIndex;
  uint32_t word5;       /* 70 */
  uint32_t writeCount;  /* 1 for a write, 0 for a read */
  uint8_t writeData[256];
  uint32_t readCount;   /* 1 for a read, 0 for a write */
  uint8_t reserved[32];
} KT_I2CRequest;

typedef struct KT_I2CResponse {
  uint32_t size;  /* 320, set by the caller */
  uint8_t data[316];
} KT_I2CResponse;

#ifdef __cplusplus
static_assert(sizeof(KT_I2CRequest) == KT_I2CRecordSize, "KT_I2CRequest is 320 bytes");
static_assert(sizeof(KT_I2CResponse) == KT_I2CRecordSize, "KT_I2CResponse is 320 bytes");
#else
_Static_assert(sizeof(KT_I2CRequest) == KT_I2CRecordSize, "KT_I2CRequest is 320 bytes");
_Static_assert(sizeof(KT_I2CResponse) == KT_I2CRecordSize, "KT_I2CResponse is 320 bytes");
#endif

/* One byte register of the manager's thermal controller. A failure is the
   warning "(KT_Result_OK == result)" with "Failed to read data from thermal
   controller!" or "Failed to write data to thermal controller!"; a read
   stores the response's first byte whatever the result. */
KT_Result KT_ThermalI2C_ReadRegister(KHM_HwMgr* hwMgr, uint8_t registerIndex, uint8_t* value);
KT_Result KT_ThermalI2C_WriteRegister(KHM_HwMgr* hwMgr, uint8_t registerIndex, uint8_t value);

/* value x multiplier / divisor, rounded half up (a zero divisor gives 0). */
uint32_t KT_ThermalScaleRounded(uint32_t value, uint32_t multiplier, uint32_t divisor);

/* The fan-speed description of a fan driven by percent: percent 0 to 100
   readable and writable; with withRPM and tachometer pulses, the RPM
   readable between the manager's fanMinRPM and fanMaxRPM. Zeroes the record
   first (a failure is the assertion "(KT_Result_OK == result)" with "Failed
   to zero out Fan Speed Info structure." and returned). */
KT_Result KT_ThermalFanSpeedInfo(KHM_HwMgr* hwMgr, KT_FanSpeedInfo* info, uint8_t withRPM);

#ifdef __cplusplus
}
#endif

#endif
