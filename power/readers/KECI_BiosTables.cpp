// The data-table lookup and copy of the call-out interface, built on the
// host's ROM-image read: the ROM header's offset is the uint16 at image
// offset 0x48, the data-table list's offset the uint16 at header byte 0x20,
// and entry n of the list the uint16 at list + 4 + 2n (0: no such table).
// A table is handed out only when it holds at least its 4-byte common header
// (size, format and content revision), which every reader reads first.

#include <cinttypes>
#include <cstdio>

#include "power/core/KECI.h"
#include "power/core/KT_Debug.h"

namespace {

constexpr uint32_t kRomHeaderPointer = 0x48;
constexpr uint32_t kRomHeaderBytes = 36;
constexpr uint32_t kDataTableListPointer = 0x20;
constexpr uint32_t kCommonHeaderBytes = 4;

uint16_t Word(const uint8_t* bytes) { return static_cast<uint16_t>(bytes[0] | bytes[1] << 8); }

KT_Result ReadWord(KECI_Handle handle, uint32_t offset, uint16_t* word) {
  uint8_t bytes[2] = {};
  const KT_Result result = KECI_ReadRomImage(handle, bytes, offset, sizeof bytes, nullptr);
  if (result == KT_Result_OK) *word = Word(bytes);
  return result;
}

void Trace(KECI_Handle handle, const char* call, const char* indexName, uint32_t index, const char* outputName,
           const void* output) {
  char text[160];
  std::snprintf(text, sizeof text, "%s - %s = %" PRIu32 ", %s = %p", call, indexName, index, outputName, output);
  KECI_LogLine(handle, text);
}

}  // namespace

extern "C" {

KT_Result KECI_LookupDataTableOffset(KECI_Handle handle, uint32_t tableIndex, uint32_t* tableOffset) {
  Trace(handle, "KECI_LookupDataTableOffset", "tableIndex", tableIndex, "tableOffset", tableOffset);
  KECI_DebugPrint("KECI_LookupDataTableOffset - tableIndex = %d\n", static_cast<int>(tableIndex));
  uint16_t romHeader = 0;
  KT_Result result = ReadWord(handle, kRomHeaderPointer, &romHeader);
  if (result != KT_Result_OK) return result;
  uint8_t header[kRomHeaderBytes] = {};
  result = KECI_ReadRomImage(handle, header, romHeader, sizeof header, nullptr);
  if (result != KT_Result_OK) return result;
  const uint16_t list = Word(header + kDataTableListPointer);
  uint16_t listSize = 0;
  result = ReadWord(handle, list, &listSize);
  if (result != KT_Result_OK) return result;
  if (listSize < uint64_t{tableIndex} * 2 + 6) return KT_Result_BiosTableNotFound;
  uint16_t offset = 0;
  result = ReadWord(handle, list + kCommonHeaderBytes + tableIndex * 2, &offset);
  if (result != KT_Result_OK) return result;
  if (tableOffset != nullptr) *tableOffset = offset;
  return offset == 0 ? KT_Result_BiosTableNotFound : KT_Result_OK;
}

KT_Result KECI_RetrieveBiosDataTable(KECI_Handle handle, uint32_t dataTableIndex, void** table) {
  Trace(handle, "KECI_RetrieveBiosDataTable", "dataTableIndex", dataTableIndex, "table", table);
  uint32_t offset = 0;
  KT_Result result = KECI_LookupDataTableOffset(handle, dataTableIndex, &offset);
  if (result != KT_Result_OK) return result;
  uint16_t size = 0;
  result = ReadWord(handle, offset, &size);
  if (result != KT_Result_OK) {
    KT_AssertionWarning("FALSE", "Could not read bios data table header.", __FILE__, __LINE__, __func__);
    return result;
  }
  if (size == 0) {
    KT_AssertionWarning("FALSE", "Zero-size bios data table encountered.", __FILE__, __LINE__, __func__);
    return KT_Result_BiosTableNotFound;
  }
  if (size < kCommonHeaderBytes) {
    KT_AssertionWarning("FALSE", "Bios data table shorter than its header encountered.", __FILE__, __LINE__,
                        __func__);
    return KT_Result_BiosTableNotFound;
  }
  void* block = KECI_AllocateMemory(handle, size, 1);
  if (block == nullptr) return KT_Result_OutOfMemory;
  result = KECI_ReadRomImage(handle, block, offset, size, nullptr);
  if (result != KT_Result_OK) {
    KT_AssertionWarning("FALSE", "Failed to read bios data table.", __FILE__, __LINE__, __func__);
    KECI_ReleaseMemory(handle, block);
    return result;
  }
  if (table != nullptr) {
    *table = block;
  } else {
    KECI_ReleaseMemory(handle, block);
  }
  return KT_Result_OK;
}

}  // extern "C"
