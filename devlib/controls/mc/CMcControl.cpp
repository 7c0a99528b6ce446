/*
 * Holds the memory-controller code shared by every family. Each register operation first looks its
 * offset or name up in the family's Table(), then reaches the hardware through
 * ReadEntry/WriteEntry, which default to 32-bit device accesses. The group operations select every
 * row of one broadcast group in table order. CompleteChannelMap turns a partial list of channel
 * codes into a full three-bit-per-channel remap word, calling the family's AfterChannelField and
 * AfterRemap hooks along the way. Frame-buffer words go through the MM_INDEX/MM_DATA pair, and
 * delays go to the device.
 */
#include "devlib/controls/mc/CMcControl.h"

#include <strings.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <vector>

#include "devlib/core/CDevice.h"
#include "devlib/core/DeviceStatus.h"

namespace devlib {
namespace {

// The index write and data access must follow each other directly, because any other access to the
// index between them would redirect the data access.
constexpr uint32_t kMmIndex = 0x0;
constexpr uint32_t kMmData = 0x4;
constexpr uint32_t kFrameBufferSpace = 0x80000000;
constexpr uint32_t kChannelRemap = 0x2008;
// The remap register holds eight 3-bit codes, in bits 0 to 23.
constexpr unsigned kMaxChannels = 8;

// Every nonzero nibble has a weight of at least 1. Nibble 0x5 gives 2 × 2 = 4, so 60 ohms; 0xF
// gives 6, so 40 ohms; 0x2 gives 1, so 240 ohms.
int DriveOhms(unsigned nibble) {
  if (nibble == 0) return -1;
  const unsigned weight = 2 * ((nibble & 1) + ((nibble >> 2) & 1)) + ((nibble >> 1) & 1) + ((nibble >> 3) & 1);
  return static_cast<int>(240 / weight);
}

}  // namespace

// A size of 0 writes nothing. Otherwise at most size - 1 characters are copied, so a 40-character
// name in a 32-byte buffer keeps 31 characters and a NUL.
void CopyBounded(char* out, const char* text, size_t size) {
  if (size == 0) return;
  const size_t length = std::min(std::strlen(text), size - 1);
  std::memcpy(out, text, length);
  out[length] = '\0';
}

// Code 0x25 gives p = 60 (nibble 5) and n = 240 (nibble 2). A code above 8 bits fails before
// anything is written.
int CMcControl::DecodeDriveCode(unsigned code, int* p, int* n) {
  if (code >= 256 || CountGiven(p, n) == 0) return StatusFail;
  if (p) *p = DriveOhms(code & 0xF);
  if (n) *n = DriveOhms(code >> 4);
  return StatusOk;
}

// This linear search returns the first matching row. Every public register operation passes
// through it, so offsets outside the table can never be read or written here.
const McRegisterEntry* CMcControl::Find(unsigned offset) const {
  for (const McRegisterEntry& entry : Table().rows) {
    if (entry.offset == offset) return &entry;
  }
  return nullptr;
}

uint32_t CMcControl::ReadEntry(const McRegisterEntry& entry) { return Reg(entry.offset); }
void CMcControl::WriteEntry(const McRegisterEntry& entry, uint32_t value) { SetReg(entry.offset, value); }

// The 32-bit value is returned as int, so a register with bit 31 set reads back negative.
int CMcControl::ReadRegister(unsigned offset, int* value) {
  const McRegisterEntry* entry = Find(offset);
  if (entry == nullptr || value == nullptr) return StatusFail;
  *value = static_cast<int>(ReadEntry(*entry));
  return StatusOk;
}

int CMcControl::WriteRegister(unsigned offset, unsigned value) {
  const McRegisterEntry* entry = Find(offset);
  if (entry == nullptr) return StatusFail;
  WriteEntry(*entry, value);
  return StatusOk;
}

int CMcControl::GetRegisterName(unsigned offset, char* name) {
  const McRegisterEntry* entry = Find(offset);
  if (entry == nullptr || name == nullptr) return StatusFail;
  CopyBounded(name, entry->name, kMcNameSize);
  return StatusOk;
}

// Matching ignores case, and the first row in table order wins.
int CMcControl::GetRegisterOffset(const char* name, unsigned* offset) {
  if (name == nullptr || offset == nullptr) return StatusFail;
  for (const McRegisterEntry& entry : Table().rows) {
    if (strcasecmp(entry.name, name) == 0) {
      *offset = entry.offset;
      return StatusOk;
    }
  }
  return StatusFail;
}

// On entry *count is the caller's capacity; on return it is the number of offsets written. Cutting
// the list short still returns StatusOk, so a count of 10 against a 123-row table returns the
// first 10.
int CMcControl::GetRegisterList(unsigned* offsets, unsigned* count) {
  if (offsets == nullptr || count == nullptr) return StatusFail;
  const auto rows = Table().rows;
  const unsigned n = std::min<unsigned>(*count, static_cast<unsigned>(rows.size()));
  for (unsigned i = 0; i < n; ++i) offsets[i] = rows[i].offset;
  *count = n;
  return StatusOk;
}

// Stops at the first offset missing from the table and reports in *count how many values were read
// before it.
int CMcControl::ReadRegisters(unsigned* offsets, int* values, unsigned* count) {
  if (offsets == nullptr || values == nullptr || count == nullptr) return StatusFail;
  for (unsigned i = 0; i < *count; ++i) {
    const McRegisterEntry* entry = Find(offsets[i]);
    if (entry == nullptr) {
      *count = i;
      return StatusFail;
    }
    values[i] = static_cast<int>(ReadEntry(*entry));
  }
  return StatusOk;
}

// Each write is read back. On an unknown offset the loop stops, *count reports the writes already
// made, and AfterRegistersWritten still runs once if at least one was made.
int CMcControl::WriteRegisters(unsigned* offsets, int* values, unsigned* count) {
  if (offsets == nullptr || values == nullptr || count == nullptr) return StatusFail;
  int status = StatusOk;
  unsigned written = 0;
  for (; written < *count; ++written) {
    const McRegisterEntry* entry = Find(offsets[written]);
    if (entry == nullptr) {
      status = StatusFail;
      break;
    }
    WriteEntry(*entry, static_cast<uint32_t>(values[written]));
    ReadEntry(*entry);
  }
  *count = written;
  if (written > 0) AfterRegistersWritten();
  return status;
}

// A group-0 row always yields just itself. Otherwise the scan collects up to *count rows of the
// same group. For example, Lorvin's 0x28A4 yields 0x28A4 and 0x2A70 with a count of 2. An unknown
// offset yields a count of 0.
int CMcControl::SelectGroup(unsigned offset, unsigned* offsets, unsigned* count, const McRegisterEntry** rows) {
  const McRegisterEntry* entry = Find(offset);
  if (entry == nullptr) {
    *count = 0;
    return StatusFail;
  }
  if (entry->group == 0) {
    rows[0] = entry;
    offsets[0] = offset;
    *count = 1;
    return StatusOk;
  }
  unsigned n = 0;
  for (const McRegisterEntry& row : Table().rows) {
    if (n == *count) break;
    if (row.group != entry->group) continue;
    rows[n] = &row;
    offsets[n++] = row.offset;
  }
  *count = n;
  return StatusOk;
}

int CMcControl::ReadRegisterGroup(unsigned offset, unsigned* offsets, int* values, unsigned* count) {
  if (count == nullptr) return StatusFail;
  // A count of 0 succeeds without checking the arrays or touching hardware.
  if (*count == 0) return StatusOk;
  if (offsets == nullptr || values == nullptr) return StatusFail;
  // Sizing rows to the whole table and clamping *count keeps SelectGroup inside the vector. On
  // failure the count is 0, so nothing is read.
  std::vector<const McRegisterEntry*> rows(Table().rows.size());
  *count = std::min<unsigned>(*count, static_cast<unsigned>(rows.size()));
  const int status = SelectGroup(offset, offsets, count, rows.data());
  for (unsigned i = 0; i < *count; ++i) values[i] = static_cast<int>(ReadEntry(*rows[i]));
  return status;
}

// Writes one value to every member and reads each one back, but does not call
// AfterRegistersWritten.
int CMcControl::WriteRegisterGroup(unsigned offset, unsigned value, unsigned* offsets, unsigned* count) {
  if (count == nullptr) return StatusFail;
  if (*count == 0) return StatusOk;
  if (offsets == nullptr) return StatusFail;
  std::vector<const McRegisterEntry*> rows(Table().rows.size());
  *count = std::min<unsigned>(*count, static_cast<unsigned>(rows.size()));
  const int status = SelectGroup(offset, offsets, count, rows.data());
  for (unsigned i = 0; i < *count; ++i) {
    WriteEntry(*rows[i], value);
    ReadEntry(*rows[i]);
  }
  return status;
}

int CMcControl::GetGroupName(unsigned offset, char* name) {
  const McRegisterEntry* entry = Find(offset);
  const auto names = Table().groupNames;
  if (entry == nullptr || name == nullptr || entry->group == 0 || entry->group >= names.size()) return StatusFail;
  CopyBounded(name, names[entry->group], kMcNameSize);
  return StatusOk;
}

// The search starts at group 1, so "unknown group" never matches. The result is the first member
// in table order, and a named group with no rows fails.
int CMcControl::GetGroupOffset(const char* name, unsigned* offset) {
  if (name == nullptr || offset == nullptr) return StatusFail;
  const auto names = Table().groupNames;
  for (uint32_t group = 1; group < names.size(); ++group) {
    if (strcasecmp(names[group], name) != 0) continue;
    for (const McRegisterEntry& row : Table().rows) {
      if (row.group == group) {
        *offset = row.offset;
        return StatusOk;
      }
    }
    return StatusFail;
  }
  return StatusFail;
}

uint32_t CMcControl::ReadMemory(uint32_t address) {
  SetReg(kMmIndex, address | kFrameBufferSpace);
  return Reg(kMmData);
}

void CMcControl::WriteMemory(uint32_t address, uint32_t value) {
  SetReg(kMmIndex, address | kFrameBufferSpace);
  SetReg(kMmData, value);
}

int CMcControl::PrintHelp() {
  for (const char* line : HelpLines()) std::printf("%s\n", line);
  return StatusOk;
}

// Exactly one character is accepted, so "16" gives -1. The field is the base-2 logarithm of the
// count.
int CMcControl::ChannelCountField(const char* text) {
  if (text == nullptr || text[0] == '\0' || text[1] != '\0') return -1;
  switch (text[0]) {
    case '1': return 0;
    case '2': return 1;
    case '4': return 2;
    case '8': return 3;
    default: return -1;
  }
}

int CMcControl::SetPairChannelMap(const char* text) {
  if (text == nullptr || *text == '\0') return StatusFail;
  const int field = ChannelCountField(text);
  // A bare count sets only the channel field. It writes no remap and runs neither hook.
  if (field >= 0) return SetConfig(McChannelField, static_cast<unsigned>(field));
  const size_t length = std::strlen(text);
  // Only whole pairs of one to eight channels are accepted.
  if (length != 2 && length != 4 && length != 8 && length != 16) return StatusFail;
  if (text[1] != '0' && text[1] != '1') return StatusFail;
  uint8_t codes[kMaxChannels] = {};
  for (size_t i = 0; i < length; i += 2) {
    const int letter = std::toupper(static_cast<unsigned char>(text[i])) - 'A';
    const int digit = text[i + 1] - '0';
    if (letter < 0 || letter > 3 || digit < 0 || digit > 2) return StatusFail;
    // For example, "b1A0" gives codes 3 and 0. Digit 2 can produce a code equal to another pair's
    // code, such as A2 and B0, and CompleteChannelMap rejects that repeat.
    codes[i / 2] = static_cast<uint8_t>((2 * letter) | digit);
  }
  return CompleteChannelMap(codes, static_cast<unsigned>(length / 2), 32);
}

int CMcControl::CompleteChannelMap(const uint8_t* codes, unsigned given, unsigned width) {
  uint8_t map[kMaxChannels] = {};
  bool used[kMaxChannels] = {};
  for (unsigned i = 0; i < given; ++i) {
    if (codes[i] >= kMaxChannels || used[codes[i]]) return StatusFail;
    used[codes[i]] = true;
    map[i] = codes[i];
  }
  // Codes {3, 0} give a map of 3, 0, 1, 2, 4, 5, 6, 7. Because at most eight codes are used, the
  // loop always finds an unused one.
  uint8_t next = 0;
  for (unsigned i = given; i < kMaxChannels; ++i) {
    while (used[next]) ++next;
    used[next] = true;
    map[i] = next;
  }
  // The field is rounded up to a power of two: given counts of 1, 2, 4 and 8 yield 0, 1, 2 and 3.
  unsigned field = 0;
  while ((1u << field) < given) ++field;
  if (SetConfig(McChannelField, field) != StatusOk) return StatusFail;
  AfterChannelField(field);
  // If the width fails, AfterChannelField has already run but the remap is left unwritten.
  if (SetConfig(McChannelWidth, width) != StatusOk) return StatusFail;
  uint32_t remap = 0;
  // Logical channel i occupies bits 3i to 3i + 2.
  for (unsigned i = 0; i < kMaxChannels; ++i) remap |= uint32_t{map[i]} << (3 * i);
  WriteBack(kChannelRemap, remap);
  AfterRemap();
  return StatusOk;
}

uint32_t CMcControl::Reg(uint32_t offset) { return m_pDevice->ReadReg32(offset); }
void CMcControl::SetReg(uint32_t offset, uint32_t value) { m_pDevice->WriteReg32(offset, value); }

// The value read back is discarded.
void CMcControl::WriteBack(uint32_t offset, uint32_t value) {
  SetReg(offset, value);
  Reg(offset);
}

// The value is masked after it is shifted, so its extra high bits are dropped. For example, mask
// 0x30, shift 4 and value 1 write 0x10.
void CMcControl::SetField(uint32_t offset, uint32_t mask, unsigned shift, uint32_t value) {
  SetReg(offset, (Reg(offset) & ~mask) | ((value << shift) & mask));
}

void CMcControl::Wait(uint32_t microseconds) { m_pDevice->Delay(microseconds); }

}  // namespace devlib
