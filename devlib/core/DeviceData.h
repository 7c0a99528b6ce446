/* The per-device record that the flat device interface hands out as the
   adapter handle. Plain C, so that programs in C can use the interface. */
#ifndef VELMORAN_DEVLIB_CORE_DEVICEDATA_H
#define VELMORAN_DEVLIB_CORE_DEVICEDATA_H

#include <stdint.h>

typedef struct DeviceData {
  int32_t index;          /* position of the device in the enumerator's list */
  uint32_t capabilities;  /* DeviceCapability bits, set by the family */
  char idString[256];     /* "VendorID: 0x.... DeviceID: 0x.... SubsystemID: 0x.... (BN:b, DN:d)" */
  uint8_t* romImage;      /* the device's video BIOS copy once read, else null */
  uint16_t deviceId;
  uint8_t revision;
  uint64_t asicSerial;
  uint16_t spare;
  uint8_t strapValue;
  uint8_t romRead;
  uint8_t initialised;
} DeviceData;

#endif
