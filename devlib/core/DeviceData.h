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

/* DeviceCapability: the bits of DeviceData.capabilities that a family sets
   from the controls it built. */
enum {
  kCapability3DPerformanceState = 0x1,  /* the power-state table has a 3D-performance state */
  kCapabilityVDDC = 0x2,                /* VDDC settable */
  kCapabilityMVDDC = 0x4,
  kCapabilityType3Rail = 0x8,
  kCapabilityType4Rail = 0x10,
  kCapabilityVDDC3D = 0x20,             /* VDDC settable and a 3D-performance state */
  kCapabilityFanControl = 0x800,
  kCapabilityTemperature = 0x1000,
  kCapabilityCurrent = 0x2000,
  kCapabilityLM64 = 0x4000,
  kCapabilityController7 = 0x8000,
  kCapabilityController8 = 0x20000,     /* current controller 8 or 10 */
  kCapabilityADS1112 = 0x40000,
  kCapabilityVIDVoltage = 0x100000,
  kCapabilityVIDVoltage2 = 0x200000     /* second VID voltage capability */
};

#endif
