#pragma once
// The device library's copy of the video BIOS's power-state table (data
// table 15) and its editor. The table is a 37-byte header (with an optional
// extension), a state array, a clock-info array and a non-clock array; all
// offsets count from the table's first byte. Byte 0 of a state entry names
// its non-clock entry, bytes 1 to entry size - 1 its clock-info entries.
//
// Import classifies the states: the last 3D-performance state (class bit
// 0x100) is the 3D state, the last other performance-class state (class 5)
// the 2D state, the last other boot state (bit 0x8) the boot state; the 3D
// and 2D offsets take the state's first clock-info entry. Before a 3D state
// is found both offsets are the header's boot clock-info offset.
//
// The copy is the length the caller gives. Every read and write stays
// inside it: a clock-info entry that does not lie wholly inside reads 0 and
// is not written (the setter answers 0). Import refuses a state entry size
// of 0 and a state whose entries do not lie inside the copy.
//
// Clocks are in 10 kHz, voltages in millivolts. Owned by the power-state
// control that builds it; the integrated-chip variant is CKinetraTableTN20.

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "devlib/controls/powerstate/KinetraBytes.h"

namespace devlib {

struct KinetraStateEntry {
  uint8_t bootstate = 0;         // 1 when the state has the boot bit
  uint16_t classification = 0;   // the state's classification word
  uint16_t stateindex = 0;       // the state's index in the state array
  uint16_t clockarrayindex = 0;  // position of the clock-info index in the state entry
  uint32_t clockarrayoffset = 0; // table offset of the clock-info entry
};

// Header offsets and the bits the library reads.
namespace kinetra {
constexpr uint32_t kHeaderSize = 37;
constexpr uint32_t kFormatRevision = 2;
constexpr uint32_t kContentRevision = 3;
constexpr uint32_t kDataRevision = 4;
constexpr uint32_t kNumStates = 5;
constexpr uint32_t kStateEntrySize = 6;
constexpr uint32_t kClockInfoSize = 7;
constexpr uint32_t kNonClockSize = 8;
constexpr uint32_t kStateArray = 9;
constexpr uint32_t kClockInfoArray = 11;
constexpr uint32_t kNonClockArray = 13;
constexpr uint32_t kPlatformCaps = 21;
constexpr uint32_t kThermalType = 25;
constexpr uint32_t kThermalLine = 26;
constexpr uint32_t kThermalAddress = 27;
constexpr uint32_t kThermalFlags = 32;
constexpr uint32_t kBootClockInfo = 33;
constexpr uint32_t kBootNonClock = 35;

constexpr uint16_t kClassMask = 0x7;
constexpr uint16_t kClassPerformance = 5;
constexpr uint16_t kClassBoot = 0x8;
constexpr uint16_t kClass3DPerformance = 0x100;
constexpr uint16_t kClassVXC = 0x400;
constexpr uint32_t kCapsInternalDisplayOnly = 0x1;
}  // namespace kinetra

// The bytes a control copies of a table with `available` bytes of image
// from its start: the header and the arrays the counts give (clock-info
// entries x clockInfoEntries, non-clock entries x 12), more where the states
// or the boot offsets name entries beyond that, never more than available.
uint32_t KinetraCopyLength(const uint8_t* table, uint32_t available, uint32_t clockInfoEntries);

class CKinetraTable {
 public:
  // Where the fields of a clock-info entry lie.
  struct ClockLayout {
    uint32_t engineLow;   // the 2D, clock-info and per-entry engine clock
    uint32_t engineHigh;  // the 3D and boot engine clock
    uint32_t memory;
    uint32_t vddc;
    uint32_t flags;
  };

  // Imports length bytes of the table; throws std::string "Error while
  // importing kinetra table!" when the import refuses it.
  CKinetraTable(const uint8_t* table, uint32_t length);
  virtual ~CKinetraTable() = default;
  CKinetraTable(const CKinetraTable&) = delete;
  CKinetraTable& operator=(const CKinetraTable&) = delete;

