/* The chip back ends, one constant row each: the chip families it serves,
   its name and its initialisation, which fills the manager's hooks and builds
   its runtime tables. Adding a back end is adding a row. Plain C. */
#ifndef VELMORAN_POWER_BACKENDS_KHM_BACKENDS_H
#define VELMORAN_POWER_BACKENDS_KHM_BACKENDS_H

#include <stdint.h>

#include "power/KHM_HwMgr.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef KT_Result (*KHM_BackEndInitialize)(KHM_HwMgr* hwMgr);

typedef struct KHM_BackEnd {
  const char* name;
  uint32_t families[2]; /* chip families served; 0 ends the list */
  KHM_BackEndInitialize initialize;
} KHM_BackEnd;

/* The back end for a chip family, or null. */
const KHM_BackEnd* KHM_FindBackEnd(uint32_t chipFamily);
/* The back end that serves every family when the registry asks for it. */
const KHM_BackEnd* KHM_DummyBackEnd(void);

#ifdef __cplusplus
}
#endif

#endif
