#pragma once
// The capability walk and the BAR check that runs before an AGP or PCI
// Express adapter is opened: find the bridge above the adapter, read its
// windows, size every BAR of every function of the adapter, take the BARs
// that lie outside the windows or overlap out of decoding, and move them to
// free, naturally aligned places inside the matching window. Every access
// goes through PciCfgTable with the automatic mechanism.

#include <cstdint>

namespace flash {

// Results of CheckAndRemapBARs. When several BARs are left without a place
// the order of report is register, ROM, prefetchable, I/O.
enum BarCheckResult : int16_t {
  kBarsInWindows = 0,         // every listed BAR lies in its window
  kBarsPlainPci = 1,          // no AGP or PCI Express capability; nothing changed
  kBarsNoBridge = 2,          // no bridge has the device's bus as secondary bus
  kBarsIoUnplaced = 3,        // an I/O BAR still needs a place
  kBarsPrefetchUnplaced = 4,  // a prefetchable memory BAR still needs a place
  kBarsRegisterUnplaced = 5,  // a non-prefetchable memory BAR still needs a place
  kBarsRomUnplaced = 6,       // the expansion-ROM BAR still needs a place
};

constexpr uint8_t kCapabilityAgp = 0x02;
constexpr uint8_t kCapabilityPciExpress = 0x10;

// The configuration offset of the capability whose ID is in the list and that
// follows skip earlier matches; 0 when there is none.
int FindCapability(uint8_t bus, uint8_t devfn, const uint8_t* ids, uint8_t count, uint8_t skip);

// The remap flags turn on the placement passes (register and ROM share one
// pass); trace prints the check on standard output.
int16_t CheckAndRemapBARs(uint8_t bus, uint8_t devfn, int16_t remapPrefetchable, int16_t remapIo,
                          int16_t remapRegister, int16_t remapRom, int16_t trace);

}  // namespace flash
