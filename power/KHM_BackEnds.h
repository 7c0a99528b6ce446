/* The chip back ends, one constant row each: the chip families it serves,
   its name, its initialisation, which fills the manager's hooks and builds
   its runtime tables, and the thermal set-up that goes with it. A row whose
   back end is not in the library yet has no initialisation: its families
   are not supported. Adding a back end is filling its row. Plain C. */
#ifndef VELMORAN_POWER_KHM_BACKENDS_H
#define VELMORAN_POWER_KHM_BACKENDS_H

#include <stdint.h>

#include "power/core/KHM_HwMgr.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef KT_Result (*KHM_BackEndInitialize)(KHM_HwMgr* hwMgr);

typedef struct KHM_BackEnd {
  const char* name;
  uint32_t families[2]; /* chip families served; 0 ends the list */
  KHM_BackEndInitialize initialize;        /* null: not built */
  KHM_BackEndInitialize initializeThermal; /* the thermal set-up */
  uint8_t registerWriteRing;               /* whether the register-write ring is set up */
} KHM_BackEnd;

/* The row of a chip family, or null. */
const KHM_BackEnd* KHM_FindBackEnd(uint32_t chipFamily);
/* The back end that serves every family when the registry asks for it. */
const KHM_BackEnd* KHM_DummyBackEnd(void);

#ifdef __cplusplus
}
#endif

#endif
