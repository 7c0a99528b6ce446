/*
 * Holds the fixed table of parallel parts and the command sets they share, and looks parts up in
 * it. Each command set is filled positionally in field order: the unlock addresses, the decode
 * mask, the program time, the load window, the sector size, and the sector and chip erase times.
 * Durations are built with the clock's unit helpers. ParallelParts exposes the whole table in row
 * order, and the two FindParallelPart overloads scan it, returning the first match or null. Rows
 * and command sets are constexpr objects at namespace scope, so every pointer handed out stays
 * valid for the whole program.
 */
#include "sim/parts/ParallelParts.h"

#include <array>

#include "sim/bus/Clock.h"

namespace sim {
namespace {

// Atmel AT29 page-write flash: 0x5555/0x2AAA protection, 150 us load window,
// 10 ms write cycle, software chip erase.
constexpr ParallelCommandSet kAtmelPage = {0x5555, 0x2AAA, 0x7FFF, Milliseconds(10),
                                           Microseconds(150), 0, 0, Milliseconds(20)};
// SST and Winbond 29EE page-write EEPROMs: 100 us load window.
constexpr ParallelCommandSet kSstPage = {0x5555, 0x2AAA, 0x7FFF, Milliseconds(10),
                                         Microseconds(100), 0, 0, Milliseconds(20)};
// Atmel AT49 byte-program flash: chip erase only.
constexpr ParallelCommandSet kAtmelByte = {0x5555, 0x2AAA, 0x7FFF, Microseconds(30), 0,
                                           0, 0, Milliseconds(3000)};
// SST39, PMC Pm39 and Mosel Vitelic V29 byte-program flash: 4 KB sectors.
constexpr ParallelCommandSet kSstByte = {0x5555, 0x2AAA, 0x7FFF, Microseconds(20), 0,
                                         0x1000, Milliseconds(25), Milliseconds(100)};
// AMD-style byte-program flash decoding 0x555/0x2AA: 16 KB sectors.
constexpr ParallelCommandSet kAmdByte = {0x555, 0x2AA, 0x7FF, Microseconds(10), 0,
                                         0x4000, Milliseconds(700), Milliseconds(2000)};

// Each row gives the name, manufacturer byte, device byte, size and page size, followed by its
// command set. Every size and every nonzero page size is a power of two, which ParallelFlash's
// address masks depend on. Nonzero page sizes appear only with the two sets that have a load
// window. Byte parts get sector erase only through a set with a nonzero sector_size; the remaining
// set offers chip erase alone.
constexpr std::array kParts = {
    ParallelPart{"AT29C256", 0x1F, 0xDC, 0x8000, 0x40, &kAtmelPage},
    ParallelPart{"AT29LV256", 0x1F, 0xBC, 0x8000, 0x40, &kAtmelPage},
    ParallelPart{"AT29C512", 0x1F, 0x5D, 0x10000, 0x80, &kAtmelPage},
    ParallelPart{"AT29LV512", 0x1F, 0x3D, 0x10000, 0x80, &kAtmelPage},
    ParallelPart{"AT29C010A", 0x1F, 0xD5, 0x20000, 0x80, &kAtmelPage},
    ParallelPart{"AT29LV010A", 0x1F, 0x35, 0x20000, 0x80, &kAtmelPage},
    ParallelPart{"AT29C020", 0x1F, 0xDA, 0x40000, 0x100, &kAtmelPage},
    ParallelPart{"AT29LV020", 0x1F, 0xBA, 0x40000, 0x100, &kAtmelPage},
    ParallelPart{"AT29C040A", 0x1F, 0xA4, 0x80000, 0x100, &kAtmelPage},
    ParallelPart{"AT29LV040A", 0x1F, 0xC4, 0x80000, 0x100, &kAtmelPage},
    ParallelPart{"AT49LV010", 0x1F, 0x17, 0x20000, 0, &kAtmelByte},
    ParallelPart{"AT49F001N", 0x1F, 0x05, 0x20000, 0, &kAtmelByte},
    ParallelPart{"AT49F001T", 0x1F, 0x04, 0x20000, 0, &kAtmelByte},
    ParallelPart{"AT49F512", 0x1F, 0x03, 0x10000, 0, &kAtmelByte},
    ParallelPart{"ZN29F010AT", 0x01, 0x20, 0x20000, 0, &kAmdByte},
    ParallelPart{"ZN29F002B", 0x01, 0xB0, 0x40000, 0, &kAmdByte},
    ParallelPart{"ZN29F002B", 0x01, 0x34, 0x40000, 0, &kAmdByte},
    ParallelPart{"29EE512", 0xBF, 0x5D, 0x10000, 0x80, &kSstPage},
    ParallelPart{"29LE512", 0xBF, 0x3D, 0x10000, 0x80, &kSstPage},
    ParallelPart{"29EE010", 0xBF, 0x07, 0x20000, 0x80, &kSstPage},
    ParallelPart{"29LE010", 0xBF, 0x08, 0x20000, 0x80, &kSstPage},
    ParallelPart{"SST39SF512", 0xBF, 0xB4, 0x10000, 0, &kSstByte},
    ParallelPart{"SST39SF010", 0xBF, 0xB5, 0x20000, 0, &kSstByte},
    ParallelPart{"SST39VF512", 0xBF, 0xD4, 0x10000, 0, &kSstByte},
    ParallelPart{"SST39VF010", 0xBF, 0xD5, 0x20000, 0, &kSstByte},
    ParallelPart{"MX29F512", 0xC2, 0x17, 0x10000, 0, &kAmdByte},
    ParallelPart{"MX29F001", 0xC2, 0x18, 0x20000, 0, &kAmdByte},
    ParallelPart{"MX29F001", 0xC2, 0x19, 0x20000, 0, &kAmdByte},
    ParallelPart{"V29LC51001", 0x40, 0x60, 0x20000, 0, &kSstByte},
    ParallelPart{"V29C51001T", 0x40, 0x01, 0x20000, 0, &kSstByte},
    ParallelPart{"V29C51001T", 0x40, 0xA1, 0x20000, 0, &kSstByte},
    ParallelPart{"V29C51000T", 0x40, 0x00, 0x10000, 0, &kSstByte},
    ParallelPart{"V29C51000T", 0x40, 0xA0, 0x10000, 0, &kSstByte},
    ParallelPart{"V29LC51000", 0x40, 0x20, 0x10000, 0, &kSstByte},
    ParallelPart{"W29EE011", 0xDA, 0xC1, 0x20000, 0x80, &kSstPage},
    ParallelPart{"W29EE512", 0xDA, 0xC8, 0x10000, 0x80, &kSstPage},
    ParallelPart{"Pm39LV512R", 0x9D, 0x1B, 0x10000, 0, &kSstByte},
    ParallelPart{"Pm39LV010R", 0x9D, 0x1C, 0x20000, 0, &kSstByte},
    ParallelPart{"Pm29LV104RT", 0x9D, 0x1E, 0x80000, 0, &kAmdByte},
    ParallelPart{"Pm29LV104RB", 0x9D, 0x2E, 0x80000, 0, &kAmdByte},
    ParallelPart{"AmicA29001", 0x37, 0xA1, 0x20000, 0, &kAmdByte},
    ParallelPart{"AmicA290011", 0x37, 0x4C, 0x20000, 0, &kAmdByte},
    ParallelPart{"M29W010B", 0x20, 0x23, 0x20000, 0, &kAmdByte},
};

}  // namespace

std::span<const ParallelPart> ParallelParts() { return kParts; }

// The ID packs the device byte above the manufacturer byte. For example, manufacturer 0x1F and
// device 0xDC give 0xDC1F. No two rows share an ID, so any match found is the only one.
const ParallelPart* FindParallelPart(uint16_t jedec_id) {
  for (const ParallelPart& part : kParts) {
    if (part.JedecId() == jedec_id) return &part;
  }
  return nullptr;
}

// The comparison is exact and case-sensitive. A name that appears in two rows always resolves to
// the earlier row, so the later ID is reachable only through the ID lookup.
const ParallelPart* FindParallelPart(std::string_view name) {
  for (const ParallelPart& part : kParts) {
    if (part.name == name) return &part;
  }
  return nullptr;
}

}  // namespace sim
