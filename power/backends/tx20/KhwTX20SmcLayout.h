/* The layout of the TX20 SMC state table and the blocks every variant
   writes the same way: the addresses and offsets of its states and levels,
   the byte order of its values (most significant byte first), the 8-byte
   voltage block and the memory-timing byte. The table itself is built in
   KhwTX20StateTable.h, the TX23 variant's parts in KhwTX23.h. Plain C. */
#ifndef VELMORAN_POWER_BACKENDS_TX20_KHWTX20SMCLAYOUT_H
#define VELMORAN_POWER_BACKENDS_TX20_KHWTX20SMCLAYOUT_H

#include <stdint.h>

#include "power/core/KHM_HwMgr.h"
#include "power/readers/KT_QupaCtrl.h"

#ifdef __cplusplus
extern "C" {
#endif

enum {
  KhwTX20_SmcStateTableAddress = 0xB000,
  KhwTX20_SmcStateTableSize = 736,
  KhwTX20_SmcStateSize = 244,
  KhwTX20_SmcLevelSize = 80,
  KhwTX20_SmcInitialState = 0x004,
  KhwTX20_SmcACPIState = 0x0F8,
  KhwTX20_SmcDriverState = 0x1EC,
  KhwTX20_SmcDriverStateAddress = 0xB1EC,
  /* Offsets in a state and a level. */
  KhwTX20_SmcStateFlags = 0x00,
  KhwTX20_SmcFirstLevel = 0x04,
  KhwTX20_SmcLevelCode = 0x00,
  KhwTX20_SmcLevelParameter = 0x01,
  KhwTX20_SmcHighestLevel = 0x02,
  KhwTX20_SmcPCIeGen2A = 0x03,
  KhwTX20_SmcPCIeGen2B = 0x04,
  KhwTX20_SmcBackBias = 0x05,
  KhwTX20_SmcActivityThresholds = 0x08,
  KhwTX20_SmcSamplingPeriod = 0x0C,
  KhwTX20_SmcEngineBlock = 0x10, /* 24 bytes */
  KhwTX20_SmcMemoryBlock = 0x28, /* 32 bytes */
  KhwTX20_SmcVoltageBlock = 0x48 /* 8 bytes */
};

/* The value laid out most significant byte first. */
void KhwTX20_PutBig32(uint8_t* at, uint32_t value);
void KhwTX20_PutBig16(uint8_t* at, uint16_t value);
uint32_t KhwTX20_GetBig32(const uint8_t* at);

/* The 8-byte voltage block. */
KT_Result KhwTX20_PopulateVoltageValue(KHM_HwMgr* hwMgr, uint16_t vddc, uint8_t* out);
/* The memory-timing byte of an engine clock, from the RAS and DRAM timings. */
uint8_t KhwTX20_CalculateTimingByte(KHM_HwMgr* hwMgr, uint32_t engineClock);

/* What the TX20 engine PLL and the TX23 memory PLL share. The post
   divider's length: 1 while it is off, else both halves plus 2. */
uint32_t KhwTX20_PostDividerLength(const KT_QupaCtrl_DividersExt* dividers);
/* Function-control word 1 with the dividers in: the post divider's halves
   (bits 12-15 high, 16-19 low), the reference divider (bits 4-9) and the
   post divider's enable (bit 2). */
uint32_t KhwTX20_PllControlWord(uint32_t saved, const KT_QupaCtrl_DividersExt* dividers);
/* Function-control word 3: the feedback divider (bits 0-25) and bit 28. */
uint32_t KhwTX20_PllFeedbackWord(uint32_t saved, uint32_t feedback, uint32_t bit28);
/* The two spread-spectrum words for the spread `ss` on a PLL of that
   feedback and reference-divider length: the step, reference clock x 5 /
   (rate x length), in bits 4-15 with bit 0 on, and the amount, percentage x
   feedback / (step x 10000), in bits 0-25. Nothing changes without a rate
   or when the step comes to 0. */
void KhwTX20_PllSpreadSpectrumWords(uint32_t referenceClock, uint32_t referenceLength, uint64_t feedback,
                                    const KT_QupaCtrl_SSInfo* ss, uint32_t* spread1, uint32_t* spread2);

#ifdef __cplusplus
}
#endif

#endif
