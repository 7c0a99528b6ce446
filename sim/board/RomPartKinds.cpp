/*
 * Lists the ROM part kinds a machine file can name. Each row holds the kind's name, the fault bits
 * it accepts, a second fault set, and its factory. MakeRomPart looks up the record's kind, refuses
 * any fault outside the accepted set, and only then calls the factory. The four SPI kinds share
 * one template factory that takes the part class and its Path as template arguments.
 */
#include "sim/board/RomPartKinds.h"

#include "sim/board/PadSpiRom.h"
#include "sim/board/PlainRom.h"
#include "sim/board/RomBoardKinds.h"
#include "sim/board/SepromSpiRom.h"

namespace sim {
namespace {

// An expansion ROM decodes at most 16 MB.
constexpr uint64_t kPlainRomLimit = 0x1000000;

// A plain part reads at most kPlainRomLimit bytes of the image, and needs no config or clock.
std::unique_ptr<RomPart> MakePlainRom(const RomPartConfig&, const RomImage& image, Clock&) {
  return std::make_unique<PlainRom>(image.Read(kPlainRomLimit, "largest expansion ROM"));
}

// Passes the path as a template argument, so each SPI row gets its own plain function pointer.
template <typename Part, typename Part::Path path>
std::unique_ptr<RomPart> MakeSpiRom(const RomPartConfig& config, const RomImage& image, Clock& clock) {
  return std::make_unique<Part>(path, config, image, clock);
}

// Faults every SPI flash kind accepts.
constexpr FaultBits kSpiFlashFaults = Bit(Fault::kAbsent) | Bit(Fault::kStuckBusy) | Bit(Fault::kEraseHangs) |
                                     Bit(Fault::kWriteProtected) | Bit(Fault::kUnprogrammable) |
                                     Bit(Fault::kUnerasable) | Bit(Fault::kUnstable) | Bit(Fault::kCutAfterBytes) |
                                     Bit(Fault::kStatusUnsettable);
// The SEPROM kinds also accept an engine-busy fault.
constexpr FaultBits kSepromFaults = kSpiFlashFaults | Bit(Fault::kEngineBusy);
// The pad kinds accept the flash faults plus the two TX10 engine faults. PadSpiRom reads both into
// its engine, while gpio_spi accepts only the flash set.
constexpr FaultBits kPadFaults = kSpiFlashFaults | Bit(Fault::kEngineNeverDone) | Bit(Fault::kEngineStatusStuck);
constexpr FaultBits kParallelFaults =
    Bit(Fault::kStuckBusy) | Bit(Fault::kEraseHangs) | Bit(Fault::kUnprogrammable) | Bit(Fault::kCutAfterBytes);
constexpr FaultBits kI2CFaults = Bit(Fault::kAbsent) | Bit(Fault::kClockStretch) | Bit(Fault::kCutAfterBytes);
constexpr FaultBits kSiI1930Faults = kI2CFaults | Bit(Fault::kEraseHangs);

// Lookup stops at the first row whose name matches.
constexpr RomPartKind kKinds[] = {
    {.name = "plain", .faults = 0, .faults_beside_kind = 0, .make = MakePlainRom},
    {.name = "parallel", .faults = kParallelFaults, .faults_beside_kind = kParallelFaults, .make = MakeParallelRom},
    {.name = "kento_i2c", .faults = kI2CFaults, .faults_beside_kind = kI2CFaults, .make = MakeKentoI2CRom},
    {.name = "i2c_eeprom", .faults = kI2CFaults, .faults_beside_kind = kI2CFaults, .make = MakeGpioI2CEepromRom},
    {.name = "sii1930", .faults = kSiI1930Faults, .faults_beside_kind = kSiI1930Faults, .make = MakeSiI1930Rom},
    {.name = "seprom_spi",
     .faults = kSepromFaults,
     .faults_beside_kind = 0,
     .make = MakeSpiRom<SepromSpiRom, SepromSpiRom::Path::kDirect>},
    {.name = "pontil_spi",
     .faults = kSepromFaults,
     .faults_beside_kind = 0,
     .make = MakeSpiRom<SepromSpiRom, SepromSpiRom::Path::kBridge>},
    {.name = "gpio_spi",
     .faults = kSpiFlashFaults,
     .faults_beside_kind = 0,
     .make = MakeSpiRom<PadSpiRom, PadSpiRom::Path::kPadsOnly>},
    {.name = "tx10_spi",
     .faults = kPadFaults,
     .faults_beside_kind = 0,
     .make = MakeSpiRom<PadSpiRom, PadSpiRom::Path::kTx10Engine>},
};

}  // namespace

std::span<const RomPartKind> RomPartKinds() { return kKinds; }

// Returns nullptr for a name that is not in the table.
const RomPartKind* FindRomPartKind(std::string_view name) {
  for (const RomPartKind& kind : kKinds) {
    if (name == kind.name) return &kind;
  }
  return nullptr;
}

std::unique_ptr<RomPart> MakeRomPart(const RomPartConfig& config, const RomImage& image, Clock& clock) {
  const RomPartKind* kind = FindRomPartKind(config.kind);
  if (kind == nullptr) throw MachineFileError("unknown ROM part kind \"" + config.kind + "\"");
  // Faults are checked before anything is built. The error names the kind, for example "parallel
  // part".
  RefuseDisallowedFaults(std::string(kind->name) + " part", kind->faults, config.faults);
  return kind->make(config, image, clock);
}

}  // namespace sim
