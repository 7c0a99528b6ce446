#pragma once
// The engine's identification, in two stages. Selecting a device: the
// detection programs of the ASIC records choose the chip (ChipDetector runs
// each), then the chip's register programs, type table and preserve list are
// taken from the records after the selecting program. Opening ROM access: the
// straps are matched in the chip's type table (ROM type, size, timing), the
// ROM type's sub-table is loaded, and the part answers its own ID. Results
// land in the engine's fields, where the front end reads them; a short-lived
// helper the engine makes for each step.

#include <cstddef>
#include <cstdint>
#include <optional>

namespace flash {

class CFlash;

class Identification {
 public:
  explicit Identification(CFlash& flash) : flash_(flash) {}

  // Runs the detection programs of the families not excluded; the position
  // where the selecting program stopped, or nothing when none selected it.
  std::optional<size_t> FindChip(uint8_t instance);
  // Takes the chip's programs, type table and preserve list; false when the
  // table lacks the type table or the preserve list the ASIC record names.
  bool TakeChipTables(size_t stop);

  // Forgets the ROM identified at the last opening.
  void Reset();
  // Reads the straps and matches them in the type table; the sub-table id of
  // the matching entry (0: none).
  uint32_t MatchStraps();
  // Page size and erase need of a serial ROM behind the SEPROM engine.
  void SetSerialGeometry();
  // Loads the I2C or software-SPI table the id names, by the ROM type.
  void LoadSubTable(uint32_t subTableId);
  // The part itself, by the probe of its ROM type (JEDEC or SPI read-ID).
  void IdentifyPart();

 private:
  bool FamilyExcluded(uint32_t family) const;
  void IdentifySpiPart();
  void IdentifyParallelPart();

  CFlash& flash_;
};

}  // namespace flash
