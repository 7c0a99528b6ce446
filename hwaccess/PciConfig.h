#pragma once
// The one road to PCI configuration space: six entry points (read and write
// of 8, 16 and 32 bits) behind a process-wide table, over three mechanisms
// (configuration mechanism #1 at ports 0xCF8/0xCFC, memory-mapped
// configuration from the ACPI MCFG table, the PCI BIOS), one of which the
// automatic mechanism picks on first use.

#include <cstdint>

enum PCICFG_MECHANISM : int {
  PCICFG_NONE = 0,
  PCICFG_MECHANISM1 = 1,
  PCICFG_ECAM = 2,
  PCICFG_BIOS = 3,
  PCICFG_AUTO = 4,
};

constexpr int kPciCfgSuccess = 0;
constexpr int kPciCfgFailure = 0x87;  // the PCI BIOS code for a bad register number
constexpr uint32_t kDefaultEcamBase = 0xE0000000;

int PciCfgRead8(uint8_t bus, uint8_t devfn, uint16_t reg, int mechanism, uint8_t* result);
int PciCfgRead16(uint8_t bus, uint8_t devfn, uint16_t reg, int mechanism, uint16_t* result);
int PciCfgRead32(uint8_t bus, uint8_t devfn, uint16_t reg, int mechanism, uint32_t* result);
int PciCfgWrite8(uint8_t bus, uint8_t devfn, uint16_t reg, int mechanism, uint8_t value);
int PciCfgWrite16(uint8_t bus, uint8_t devfn, uint16_t reg, int mechanism, uint16_t value);
int PciCfgWrite32(uint8_t bus, uint8_t devfn, uint16_t reg, int mechanism, uint32_t value);

struct PciCfgEntryPoints {
  int (*Read8)(uint8_t, uint8_t, uint16_t, int, uint8_t*);
  int (*Read16)(uint8_t, uint8_t, uint16_t, int, uint16_t*);
  int (*Read32)(uint8_t, uint8_t, uint16_t, int, uint32_t*);
  int (*Write8)(uint8_t, uint8_t, uint16_t, int, uint8_t);
  int (*Write16)(uint8_t, uint8_t, uint16_t, int, uint16_t);
  int (*Write32)(uint8_t, uint8_t, uint16_t, int, uint32_t);
};

// Callers reach configuration space through this table, not by name.
extern const PciCfgEntryPoints PciCfgTable;

// When 1, dword accesses are made as two word accesses (low word first).
extern uint16_t PciCfgSplitDword;

// The automatic choice (1, 2 or 3), worked out on the first call and kept.
int PciCfgDetectMechanism();
// A non-zero base sets the cached ECAM base; 0 asks for it, working it out
// from ACPI on first use (0xE0000000 when no MCFG table is found).
uint32_t PciGetEcamBase(uint32_t base);
// The base of memory-mapped configuration from the ACPI MCFG table, 0 when
// there is none.
uint32_t AcpiFindMcfgBase();
int PciEcamFromAcpi();
void PciCfgSetMechanism(int mechanism);
// Forgets the choice and the base: for a process that installs a new machine.
void PciCfgReset();
