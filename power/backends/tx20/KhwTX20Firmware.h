/* The two SMC firmware images of the TX20 back end, opaque to the library:
   A for the TX23 chips, B for the others; each a code section loaded at SMC
   address 0x0100 and 64 bytes of interrupt vectors at 0xFFC0. Plain C. */
#ifndef VELMORAN_POWER_BACKENDS_TX20_KHWTX20FIRMWARE_H
#define VELMORAN_POWER_BACKENDS_TX20_KHWTX20FIRMWARE_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

enum { KhwTX20_FirmwareSizeA = 11583, KhwTX20_FirmwareSizeB = 11047, KhwTX20_FirmwareVectorSize = 64 };

extern const uint8_t KhwTX20_FirmwareImageA[KhwTX20_FirmwareSizeA];
extern const uint8_t KhwTX20_FirmwareVectorsA[KhwTX20_FirmwareVectorSize];
extern const uint8_t KhwTX20_FirmwareImageB[KhwTX20_FirmwareSizeB];
extern const uint8_t KhwTX20_FirmwareVectorsB[KhwTX20_FirmwareVectorSize];

#ifdef __cplusplus
}
#endif

#endif
