#pragma once
// The kinds of ROM part a machine file can put on an adapter, one row per
// kind: the name used in the file, the faults its model can show, and the
// factory that builds the part from its configuration record and its image.

#include <cstdint>
#include <memory>
#include <span>
#include <string_view>

#include "sim/config/MachineConfig.h"
#include "sim/images/RomImage.h"
#include "sim/board/RomPart.h"

namespace sim {

class Clock;

// Throws MachineFileError for a field the kind cannot use.
using RomPartFactory = std::unique_ptr<RomPart> (*)(const RomPartConfig& config, const RomImage& image,
                                                    Clock& clock);

struct RomPartKind {
  const char* name;
  FaultBits faults;  // the Fault bits the model shows
  // Faults that older machine files name beside "kind" instead of in
  // "faults" (with the older names "unresponsive", "erase_never_completes"
  // and "erase_fails"); read there too.
  FaultBits faults_beside_kind;
  RomPartFactory make;
};

std::span<const RomPartKind> RomPartKinds();
const RomPartKind* FindRomPartKind(std::string_view name);

// Builds the part of a rom_part record; refuses an unknown kind and a fault
// the kind cannot show.
std::unique_ptr<RomPart> MakeRomPart(const RomPartConfig& config, const RomImage& image, Clock& clock);

}  // namespace sim