  // The 3D and 2D state's first clock-info entry; all twelve need a 3D
  // state (without one, getters 0 and setters 0 with nothing written).
  virtual int Set3DEngineClock(uint32_t clock);
  virtual int Set3DMemoryClock(uint32_t clock);
  virtual int Set3DVDDC(uint16_t vddc);
  virtual int Set2DEngineClock(uint32_t clock);
  virtual int Set2DMemoryClock(uint32_t clock);
  virtual int Set2DVDDC(uint16_t vddc);
  virtual uint32_t Get3DEngineClock();
  virtual uint32_t Get3DMemoryClock();
  virtual uint32_t Get3DVDDC();
  virtual uint32_t Get2DEngineClock();
  virtual uint32_t Get2DMemoryClock();
  virtual uint32_t Get2DVDDC();
  // The header's boot clock-info entry, when a 3D or a 2D state is known.
  virtual uint32_t GetBootEngineClock();
  virtual uint32_t GetBootMemoryClock();
  virtual uint32_t GetBootVDDC();
  // Clock-info entry n; 0 when n is not below the state count.
  virtual uint32_t GetClockInfoEngineClock(uint16_t n);
  virtual uint32_t GetClockInfoMemoryClock(uint16_t n);
  virtual uint32_t GetClockInfoVDDC(uint16_t n);
  // Every entry of every state, boot states' entries only with includeBoot.
  virtual int SetEngineClockAll(uint32_t clock, int includeBoot);
  virtual int SetMemoryClockAll(uint32_t clock, int includeBoot);
  virtual int SetVDDCAll(uint16_t vddc, int includeBoot);
  // The entries of (state, position in the state entry): getters the last
  // match (0 for none), setters every match (1 when one matched).
  virtual uint32_t GetEngineClock(uint32_t state, uint16_t clockIndex);
  virtual uint32_t GetMemoryClock(uint32_t state, uint16_t clockIndex);
  virtual uint32_t GetVDDC(uint32_t state, uint16_t clockIndex);
  virtual int SetEngineClock(uint32_t state, uint16_t clockIndex, uint32_t clock);
  virtual int SetMemoryClock(uint32_t state, uint16_t clockIndex, uint32_t clock);
  virtual int SetVDDC(uint32_t state, uint16_t clockIndex, uint16_t vddc);
  virtual uint16_t GetMaxVDDC(int includeBoot);
  // The text of a state: mode >= 0 a state index, < 0 the 3D (low 16 bits
  // set) or 2D state; verbose 0 brief, 1 summary, else verbose. Answers 0,
  // 1 (no 3D state for a negative mode, no table) or 3 (no such state);
  // out is written only on 0.
  virtual int DescribeState(std::string& out, int32_t mode, int32_t verbose);
  // BOOT, PERF, PERFINT, PERFDUAL, BAT, BAL, VXC, 3D (any case): the first
  // state that matches; 1 when none does.
  virtual int FindState(const char* name, int32_t* index);
  // Appends the VDDC values the list does not hold yet; answers its size.
  virtual size_t GetVDDCList(std::vector<uint32_t>& list);
  virtual const uint8_t* GetTableData() const { return table_.empty() ? nullptr : table_.data(); }
  virtual uint32_t GetTableSize() const { return static_cast<uint32_t>(table_.size()); }
  virtual bool IsImported() const { return imported_; }
  virtual bool Has3DState() const { return has3D_; }
  virtual bool Has2DState() const { return clockState2D_ != clockStateBoot_; }
  // The BIOS index of the 2D state (DescribeState's 2D mode).
  uint16_t Get2DClockState() const { return clockState2D_; }
  virtual uint16_t GetNum3DStates() const { return num3DStates_; }

  // 1 and the copy with *size set; 0 when *size is below the copy's size.
  int ExportKinetraTable(uint8_t* buffer, uint32_t* size);

 protected:
  CKinetraTable(const uint8_t* table, uint32_t length, const ClockLayout& layout, const char* name);

  // The clock lines of one position of a state's summary and verbose texts.
  virtual void DescribeClocks(std::ostream& summary, std::ostream& verbose, uint32_t position, uint32_t index,
                              uint32_t entry) const;

  KinetraBytes Bytes() const { return KinetraBytes(GetTableData(), GetTableSize()); }
  // The clock-info entry at a table offset holds the field at `field`.
  bool EntryHolds(uint32_t entry, uint32_t field, uint32_t width) const;
  uint32_t ReadClock(uint32_t entry, uint32_t field) const;
  uint32_t ReadWord(uint32_t entry, uint32_t field) const;
  uint32_t ReadDword(uint32_t entry, uint32_t field) const;
  const ClockLayout& layout() const { return layout_; }

 private:
  int ImportKinetraTable(const uint8_t* table, uint32_t length);
  bool StatesInside(const uint8_t* table, uint32_t length) const;
  int WriteClock(uint32_t entry, uint32_t field, uint32_t clock);
  int WriteWord(uint32_t entry, uint32_t field, uint32_t value);
  uint32_t ClockInfoOffset(uint32_t n) const;
  // Runs fn on each entry of (state, clockIndex) after its trace.
  template <typename Fn>
  bool ForEntries(uint32_t state, uint16_t clockIndex, const char* operation, Fn&& fn);
  template <typename Fn>
  void ForAll(int includeBoot, const char* operation, Fn&& fn);
  std::string Trace(const char* operation) const;

  ClockLayout layout_;
  const char* name_;
  std::vector<uint8_t> table_;
  uint32_t clockOffset3D_ = 0;
  uint32_t clockOffset2D_ = 0;
  uint32_t clockOffsetBoot_ = 0;
  bool has3D_ = false;
  bool imported_ = false;
  uint16_t num3DStates_ = 0;
  uint16_t clockStateIndices_ = 0;
  uint16_t clockState2D_ = 0;
  uint16_t clockState3D_ = 0;
  uint16_t clockStateBoot_ = 0;
  std::vector<KinetraStateEntry> entries_;
};

}  // namespace devlib
