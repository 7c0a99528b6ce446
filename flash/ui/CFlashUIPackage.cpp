// The front end's side of the self-extracting package: finding out at start
// whether this program is a packaged copy, and the -pak command that makes
// one.

#include <filesystem>
#include <memory>

#include "flash/ui/CFlashUI.h"
#include "flash/ui/Package.h"
#include "flash/ui/PackageBuilder.h"
#include "flash/ui/ProgramPath.h"

namespace flash {
namespace {

// The smallest program file BuildPackage accepts; a shorter read is reported as a failed read.
constexpr size_t kMinProgramFile = 40;

// Writes the package file with its execute bits; false when any of it
// failed, and then no file is left.
bool WritePackageFile(const std::string& name, const std::vector<uint8_t>& bytes) {
  std::FILE* file = std::fopen(name.c_str(), "wb");
  if (file == nullptr) return false;
  // A short write and a failed close both count as failure; the close is made either way so the
  // handle is released.
  const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  const bool closed = std::fclose(file) == 0;
  std::error_code error;
  namespace fs = std::filesystem;
  if (written && closed) {
    // The execute bits are added to the file's existing mode; an error here also sends the file to
    // removal below.
    fs::permissions(name,
                    fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec,
                    fs::perm_options::add, error);
    if (!error) return true;
  }
  // A failed removal is ignored: the result is false either way.
  fs::remove(name, error);
  return false;
}

}  // namespace

// All package state is reset first, so nothing from an earlier call survives a failed check.
// Markers equal to PackageMarkers() clear m_bPackage; any other nonzero pair leaves m_bPackage at
// 1 with m_bPackageValid at 0; only two zero markers lead on to reading and checking the program
// file.
void CFlashUI::DetectPackage(const PackageHeader& header) {
  m_bPackage = 1;
  m_bPackageValid = 0;
  m_pPackage.reset();
  m_nPackageBytes = 0;
  m_pInFile = nullptr;
  m_nInFileSize = 0;
  m_PackageHeader = header;
  const PackageMarkerPair markers = PackageMarkers();
  if (header.marker1 == markers.first && header.marker2 == markers.second) {
    m_bPackage = 0;
    return;
  }
  if (header.marker1 != 0 || header.marker2 != 0) return;

  auto file = std::make_unique<std::vector<uint8_t>>();
  if (ReadProgramFile(ProgramPath(), *file) != ProgramFileRead::Ok) return;
  // The file bytes and their count stay stored even when the check below fails.
  m_nPackageBytes = static_cast<uint32_t>(file->size());
  m_pPackage = std::move(file);
  if (!PackageDataValid(*m_pPackage, header)) return;
  // The hook gets the data region the header names, and only after PackageDataValid accepted that
  // header against the file.
  PackageLoadHook(m_pPackage->data() + header.dataOffset, header.dataSize);
  m_bPackageValid = 1;
}

FlashStatus CFlashUI::BuildPackage(int argc, char** argv) {
  if (argc != 1) return FLASH_USAGE;
  // A packaged copy cannot build another package.
  if (m_bPackage == 1) {
    Print(m_pLogFile, "Package already exist.\n");
    return FLASH_FAILED;
  }

  const char* path = ProgramPath();
  std::vector<uint8_t> program;
  switch (ReadProgramFile(path, program)) {
    case ProgramFileRead::NotFound:
      Print(m_pLogFile, "File %s not found.\n", path);
      return FLASH_FILE_ERROR;
    case ProgramFileRead::TooLarge:
      Print(m_pLogFile, "File %s too large.\n", path);
      return FLASH_FILE_ERROR;
    case ProgramFileRead::Ok:
      break;
  }
  if (program.size() < kMinProgramFile) {
    Print(m_pLogFile, "File %s read failed.\n", path);
    return FLASH_FILE_ERROR;
  }
  const PackageMarkerPair markers = PackageMarkers();
  // The header is looked up in the program's own bytes; without it the copy is refused as failing
  // its integrity check.
  const std::optional<size_t> headerAt = FindPackageHeader(program, markers.first, markers.second);
  if (!headerAt) {
    Print(m_pLogFile, "File %s integrity check failed.\n", path);
    return FLASH_FAILED;
  }

  std::FILE* description = std::fopen(argv[0], "r");
  if (description == nullptr) {
    Print(m_pLogFile, "Config file %s not found.\n", argv[0]);
    return FLASH_FILE_ERROR;
  }
  PackageBuilder builder(*this, m_pLogFile, m_Tokenizer);
  const bool read = builder.ReadDescription(description);
  std::fclose(description);
  // The bytes written below are program as it stands after Assemble, with the header position
  // found above.
  if (!read || !builder.Assemble(program, *headerAt)) return FLASH_FAILED;

  // A path IsMachineFile accepts is refused before anything is written.
  if (IsMachineFile(builder.OutputName())) {
    Print(m_pLogFile, "File %s belongs to the machine; not overwritten.\n", builder.OutputName().c_str());
    return FLASH_FILE_ERROR;
  }
  if (!WritePackageFile(builder.OutputName(), program)) {
    Print(m_pLogFile, "File %s write failed.\n", builder.OutputName().c_str());
    return FLASH_FILE_ERROR;
  }
  Print(m_pLogFile, "Package %s generated.\n", builder.OutputName().c_str());
  return FLASH_OK;
}

}  // namespace flash
