#pragma once
// The program's front end with the parts the fuzz targets reach into: the
// command object it works on and the package state.

#include "flash/ui/CQelUI.h"

namespace velmoran_fuzz {

class FuzzUI : public flash::CQelUI {
 public:
  void Attach(flash::CFlashCmd& cmd) { m_pCmd = &cmd; }

  using CFlashUI::DetectPackage;
  using CFlashUI::m_bPackage;
  using CFlashUI::m_bPackageValid;
  using CFlashUI::m_nInFileSize;
  using CFlashUI::m_pFileBuf;
  using CFlashUI::m_pLogFile;
  using CFlashUI::m_Tokenizer;
};

}  // namespace velmoran_fuzz
