#pragma once
// The device library's interface to a graphics chip's memory controller:
// pad settings of the memory interface, register access restricted to the
// family's register table with its broadcast groups, the memory
// configuration, frame-buffer access, memory sizing, clock and DLL
// resynchronisation, and the help, settings and AC-timing printouts on
// standard output. The rules every family shares live here once: pointer
// conventions, the register-table operations, DecodeDriveCode, the
// completion of a channel map and MM_INDEX/MM_DATA frame-buffer access. A
// family (CTalmoMcControl, CQuessaMcControl, CLorvinMcControl) supplies its
// table and its pad, configuration and printout operations. The owning
// device creates and destroys the control; the control keeps a pointer to
// it and reaches hardware only through it.
//
// Getters skip null pointers and fail (StatusFail, nothing read) when every
// pointer is null. Setters skip null pointers, fail when all are null, and
// test every given value before the first write.
//
// Caller buffers: names are copied into buffers of kMcNameSize characters,
// channel maps into buffers of kMcChannelMapSize; longer texts are cut and
// always NUL-terminated.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

#include "devlib/core/CControl.h"

namespace devlib {

class CDevice;

constexpr size_t kMcNameSize = 32;
constexpr size_t kMcChannelMapSize = 17;

// How a register-table row is reached: a byte offset in the register
// aperture, or an index of the MC I/O debug space.
enum class McAccess : uint8_t { kMmReg, kMcIoDebugInd };

struct McRegisterEntry {
  uint32_t offset;
  uint32_t group;  // 0: none; otherwise an index into the family's group names
  const char* name;
  McAccess access = McAccess::kMmReg;
};

// A family's register table and broadcast-group names (entry 0 is
// "unknown group" and is never matched by name).
struct McRegisterTable {
  std::span<const McRegisterEntry> rows;
  std::span<const char* const> groupNames;
};

enum McConfigItem : uint32_t {
  McMemorySizeRegister = 1,
  McDetectedSize = 2,
  McMappedSize = 3,
  McFrameBufferStart = 4,
  McFrameBufferTop = 5,
  McColumnBits = 6,
  McRowBits = 7,
  McChannelField = 8,
  McBankBits = 9,
  McRank = 10,
  McChannelWidth = 11,
  McChannelMap0 = 12,
  McChannelMap1 = 13,
  McChannelMap2 = 14,
  McBankMap0 = 15,
  McBankMap1 = 16,
  McBankMap2 = 17,
  McBankMap3 = 18,
  McBankMap4 = 19,
  McMemoryVendor = 20,
  McMemoryType = 21,
};

class CMcControl : public CControl {
 public:
  explicit CMcControl(CDevice* device) : m_pDevice(device) {}
  ~CMcControl() override = default;

  virtual std::unique_ptr<CMcControl> Clone() const = 0;

  virtual int GetChannelMap(char* text) = 0;
  virtual int SetChannelMap(const char* text) = 0;
  virtual int GetReadAdjust(int* a1, int* a2, int* a3, int* a4) = 0;
  virtual int SetReadAdjust(unsigned* a1, unsigned* a2, unsigned* a3, unsigned* a4) = 0;
  virtual int GetWriteDelay(int* clk, int* add, int* cmd, int* dq, int* qs) = 0;
  virtual int SetWriteDelay(unsigned* clk, unsigned* add, unsigned* cmd, unsigned* dq, unsigned* qs) = 0;
  virtual int GetAutoCal(int* clk, int* add, int* cmd, int* dq, int* qs) = 0;
  virtual int SetAutoCal(int* clk, int* add, int* cmd, int* dq, int* qs) = 0;
  virtual int GetReceiverDuty(int* dq, int* qs) = 0;
  virtual int SetReceiverDuty(unsigned* dq, unsigned* qs) = 0;
  virtual int GetDriverDuty(int* clk, int* add, int* cmd, int* dq, int* qs) = 0;
  virtual int SetDriverDuty(unsigned* clk, unsigned* add, unsigned* cmd, unsigned* dq, unsigned* qs) = 0;
  virtual int GetDriverImpedance(int* clk, int* add, int* cmd, int* dq, int* qs) = 0;
  virtual int SetDriverImpedance(unsigned* clk, unsigned* add, unsigned* cmd, unsigned* dq, unsigned* qs) = 0;
  virtual int GetBufferStrength(int* clk, int* add, int* cmd, int* dq, int* qs) = 0;
  virtual int SetBufferStrength(unsigned* clk, unsigned* add, unsigned* cmd, unsigned* dq, unsigned* qs) = 0;
  virtual int GetTermination(int* dq, int* qs) = 0;
  virtual int SetTermination(unsigned* dq, unsigned* qs) = 0;

