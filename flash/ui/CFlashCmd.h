#pragma once
// The command object: owns the flash engine and carries the per-command
// switches and -pa filters that the command line sets. The front end gets it
// from the program entry and calls its operations from the command handlers.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>

#include "flash/ui/FlashEngineOptions.h"

namespace flash {

class CFlashCmd {
 public:
  // table: the open description-table text, or null for the built-in table.
  CFlashCmd(std::FILE* table, int16_t debugLevel);
  virtual ~CFlashCmd();
  CFlashCmd(const CFlashCmd&) = delete;
  CFlashCmd& operator=(const CFlashCmd&) = delete;

  FlashEngineOptions& Engine() { return *m_pFlash; }

  int16_t m_bDebug = 0;
  int16_t m_bForce = 0;
  int16_t m_bForceSST = 0;
  int16_t m_bForceST = 0;
  int16_t m_bForceAtmel = 0;
  int16_t m_bNewBIOS = 0;
  int16_t m_bSuppress = 0;
  int16_t m_bExclMemTrainTable = 0;
  int16_t m_bCheckSame = 1;
  int16_t m_bCheckMemSetting = 1;
  int16_t m_bCheckSSID = 1;
  int16_t m_bCheckPartNumber = 1;
  uint16_t m_wPADeviceID = 0xFFFF;
  uint16_t m_wPASSID = 0xFFFF;
  uint16_t m_wPASVID = 0xFFFF;
  char m_szPAPartNumber[64] = {};
  uint16_t m_nRetries = 0;

  // The entries of the -mb key file: a flag set when the entry was read and
  // accepted, and its value.
  static constexpr size_t kKeyTextSize = 128;  // at most 127 characters
  int16_t m_bKeySSID = 0;
  int16_t m_bKeySVID = 0;
  int16_t m_bKeyPartNumber = 0;
  int16_t m_bKeyBootMsg = 0;
  uint16_t m_wKeySSID = 0;
  uint16_t m_wKeySVID = 0;
  char m_szKeyPartNumber[kKeyTextSize] = {};
  char m_szKeyBootMsg[kKeyTextSize] = {};

 private:
  std::unique_ptr<FlashEngineOptions> m_pFlash;
};

}  // namespace flash
