// The listing commands of the front end: -i (one line per adapter) and -ai
// (a block per adapter with its BIOS texts).

#include "flash/ui/AdapterArgument.h"
#include "flash/ui/CFlashUI.h"

namespace flash {
namespace {

// Used as the scan limit when no adapter is named, so the scan collects as many adapters as the
// command object can hold.
constexpr uint32_t kAllAdapters = CFlashCmd::kMaxAdapters;

// The adapters a listing shows: [first, count), after the scan; nothing for
// a usage error.
struct Listing {
  // FLASH_OK when [first, count) is the range to show; FLASH_USAGE for a bad adapter argument and
  // FLASH_NO_ADAPTER when the scan stops short of it, both with first and count left at 0.
  FlashStatus result = FLASH_OK;
  uint32_t first = 0;
  uint32_t count = 0;
};

// With an adapter argument the scan asks for only first + 1 adapters, so the range holds just that
// one: argument 2 asks for 3, and a scan that finds 3 gives [2, 3). Without one the range is [0,
// count). A bad argument returns before any scan.
Listing Enumerate(CFlashCmd& cmd, int argc, char** argv) {
  uint32_t first = 0;
  uint32_t wanted = kAllAdapters;
  if (argc >= 1) {
    const auto adapter = AdapterArgument(argv[0]);
    if (!adapter) return {FLASH_USAGE};
    first = *adapter;
    wanted = first + 1;
  }
  const uint32_t count = cmd.EnumerateAdapters(CFlashCmd::kScanAllBuses, wanted, 0, 1);
  // This also covers an empty scan with no argument: first 0 and count 0 report no adapter instead
  // of printing an empty table.
  if (first >= count) return {FLASH_NO_ADAPTER};
  return {FLASH_OK, first, count};
}

}  // namespace

FlashStatus CFlashUI::ListAdapters(int argc, char** argv) {
  CFlashCmd& cmd = *m_pCmd;
  const Listing listing = Enumerate(cmd, argc, argv);
  // Only a missing adapter is reported here; a usage error goes back to the caller unprinted.
  if (listing.result == FLASH_NO_ADAPTER) ReportError(listing.result);
  if (listing.result != FLASH_OK) return listing.result;

  Print(m_pLogFile, "\nadapter bn dn dID       asic           flash      romsize test    bios p/n    ");
  Print(m_pLogFile, "\n======= == == ==== =============== ============== ======= ==== ================\n");
  // count is the end of the range, not its length.
  for (uint32_t i = listing.first; i < listing.count; ++i) {
    Print(m_pLogFile, "  %2d    %02X %02X %04X %-15s %-14s", i, cmd.m_Bus[i], cmd.m_DevFn[i], cmd.m_DeviceID[i],
          cmd.m_szAsicName[i], cmd.m_szFlashName[i]);
    // An SiI1930 part shows its ROM size but never a test result or a part number.
    if (cmd.m_RomType[i] == TYPE_SII1930) {
      Print(m_pLogFile, " %7X   -        -\n", cmd.m_RomSize[i]);
      continue;
    }
    // A ROM size of 0 leaves nothing tested: all three columns get dashes.
    if (cmd.m_RomSize[i] == 0) {
      Print(m_pLogFile, "    -      -        -\n");
      continue;
    }
    Print(m_pLogFile, " %7X ", cmd.m_RomSize[i]);
    // Reads of all FF and all 00 each get their own marker; any status other than these and
    // FLASH_OK prints fail.
    switch (cmd.m_TestStatus[i]) {
      case FLASH_BLANK_FF: Print(m_pLogFile, "ffff       -\n"); break;
      case FLASH_BLANK_00: Print(m_pLogFile, "0000       -\n"); break;
      case FLASH_OK:
        if (cmd.m_szPartNumber[i][0] == '\0') {
          Print(m_pLogFile, "pass       -\n");
        } else {
          Print(m_pLogFile, "pass %-15s\n", cmd.m_szPartNumber[i]);
        }
        break;
      default: Print(m_pLogFile, "fail       -\n"); break;
    }
  }
  return FLASH_OK;
}

FlashStatus CFlashUI::ShowAdapterInfo(int argc, char** argv) {
  CFlashCmd& cmd = *m_pCmd;
  const Listing listing = Enumerate(cmd, argc, argv);
  if (listing.result == FLASH_NO_ADAPTER) ReportError(listing.result);
  if (listing.result != FLASH_OK) return listing.result;

  for (uint32_t i = listing.first; i < listing.count; ++i) {
    Print(m_pLogFile, "Adapter %2d    (BN=%02X, DN=%02X, PCIID=%04X%04X, SSID=%08X)\n", i, cmd.m_Bus[i],
          cmd.m_DevFn[i], cmd.m_DeviceID[i], cmd.m_VendorID[i], cmd.m_Subsystem[i]);
    Print(m_pLogFile, "    Asic Family        :  %-15s\n", cmd.m_szAsicName[i]);
    // The size is shown in whole KB, truncated: 0x10000 bytes shows 64.
    Print(m_pLogFile, "    Flash Type         :  %-10s  (%2d KB)\n", cmd.m_szFlashName[i], cmd.m_RomSize[i] / 1024);
    const bool sii = cmd.m_RomType[i] == TYPE_SII1930;
    // The BIOS texts are shown only for a nonzero ROM that is not SiI1930 and whose m_bValidBIOS
    // is exactly 1.
    if (cmd.m_RomSize[i] == 0 || sii || cmd.m_bValidBIOS[i] != 1) {
      const uint16_t version = cmd.m_SiIVersion[i];
      // An SiI1930 part without a version, like every other part that gets here, prints No VBIOS.
      if (sii && version != CFlashCmd::kNoSiIVersion) {
        // The top two nibbles form the version and bits 4 to 6 the variant: 0x1234 prints 1.2 and
        // variant 3; the low nibble and bit 7 are never shown.
        Print(m_pLogFile, "    Firmware Version   :  %X.%X\n", version >> 12, (version >> 8) & 0xF);
        Print(m_pLogFile, "    Firmware Variant   :  %X\n", (version >> 4) & 0x7);
      } else {
        Print(m_pLogFile, "    No VBIOS\n\n");
      }
      continue;
    }
    Print(m_pLogFile, "    Product Name       :  %-15s\n", cmd.m_szProductName[i]);
    Print(m_pLogFile, "    Bios Config File   :  %-15s\n", cmd.m_szConfigName[i]);
    if (cmd.m_szPartNumber[i][0] == '\0') {
      Print(m_pLogFile, "    Bios P/N           :  P/N Not Available\n");
    } else {
      Print(m_pLogFile, "    Bios P/N           :  %-15s\n", cmd.m_szPartNumber[i]);
    }
    Print(m_pLogFile, "    Bios Version       :  %-15s\n", cmd.m_szVersion[i]);
    Print(m_pLogFile, "    Bios Date          :  %-15s\n\n", cmd.m_szDate[i]);
  }
  return FLASH_OK;
}

}  // namespace flash
