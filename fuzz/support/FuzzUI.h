#pragma once
// The program's front end with the parts the fuzz targets reach into: the
// command object it works on and the package state.

#include <cstdio>

#include "flash/ui/CQelUI.h"

namespace velmoran_fuzz {

class FuzzUI : public flash::CQelUI {
 public:
  void Attach(flash::CFlashCmd& cmd) { m_pCmd = &cmd; }
  // Closes the log a -log or -logappend option opened, as the end of a run
  // does, for a front end that serves many runs.
  void CloseLog() {
    if (m_pLogFile != nullptr) std::fclose(m_pLogFile);
    m_pLogFile = nullptr;
  }

  using CFlashUI::DetectPackage;
  using CFlashUI::m_bPackage;
  using CFlashUI::m_bPackageValid;
  using CFlashUI::m_nInFileSize;
  using CFlashUI::m_pFileBuf;
  using CFlashUI::m_pLogFile;
  using CFlashUI::m_Tokenizer;
};

}  // namespace velmoran_fuzz
