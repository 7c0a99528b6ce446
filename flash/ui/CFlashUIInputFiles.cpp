// The front end's readers of the small input files: the key file of -mb and
// the Intel-HEX firmware of an SiI1930 update.

#include <cstring>

#include "flash/ui/CFlashUI.h"
#include "flash/ui/IntelHexReader.h"
#include "flash/ui/KeyFileReader.h"

namespace flash {
namespace {

constexpr size_t kFileBufferSize = 1024 * 1024;

}  // namespace

int CFlashUI::ReadKeyFile(std::FILE* file) {
  return KeyFileReader(*this, m_pLogFile, m_Tokenizer, *m_pCmd).Read(file);
}

uint16_t CFlashUI::LoadHexFile(std::FILE* file) {
  if (m_nInFileSize != 0) {
    // A package: the stream stands at the command's stored image.
    m_nFileSize = m_nInFileSize;
  } else {
    std::fseek(file, 0, SEEK_END);
    const long size = std::ftell(file);
    m_nFileSize = size > 0 ? static_cast<uint32_t>(size) : 0;
    std::fseek(file, 0, SEEK_SET);
  }
  if (m_nFileSize == 0) {
    std::fclose(file);
    return 0;
  }
  std::memset(FileBuffer(), 0, kFileBufferSize);
  return IntelHexReader(*this, m_pLogFile, m_Tokenizer, FileBuffer()).Read(file, m_nFileSize);
}

}  // namespace flash