  // Low nibble P, high nibble N; a nibble of 0 is an open pad (-1), else
  // 240 / (2 * (bit0 + bit2) + bit1 + bit3) ohms.
  virtual int DecodeDriveCode(unsigned code, int* p, int* n);
  virtual int DecodeTermCode(unsigned code, int* p, int* n) { return DecodeDriveCode(code, p, n); }

  virtual int ReadRegister(unsigned offset, int* value);
  virtual int WriteRegister(unsigned offset, unsigned value);
  virtual int GetRegisterName(unsigned offset, char* name);
  virtual int GetRegisterOffset(const char* name, unsigned* offset);
  virtual int GetRegisterList(unsigned* offsets, unsigned* count);
  virtual int ReadRegisters(unsigned* offsets, int* values, unsigned* count);
  virtual int WriteRegisters(unsigned* offsets, int* values, unsigned* count);
  virtual int ReadRegisterGroup(unsigned offset, unsigned* offsets, int* values, unsigned* count);
  virtual int WriteRegisterGroup(unsigned offset, unsigned value, unsigned* offsets, unsigned* count);
  virtual int GetGroupName(unsigned offset, char* name);
  virtual int GetGroupOffset(const char* name, unsigned* offset);

  virtual int GetConfig(McConfigItem item, int* value) = 0;
  virtual int SetConfig(McConfigItem item, unsigned value) = 0;

  // Frame-buffer dword at a byte address below 0x80000000, through
  // MM_INDEX (address | 0x80000000) and MM_DATA.
  virtual uint32_t ReadMemory(uint32_t address);
  virtual void WriteMemory(uint32_t address, uint32_t value);
  // Installed memory in bytes; 0 when it could not be found.
  virtual uint64_t DetectMemorySize() = 0;

  virtual int SyncMCClock() = 0;
  virtual int ResetAsicDLL() = 0;
  virtual int PrintHelp();
  virtual int PrintSettings() = 0;
  virtual int PrintACTiming() = 0;
  virtual int SetVref(int external, int* dqLevel, int* dqOffset, int* qsLevel, int* qsOffset) = 0;

 protected:
  CMcControl(const CMcControl&) = default;

  virtual const McRegisterTable& Table() const = 0;
  // The family's help lines, up to and without the empty line that ends them.
  virtual std::span<const char* const> HelpLines() const = 0;
  // Reaches a table row's register.
  virtual uint32_t ReadEntry(const McRegisterEntry& entry);
  virtual void WriteEntry(const McRegisterEntry& entry, uint32_t value);
  // What follows a WriteRegisters call that wrote at least one register.
  virtual void AfterRegistersWritten() = 0;

  // The channel field (0 to 3) that a text of "1", "2", "4" or "8" sets
  // alone; -1 for any other text.
  static int ChannelCountField(const char* text);
  // The common end of SetChannelMap: codes[0..given) name the physical
  // channel of each logical channel; fails on a repeated code, fills the
  // rest with the smallest unused codes, sets the channel field and the
  // channel width and writes the remap register. AfterChannelField runs
  // once the channel field is set, AfterRemap once the remap register is.
  int CompleteChannelMap(const uint8_t* codes, unsigned given, unsigned width);
  virtual void AfterChannelField(unsigned) {}
  virtual void AfterRemap() {}
  // SetChannelMap of the families that take only the pair form: 2, 4, 8 or
  // 16 characters, the second '0' or '1', each pair a letter 'A' to 'D'
  // (either case) and a digit '0' to '2', code 2 x letter | digit; width 32.
  int SetPairChannelMap(const char* text);

  // Register access by byte offset.
  uint32_t Reg(uint32_t offset);
  void SetReg(uint32_t offset, uint32_t value);
  // Writes the value, then reads it back once.
  void WriteBack(uint32_t offset, uint32_t value);
  // Replaces the bits of mask with value << shift.
  void SetField(uint32_t offset, uint32_t mask, unsigned shift, uint32_t value);
  void Wait(uint32_t microseconds);

  CDevice* m_pDevice;

 private:
  const McRegisterEntry* Find(unsigned offset) const;
  // Rows selected by a group operation on offset, in table order.
  int SelectGroup(unsigned offset, unsigned* offsets, unsigned* count, const McRegisterEntry** rows);
};

// Copies text into a caller buffer of size bytes, always terminated.
void CopyBounded(char* out, const char* text, size_t size);
// Number of given (non-null) pointers.
template <typename... T>
unsigned CountGiven(T*... pointers) {
  return (0u + ... + (pointers != nullptr ? 1u : 0u));
}
// True when the pointer is null or its value is below the limit.
inline bool Below(const unsigned* value, unsigned limit) { return value == nullptr || *value < limit; }

}  // namespace devlib
