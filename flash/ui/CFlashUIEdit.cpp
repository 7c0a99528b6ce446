// The front end's field edits: -mi shows or sets the subsystem IDs in an
// adapter's BIOS, -mb sets the subsystem IDs, the part number and the boot-up
// message from a key file. Both drive the command object's edit steps and
// print what each state means.

#include <cstdio>
#include <cstring>
#include <functional>

#include "flash/ui/AdapterArgument.h"
#include "flash/ui/CFlashUI.h"
#include "flash/ui/HexValue.h"

namespace flash {
namespace {

constexpr uint32_t kSsidShift = 16;
constexpr uint32_t kHalfMask = 0xFFFF;

// What the engine says about a failed write.
void PrintWriteFailure(CFlashUI& ui, std::FILE* log, const CFlash& engine) {
  const uint32_t address = engine.last_error_address;
  switch (engine.last_error) {
    case FLASH_ERR_WREN_ENGINE_BUSY: ui.Print(log, "ASIC not idle after write enable\n"); break;
    case FLASH_ERR_WREN_ROM_BUSY: ui.Print(log, "ROM not idle after write enable\n"); break;
    case FLASH_ERR_WREN_NOT_SET: ui.Print(log, "Write enable not set\n"); break;
    case FLASH_ERR_WRDI_ENGINE_BUSY: ui.Print(log, "ASIC not idle after write disable\n"); break;
    case FLASH_ERR_WRDI_ROM_BUSY: ui.Print(log, "ROM not idle after write disable\n"); break;
    case FLASH_ERR_WREN_NOT_RESET: ui.Print(log, "Write enable not reset\n"); break;
    case FLASH_ERR_WRITE_ENGINE_BUSY: ui.Print(log, "ASIC not idle after write at %05X\n", address); break;
    case FLASH_ERR_WRITE_ROM_BUSY: ui.Print(log, "ROM not idle after write at %05X\n", address); break;
    case FLASH_ERR_VERIFY: ui.Print(log, "Write fail at %05X\n", address); break;
    default: ui.Print(log, "Write fail\n"); break;
  }
}

void PrintProgrammed(CFlashUI& ui, std::FILE* log, const CFlashCmd& cmd) {
  ui.Print(log, "%X/%Xh bytes programmed\n", cmd.m_nDone, cmd.m_nImageSize);
  if (cmd.m_nDone == cmd.m_nImageSize) ui.Print(log, "%X/%Xh bytes verified\n", cmd.m_nVerified, cmd.m_nImageSize);
}

void PrintNotValid(CFlashUI& ui, std::FILE* log, const CFlashCmd& cmd) {
  ui.Print(log, cmd.m_bNewValid == 1 ? "ROM ssid not found\n" : "Invalid PC BIOS image\n");
}

void PrintNo16BitSsid(CFlashUI& ui, std::FILE* log) { ui.Print(log, "This BIOS Does Not Support 16bit SSID.\n"); }

// A text longer than its place: the place keeps room for one more byte. An
// empty text always fits; a text never fits a place of 0.
bool TooLong(uint32_t length, uint32_t space) { return length > 0 && length >= space; }

// Whether the part number and boot message of the key file fit their places.
void DecideLengths(CFlashUI& ui, std::FILE* log, CFlashCmd& cmd) {
  const bool qupa = cmd.m_bQupa == 1;
  if (cmd.m_bSSID16Unsupported == 1) {
    PrintNo16BitSsid(ui, log);
    return;
  }
  if (cmd.m_bKeyBootMsg == 1 && !qupa) {
    ui.Print(log, "Modify Boot Up Message Option Is Not Currently Availiable\n");
    ui.Print(log, "For This Video BIOS.\n");
    return;
  }
  const auto partNumber = static_cast<uint32_t>(cmd.m_bKeyPartNumber == 1 ? std::strlen(cmd.m_szKeyPartNumber) : 0);
  const auto bootMessage = static_cast<uint32_t>(cmd.m_bKeyBootMsg == 1 ? std::strlen(cmd.m_szKeyBootMsg) : 0);
  const bool partNumberTooLong = qupa ? TooLong(partNumber, cmd.m_nPNSpace) : partNumber > cmd.m_nPNSpace;
  cmd.m_bEditAccepted = 0;
  if (partNumber > cmd.m_nPNSpace && bootMessage > cmd.m_nBootMsgSpace) {
    ui.Print(log, "Invaild BIOS Part Number & Boot Message Provided.\n");
    ui.Print(log, "Length of BIOS Part Number & Boot Message TOO Long.\n");
  } else if (partNumberTooLong) {
    ui.Print(log, "Invaild BIOS Part Number Provided.\n");
    ui.Print(log, "Length of BIOS Part Number TOO Long.\n");
  } else if (TooLong(bootMessage, cmd.m_nBootMsgSpace)) {
    ui.Print(log, "Invaild BIOS Boot Message Provided.\n");
    ui.Print(log, "Length of BIOS Boot Message TOO Long.\n");
  } else {
    cmd.m_bEditAccepted = 1;
  }
}

// The old and new values of every key-file entry, before the part is erased.
void PrintKeyChanges(CFlashUI& ui, std::FILE* log, const CFlashCmd& cmd, uint32_t adapter, uint32_t found,
                     uint32_t wanted) {
  ui.Print(log, "Flash type: %s\n", cmd.m_szFlashName[adapter]);
  if (cmd.m_bKeySSID == 1 && cmd.m_bKeySVID == 1) {
    ui.Print(log, "Old ROM ssid = %08X\n", found);
    ui.Print(log, "New ROM ssid = %08X\n", wanted);
  } else if (cmd.m_bKeySSID == 1) {
    ui.Print(log, "Old ROM ssid = %04X\n", found >> kSsidShift);
    ui.Print(log, "New ROM ssid = %04X\n", wanted >> kSsidShift);
  } else if (cmd.m_bKeySVID == 1) {
    ui.Print(log, "Old ROM svid = %04X\n", found & kHalfMask);
    ui.Print(log, "New ROM svid = %04X\n", wanted & kHalfMask);
  }
  if (cmd.m_bKeyPartNumber == 1) {
    ui.Print(log, "Old P/N: %s\n", cmd.m_szNewPN);
    ui.Print(log, "New P/N: %s\n", cmd.m_szKeyPartNumber);
  }
  if (cmd.m_bKeyBootMsg == 1 && cmd.m_bQupa == 1) {
    ui.Print(log, "Old ROM Boot Up Message = %s\n", cmd.m_szOldBootMsg);
    ui.Print(log, "New ROM Boot Up Message = %s\n", cmd.m_szKeyBootMsg);
  }
}

// What sets one field edit apart in the step loop both edits run.
struct FieldEditSteps {
  std::function<FlashStatus(uint32_t* value)> step;
  // Shows the change before the part is erased.
  std::function<void(uint32_t value)> erasing;
  // Decides whether the key file's texts fit; empty for an edit without
  // that state.
  std::function<void()> deciding = nullptr;
  const char* notErased;
  // Closes access and reports a refused edit; the status of the command.
  std::function<FlashStatus()> unsupported;
  // Reports a finished edit, after the reason of a failed write.
  std::function<void(uint32_t value)> finished;
};

// Runs the command object's edit steps from value and tells the user what
// each state means; access is closed when it returns.
FlashStatus RunFieldEdit(CFlashUI& ui, std::FILE* log, CFlashCmd& cmd, uint32_t value, const FieldEditSteps& edit) {
  CFlash& engine = cmd.Engine();
  for (;;) {
    const FlashStatus state = edit.step(&value);
    if (state == FLASH_DECIDE && edit.deciding) {
      edit.deciding();
      continue;
    }
    switch (state) {
      case FLASH_ERASE: edit.erasing(value); break;
      case FLASH_WRITE: break;
      case FLASH_NOT_ERASED:
        engine.CloseAccess();
        ui.Print(log, "%s", edit.notErased);
        return state;
      case FLASH_INVALID_IMAGE:
        engine.CloseAccess();
        PrintNotValid(ui, log, cmd);
        return state;
      case FLASH_UNSUPPORTED: return edit.unsupported();
      case FLASH_FAILED:
      case FLASH_OK:
        if (state == FLASH_FAILED) PrintWriteFailure(ui, log, engine);
        edit.finished(value);
        engine.CloseAccess();
        return state;
      default:
        engine.CloseAccess();
        ui.ReportError(state);
        return state;
    }
  }
}

}  // namespace

FlashStatus CFlashUI::ModifySSID(int argc, char** argv) {
  CFlashCmd& cmd = *m_pCmd;
  CFlash& engine = cmd.Engine();
  const auto adapter = argc >= 1 ? AdapterArgument(argv[0]) : std::nullopt;
  if (!adapter) return FLASH_USAGE;
  const int16_t write = argc >= 2 ? 1 : 0;
  uint32_t wanted = 0;
  if (write == 1) {
    const auto parsed = ParseHexValue(argv[1]);
    if (!parsed) return FLASH_USAGE;
    wanted = *parsed;
  }
  cmd.m_nState = FLASH_FAILED;
  return RunFieldEdit(
      *this, m_pLogFile, cmd, wanted,
      {.step = [&](uint32_t* value) { return cmd.ModifySSIDStep(*adapter, value, write); },
       .erasing =
           [&](uint32_t value) {
             Print(m_pLogFile, "Flash type: %s\n", cmd.m_szFlashName[*adapter]);
             Print(m_pLogFile, "old ROM ssid = %08X\n", value);
             Print(m_pLogFile, "new ROM ssid = %08X\n", wanted);
           },
       .notErased = "ROM not erased\n",
       .unsupported =
           [&] {
             engine.CloseAccess();
             PrintNo16BitSsid(*this, m_pLogFile);
             return FLASH_FAILED;
           },
       .finished =
           [&](uint32_t value) {
             if (write == 1) {
               PrintProgrammed(*this, m_pLogFile, cmd);
             } else {
               Print(m_pLogFile, "Flash type: %s\n", cmd.m_szFlashName[*adapter]);
               Print(m_pLogFile, "ROM ssid = %08X\n", value);
             }
           }});
}

FlashStatus CFlashUI::ModifyBIOS(int argc, char** argv) {
  CFlashCmd& cmd = *m_pCmd;
  CFlash& engine = cmd.Engine();
  const auto adapter = argc >= 2 ? AdapterArgument(argv[0]) : std::nullopt;
  if (!adapter) return FLASH_USAGE;
  cmd.m_nState = FLASH_FAILED;
  std::FILE* keyFile = std::fopen(argv[1], "rb");
  if (keyFile == nullptr) {
    Print(m_pLogFile, "File %s not found.\n", argv[1]);
    return FLASH_FILE_ERROR;
  }
  const int refused = ReadKeyFile(keyFile);
  std::fclose(keyFile);
  const bool anyKey = cmd.m_bKeySSID == 1 || cmd.m_bKeySVID == 1 || cmd.m_bKeyPartNumber == 1 || cmd.m_bKeyBootMsg == 1;
  if (refused != 0 || !anyKey) return FLASH_FAILED;

  const uint32_t ssid = cmd.m_bKeySSID == 1 ? uint32_t{cmd.m_wKeySSID} << kSsidShift : 0;
  const uint32_t svid = cmd.m_bKeySVID == 1 ? cmd.m_wKeySVID : 0;
  const uint32_t wanted = ssid | svid;
  return RunFieldEdit(
      *this, m_pLogFile, cmd, wanted,
      {.step = [&](uint32_t* value) { return cmd.ModifyBIOSStep(*adapter, value); },
       .erasing = [&](uint32_t value) { PrintKeyChanges(*this, m_pLogFile, cmd, *adapter, value, wanted); },
       .deciding = [&] { DecideLengths(*this, m_pLogFile, cmd); },
       .notErased = "ROM not erased--\n",
       .unsupported =
           [&] {
             Print(m_pLogFile, "%X/%Xh bytes programmed\n", cmd.m_nDone, cmd.m_nImageSize);
             engine.CloseAccess();
             cmd.m_nState = FLASH_FAILED;
             return FLASH_FAILED;
           },
       .finished = [&](uint32_t) { PrintProgrammed(*this, m_pLogFile, cmd); }});
}

}  // namespace flash
