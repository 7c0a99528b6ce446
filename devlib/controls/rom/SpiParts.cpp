/*
 * Builds the constant SPI flash command sets and the part table that SPIPartTable exposes. Set
 * gives every set the same opcodes for write enable and disable, status access, read and page
 * program. Only identification, erase and the optional write-status enable vary between sets. Each
 * part row points at one set, and the table ends with a row whose name is null.
 */
#include "devlib/controls/rom/SpiParts.h"

namespace devlib {
namespace {

// This is the all-zero command: an opcode of 0 marks a command the part lacks.
constexpr SPICommand kNone{0, 0, 0};
// Busy is bit 0 of the status register being set. The write-enable latch below tests bit 1 the
// same way.
constexpr SPIStatusPair kBusy{0x01, 0x01};
constexpr SPIStatusPair kLatch{0x02, 0x02};
// These are protection states as mask/value pairs. For example, status 0x0C matches the second
// pair (0x0C & 0x0C == 0x0C) and not the last, which needs bits 2, 3 and 7 all clear.
constexpr std::array<SPIStatusPair, 4> kProtect{{{0x0C, 0x04}, {0x0C, 0x0C}, {0x80, 0x80}, {0x8C, 0x00}}};

// The sets differ only in identification and erase; the rest is common.
constexpr SPICommandSet Set(SPICommand readId, uint8_t chipErase, uint8_t blockErase, uint8_t enableWriteStatus) {
  // An enableWriteStatus of 0 becomes kNone, so only sets given a nonzero opcode have that
  // command. Read and page program carry three address bytes.
  return {
      .readId = readId,
      .chipErase = {chipErase, 0, 0},
      .blockErase = {blockErase, 0, 0},
      .writeEnable = {0x06, 0, 0},
      .writeDisable = {0x04, 0, 0},
      .readStatus = {0x05, 0, 0},
      .writeStatus = {0x01, 0, 0},
      .enableWriteStatus = enableWriteStatus ? SPICommand{enableWriteStatus, 0, 0} : kNone,
      .read = {0x03, 3, 0},
      .pageProgram = {0x02, 3, 0},
      .busy = kBusy,
      .writeEnableLatch = kLatch,
      .writeProtect = kProtect,
  };
}

constexpr SPICommandSet kJedec = Set({0x9F, 0, 0}, 0xC7, 0xD8, 0);
// The signature sets read their ID after three dummy bytes, unlike the JEDEC set, which uses none.
constexpr SPICommandSet kSignature90 = Set({0x90, 0, 3}, 0xC7, 0xD8, 0);
constexpr SPICommandSet kSignatureAB = Set({0xAB, 0, 3}, 0xC7, 0xD8, 0);
// This set differs from the JEDEC set only in its ID and chip-erase opcodes.
constexpr SPICommandSet kAtmel = Set({0x15, 0, 0}, 0x62, 0xD8, 0);
// This is the only set with a write-status enable command and its own block-erase opcode.
constexpr SPICommandSet kSst = Set({0x90, 0, 3}, 0x60, 0x52, 0x50);

// Every size is a whole number of sectors; for example, M25P05 holds 65536 / 32768 = 2. The SST
// rows have a page size of 1, so OpenSPI gives them 1-byte read and write units. A 0 in an ID
// matches any byte, so the W25P and SST rows match on two bytes alone. Because the rows are walked
// in order, a looser row placed above a specific one would claim its parts.
constexpr SPIPartEntry kParts[] = {
    {.name = "M25P05", .size = 65536, .pageSize = 256, .sectorSize = 32768, .id = {0x20, 0x20, 0x10, 0}, .commands = &kJedec},
    {.name = "M25P10", .size = 131072, .pageSize = 256, .sectorSize = 32768, .id = {0x20, 0x20, 0x11, 0}, .commands = &kJedec},
    {.name = "M25P20", .size = 262144, .pageSize = 256, .sectorSize = 32768, .id = {0x20, 0x20, 0x12, 0}, .commands = &kJedec},
    {.name = "M25P40", .size = 524288, .pageSize = 256, .sectorSize = 32768, .id = {0x20, 0x20, 0x13, 0}, .commands = &kJedec},
    {.name = "S25FL001", .size = 131072, .pageSize = 256, .sectorSize = 65536, .id = {0x01, 0x02, 0x10, 0}, .commands = &kJedec},
    {.name = "S25FL002", .size = 262144, .pageSize = 256, .sectorSize = 65536, .id = {0x01, 0x02, 0x11, 0}, .commands = &kJedec},
    {.name = "S25FL004", .size = 524288, .pageSize = 256, .sectorSize = 65536, .id = {0x01, 0x02, 0x12, 0}, .commands = &kJedec},
    {.name = "MX25L512", .size = 65536, .pageSize = 256, .sectorSize = 65536, .id = {0xC2, 0x20, 0x10, 0}, .commands = &kJedec},
    {.name = "MX25L1005", .size = 131072, .pageSize = 256, .sectorSize = 65536, .id = {0xC2, 0x20, 0x11, 0}, .commands = &kJedec},
    {.name = "MX25L2005", .size = 262144, .pageSize = 256, .sectorSize = 65536, .id = {0xC2, 0x20, 0x12, 0}, .commands = &kJedec},
    {.name = "W25X10", .size = 131072, .pageSize = 256, .sectorSize = 65536, .id = {0xEF, 0x30, 0x10, 0}, .commands = &kJedec},
    {.name = "W25X20", .size = 262144, .pageSize = 256, .sectorSize = 65536, .id = {0xEF, 0x30, 0x11, 0}, .commands = &kJedec},
    {.name = "W25X40", .size = 524288, .pageSize = 256, .sectorSize = 65536, .id = {0xEF, 0x30, 0x12, 0}, .commands = &kJedec},
    {.name = "W25P10", .size = 131072, .pageSize = 256, .sectorSize = 65536, .id = {0xEF, 0x10, 0, 0}, .commands = &kSignature90},
    {.name = "W25P20", .size = 262144, .pageSize = 256, .sectorSize = 65536, .id = {0xEF, 0x11, 0, 0}, .commands = &kSignature90},
    {.name = "W25P40", .size = 524288, .pageSize = 256, .sectorSize = 65536, .id = {0xEF, 0x12, 0, 0}, .commands = &kSignature90},
    {.name = "SST25VF512", .size = 65536, .pageSize = 1, .sectorSize = 32768, .id = {0xBF, 0x48, 0, 0}, .commands = &kSst},
    {.name = "SST25VF010", .size = 131072, .pageSize = 1, .sectorSize = 32768, .id = {0xBF, 0x49, 0, 0}, .commands = &kSst},
    {.name = "SST25VF020", .size = 262144, .pageSize = 1, .sectorSize = 32768, .id = {0xBF, 0x43, 0, 0}, .commands = &kSst},
    {.name = "SST25VF040", .size = 524288, .pageSize = 1, .sectorSize = 32768, .id = {0xBF, 0x44, 0, 0}, .commands = &kSst},
    {.name = "PM25LV512", .size = 65536, .pageSize = 256, .sectorSize = 32768, .id = {0x9D, 0x7B, 0x7F, 0}, .commands = &kSignatureAB},
    {.name = "PM25LV010", .size = 131072, .pageSize = 256, .sectorSize = 32768, .id = {0x9D, 0x7C, 0x7F, 0}, .commands = &kSignatureAB},
    {.name = "M25P05/c", .size = 65536, .pageSize = 256, .sectorSize = 32768, .id = {0x05, 0x05, 0x05, 0}, .commands = &kSignatureAB},
    {.name = "M25P10/c", .size = 131072, .pageSize = 256, .sectorSize = 32768, .id = {0x10, 0x10, 0x10, 0}, .commands = &kSignatureAB},
    {.name = "M25P20/c", .size = 262144, .pageSize = 256, .sectorSize = 32768, .id = {0x11, 0x11, 0x11, 0}, .commands = &kSignatureAB},
    {.name = "M25P40/c", .size = 524288, .pageSize = 256, .sectorSize = 32768, .id = {0x12, 0x12, 0x12, 0}, .commands = &kSignatureAB},
    {.name = "AT25F512", .size = 65536, .pageSize = 128, .sectorSize = 32768, .id = {0x1F, 0x65, 0x65, 0}, .commands = &kAtmel},
    {.name = "AT25F1024", .size = 131072, .pageSize = 128, .sectorSize = 32768, .id = {0x1F, 0x60, 0x60, 0}, .commands = &kAtmel},
    {.name = "AT25F2048", .size = 262144, .pageSize = 128, .sectorSize = 32768, .id = {0x1F, 0x63, 0x63, 0}, .commands = &kAtmel},
    {.name = "AT25F4096", .size = 524288, .pageSize = 128, .sectorSize = 32768, .id = {0x1F, 0x64, 0x64, 0}, .commands = &kAtmel},
    {.name = nullptr, .size = 0, .pageSize = 0, .sectorSize = 0, .id = {}, .commands = nullptr},
};

}  // namespace

// The span includes the end row: 31 entries, the last with a null name.
std::span<const SPIPartEntry> SPIPartTable() { return kParts; }

}  // namespace devlib
