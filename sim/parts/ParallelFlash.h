#pragma once
// A parallel JEDEC flash or page-write EEPROM on an adapter's ROM bus, as the
// chip behaves: software data protection unlock cycles, ID mode, byte
// programming or page writes with a byte-load window, sector and chip erase,
// and DQ7 data polling / DQ6 toggling while it is busy. Work finishes at
// deadlines on the machine's virtual clock, compared whenever the bus touches
// the part. The adapter model owns the part and forwards its ROM window's
// byte reads and writes here; the board's line wiring sits in between.

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <vector>

#include "sim/parts/BusWiring.h"
#include "sim/bus/Clock.h"
#include "sim/parts/ParallelParts.h"

namespace sim {

// Faults on demand.
struct ParallelFlashFaults {
  bool absent = false;                 // no part: the bus floats high, writes go nowhere
  bool erase_never_completes = false;  // an erase stays busy for ever and erases nothing
  bool stuck_busy = false;             // every program or erase stays busy for ever
  std::map<uint32_t, uint8_t> stuck_bits;  // part address -> bits that stay 1 when programmed
  // The part stops answering (as if absent) once this many bytes have been
  // programmed: a cut in the middle of a write.
  std::optional<uint32_t> cut_after_bytes;
};

// One write cycle on the bus, as the bus drove it and as the part's pins saw it.
struct ParallelCycle {
  uint32_t bus_address;
  uint8_t bus_data;
  uint32_t part_address;
  uint8_t part_data;
};

// A command the part recognised (addresses are the part's own).
struct ParallelOperation {
  enum class Kind { kIdEntry, kIdExit, kReset, kByteProgram, kPageWrite, kSectorErase, kChipErase };
  Kind kind;
  uint32_t address;
  uint64_t time_ns;
};

class ParallelFlash {
 public:
  ParallelFlash(Clock& clock, const ParallelPart& part, BusWiring wiring = BusWiring::Straight());

  // Bus cycles at a bus address (the part sees it through the wiring).
  uint8_t Read(uint32_t bus_address);
  void Write(uint32_t bus_address, uint8_t bus_data);

  // Contents in the part's own address and bit order, as a device programmer
  // reads the chip. Load takes at most the part's size (the rest reads 0xFF)
  // and refuses a larger image, changing nothing.
  bool Load(std::span<const uint8_t> image);
  std::vector<uint8_t> Save();  // after any work whose time is up

  const ParallelPart& part() const { return part_; }
  const BusWiring& wiring() const { return wiring_; }
  ParallelFlashFaults& faults() { return faults_; }
  bool Busy();

  // Write cycles are recorded on request (a whole image is millions of them);
  // recognised commands always are.
  void RecordCycles(bool on) { record_cycles_ = on; }
  const std::vector<ParallelCycle>& cycles() const { return cycles_; }
  const std::vector<ParallelOperation>& operations() const { return operations_; }
  void ClearLog();

 private:
  enum class Sequence { kIdle, kUnlocked1, kUnlocked2, kEraseSetup, kEraseUnlocked1, kEraseUnlocked2 };
  enum class Mode { kArray, kId, kProgramNext, kPageLoad, kBusy };
  enum class Work { kByte, kPage, kSectorErase, kChipErase };

  void Settle();
  void Finish();
  void Command(uint32_t address, uint8_t data);
  void Unlocked(uint32_t address, uint8_t data);
  void StartWork(Work work, uint32_t address, uint8_t data, uint64_t duration, uint64_t from);
  void LoadPageByte(uint32_t address, uint8_t data);
  uint8_t StatusByte();
  uint8_t StuckBits(uint32_t address) const;
  void CountProgrammed(uint32_t bytes);
  bool IsCommandAddress(uint32_t address, uint32_t command_address) const;
  void Log(ParallelOperation::Kind kind, uint32_t address);

  Clock& clock_;
  const ParallelPart& part_;
  const ParallelCommandSet& commands_;
  BusWiring wiring_;
  ParallelFlashFaults faults_;
  std::vector<uint8_t> cells_;

  Sequence sequence_ = Sequence::kIdle;
  Mode mode_ = Mode::kArray;

  // Work in progress.
  Work work_ = Work::kByte;
  uint64_t done_at_ = 0;
  uint32_t work_address_ = 0;
  uint8_t work_data_ = 0;
  bool toggle_ = false;
  uint32_t programmed_bytes_ = 0;

  // Page being loaded (page parts).
  uint32_t page_base_ = 0;
  uint64_t last_load_ = 0;
  uint8_t last_loaded_ = 0;
  std::map<uint32_t, uint8_t> page_;  // offset in the page -> byte

  bool record_cycles_ = false;
  std::vector<ParallelCycle> cycles_;
  std::vector<ParallelOperation> operations_;
};

}  // namespace sim
