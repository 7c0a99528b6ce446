/*
 * Holds the registry of device-library chip blocks and the functions that read their machine-file
 * fields and build them. Each row of kKinds names a block, the chip families and device-ID ranges
 * that carry it, and the faults it can honour; it may also have a reader, a factory and a refuser.
 * ReadChipBlockRecords parses each reader's fields into records keyed by block name.
 * MakeChipBlocks then walks the rows in order and builds each block the chip carries from its
 * record. For a block that the chip's family knows but this device lacks, it lets the row's
 * refuser reject any values given for it.
 */
#include "sim/board/ChipBlockKinds.h"

#include <cmath>
#include <string>

#include "sim/engines/ChipPads.h"
#include "sim/engines/ClockMeasure.h"
#include "sim/engines/DcI2CEngine.h"
#include "sim/engines/DdcLines.h"
#include "sim/engines/DorvoI2CEngine.h"
#include "sim/engines/DpmBlock.h"
#include "sim/engines/GenericI2CEngine.h"
#include "sim/engines/GpuClockCounter.h"
#include "sim/engines/InternalThermal.h"
#include "sim/engines/MemoryControllers.h"
#include "sim/engines/RlcBlock.h"
#include "sim/engines/SidePortMcPair.h"
#include "sim/engines/Smc.h"
#include "sim/engines/Tn20Throttle.h"
#include "sim/engines/VideoDecoder.h"
#include "sim/engines/VipHostPort.h"
#include "sim/engines/Xpll.h"

namespace sim {
namespace {

// Device IDs.
constexpr DeviceRange kEvery[] = {{0x0000, 0xFFFF}};
// All but the TX10 chips (9400-941F).
constexpr DeviceRange kAfterTx10[] = {{0x0000, 0x93FF}, {0x9420, 0xFFFF}};
// The Talmo TN20 range; IsTN20 tests the same span directly.
constexpr DeviceRange kTn20[] = {{0x9610, 0x9617}};
// The Talmo chips with the video decoder and its PLL: the generation after
// the TX10 and the TN20 (not the IDs 0x9420-0x943F between them).
constexpr DeviceRange kTalmoVideoDecoder[] = {
    {0x94C0, 0x94DF}, {0x9500, 0x951F}, {0x9580, 0x959F}, {0x95C0, 0x95DF}, {0x9610, 0x9617}};
// The Quessa chips of the TX20 generation, which carry an SMC.
constexpr DeviceRange kTx20[] = {{0x9440, 0x945F}, {0x9480, 0x949F}, {0x9540, 0x955F}};
// The IDs the device library serves as Talmo or Quessa chips, on all of
// which it drives the display controller's I2C engine, and those of them
// (all but the TX10's) on which it drives the generic engine as well.
constexpr DeviceRange kDcI2CIds[] = {{0x9400, 0x955F}, {0x9580, 0x95FF}, {0x9610, 0x9617}};
// The generic engine's IDs are the display-controller engine's IDs minus 0x9400-0x941F. Both lists
// leave out 0x9560-0x957F and 0x9600-0x960F.
constexpr DeviceRange kGenericI2CIds[] = {{0x9420, 0x955F}, {0x9580, 0x95FF}, {0x9610, 0x9617}};
// The IDs the device library serves as Dorvo chips.
constexpr DeviceRange kDorvoIds[] = {{0x7140, 0x72FF}};

// A block is built when one of its carriers names the chip's family and the device falls in one of
// that carrier's ranges. The kTx04 carriers select chips by device ID only.
constexpr BlockCarrier kTalmoChips[] = {{BlockFamily::kTalmo, kEvery}};
constexpr BlockCarrier kQuessaChips[] = {{BlockFamily::kQuessa, kEvery}};
constexpr BlockCarrier kTalmoAndQuessaChips[] = {{BlockFamily::kTalmo, kEvery}, {BlockFamily::kQuessa, kEvery}};
// Talmo chips get the video decoder and its PLL only in the listed ranges, while every Quessa chip
// gets them.
constexpr BlockCarrier kVideoDecoderChips[] = {{BlockFamily::kTalmo, kTalmoVideoDecoder},
                                               {BlockFamily::kQuessa, kEvery}};
constexpr BlockCarrier kSmcChips[] = {{BlockFamily::kQuessa, kTx20}};
// Every Quessa chip and every Talmo chip outside 0x9400-0x941F carries the thermal block.
constexpr BlockCarrier kThermalChips[] = {{BlockFamily::kTalmo, kAfterTx10}, {BlockFamily::kQuessa, kEvery}};
constexpr BlockCarrier kTn20Chips[] = {{BlockFamily::kTalmo, kTn20}};
constexpr BlockCarrier kDcI2CChips[] = {
    {BlockFamily::kTalmo, kEvery}, {BlockFamily::kQuessa, kEvery}, {BlockFamily::kTx04, kDcI2CIds}};
constexpr BlockCarrier kGenericI2CChips[] = {
    {BlockFamily::kTalmo, kAfterTx10}, {BlockFamily::kQuessa, kAfterTx10}, {BlockFamily::kTx04, kGenericI2CIds}};
// The Dorvo engine goes into every Dorvo chip and into TX04 chips in the Dorvo ID range.
constexpr BlockCarrier kDorvoI2CChips[] = {{BlockFamily::kDorvo, kEvery}, {BlockFamily::kTx04, kDorvoIds}};

// These are the fault bits each block can honour; ChipBlockFaults ORs them together for every row
// a family appears in.
constexpr FaultBits kDpmFaults = Bit(Fault::kSpllNeverLocks) | Bit(Fault::kVblankStuck) | Bit(Fault::kRlcSilent) |
                                 Bit(Fault::kEfuseNeverDone) | Bit(Fault::kProfileStuck);
constexpr FaultBits kSmcFaults = Bit(Fault::kSmcSilent) | Bit(Fault::kSmcRefuses) | Bit(Fault::kSmcSilentAfter) |
                                 Bit(Fault::kSmcSramStuck);
constexpr FaultBits kDorvoI2CFaults = Bit(Fault::kGoStuck) | Bit(Fault::kNoGrant) | Bit(Fault::kBusyStuck);

// Wraps the model in ModelBlock so that FindBlock can later find it by the model's type.
template <typename Model, typename... Args>
std::unique_ptr<ChipBlock> Block(Args&&... args) {
  return std::make_unique<ModelBlock<Model>>(std::forward<Args>(args)...);
}

bool IsQuessa(const ChipBlockContext& chip) { return chip.family == BlockFamily::kQuessa; }
bool IsTN20(const ChipBlockContext& chip) { return chip.device >= 0x9610 && chip.device <= 0x9617; }

// "xpll", "vxc": power-on values of the video decoder's registers by byte
// offset.
struct BankRecord : ChipBlockRecord {
  // Maps a register byte offset to its power-on value.
  std::map<uint32_t, uint32_t> values;
};

// The bank is read whether or not the chip carries the block. It is checked against the chip's
// registers only later, when the block is built or refused.
std::shared_ptr<const ChipBlockRecord> ReadBank(const ChipBlockFields& fields, const char* field) {
  auto record = std::make_shared<BankRecord>();
  record->values = fields.Bank(field);
  return record;
}

std::shared_ptr<const ChipBlockRecord> ReadXpll(const ChipBlockFields& fields) { return ReadBank(fields, "xpll"); }
std::shared_ptr<const ChipBlockRecord> ReadVxc(const ChipBlockFields& fields) { return ReadBank(fields, "vxc"); }

// The cast is unchecked, so only rows whose reader is ReadXpll or ReadVxc may pass their record
// here. The record must also be non-null.
const std::map<uint32_t, uint32_t>& Values(const ChipBlockRecord* record) {
  return static_cast<const BankRecord&>(*record).values;
}

// Power-on values only for registers the chip has (block null: it has no
// such block).
void CheckOffsets(const RegisterBlock* block, const ChipBlockRecord* record, const char* field) {
  // Any offset the block does not decode is a machine-file error. With a null block every value is
  // refused, so only an empty bank passes.
  for (const auto& [offset, value] : Values(record)) {
    if (block == nullptr || block->Row(offset) == nullptr) {
      throw MachineFileError(std::string(field) + " register " + Hex(offset) + " is not one of this chip");
    }
  }
}

// Refusers run for a chip whose family has the block but whose device does not; any value given
// for the block then throws.
void RefuseXpll(const ChipBlockRecord* record) { CheckOffsets(nullptr, record, "xpll"); }
void RefuseVxc(const ChipBlockRecord* record) { CheckOffsets(nullptr, record, "vxc"); }

// The video decoder's PLL counts the crystal, doubled on the chips whose
// feedback divider counts half the clock.
bool HasDoubledFeedback(uint16_t device) {
  // Example: 0x9505 and 0x95C4 are doubled and get a multiplier of 2, while 0x9580 is not doubled.
  // Quessa chips never reach this test.
  return (device >= 0x9500 && device <= 0x951F) || (device >= 0x95C0 && device <= 0x95DF) ||
         (device >= 0x9590 && device <= 0x959F);
}

std::unique_ptr<ChipBlock> MakeXpll(const ChipBlockContext& chip, const ChipBlockRecord* record) {
  // The Quessa test comes first, then the TN20 test; every other Talmo chip with the decoder uses
  // the Zembra layout.
  const XpllLayout& layout = IsQuessa(chip) ? Xpll::kQuessa : IsTN20(chip) ? Xpll::kTN20 : Xpll::kZembra;
  const uint32_t multiplier = !IsQuessa(chip) && HasDoubledFeedback(chip.device) ? 2 : 1;
  // The crystal is passed with integer division by 10, so 27000 kHz gives 2700. Acknowledging is
  // on unless kXpllNeverAcknowledges is set.
  auto block = std::make_unique<ModelBlock<Xpll>>(chip.clock, layout, chip.crystal_khz / 10, multiplier,
                                                  !chip.faults.Has(Fault::kXpllNeverAcknowledges), Values(record));
  // The offsets are checked after building because the lookup needs the model's register rows. On
  // a bad offset the exception discards the new block.
  CheckOffsets(&block->model, record, "xpll");
  return block;
}

std::unique_ptr<ChipBlock> MakeVideoDecoder(const ChipBlockContext&, const ChipBlockRecord* record) {
  auto block = std::make_unique<ModelBlock<VideoDecoder>>(Values(record));
  CheckOffsets(&block->model, record, "vxc");
  return block;
}

// "dpm": the activity the DPM block's busy counter (talmo), the SMC
// (quessa) and the TN20 throttle see, and the spare eFuse words.
struct DpmRecord : ChipBlockRecord {
  DpmConfig dpm;
};

// The dpm, smc and tn20_throttle rows all use this reader, so each gets its own record parsed from
// the same "dpm" object. Without that object the record keeps DpmConfig's defaults.
std::shared_ptr<const ChipBlockRecord> ReadDpm(const ChipBlockFields& fields) {
  auto record = std::make_shared<DpmRecord>();
  const std::unique_ptr<ChipBlockFields> node = fields.Object("dpm");
  if (node == nullptr) return record;
  DpmConfig& config = record->dpm;
  // A missing activity value reads as 0. For example, 150 passes and 201 throws.
  config.activity_percent = node->Number("activity_percent").value_or(0);
  if (config.activity_percent > 200) {
    throw MachineFileError("dpm activity_percent " + std::to_string(config.activity_percent) + " is not 0-200");
  }
  config.spare_efuses = node->Bank("spare_efuses");
  // A spare eFuse word must be 0-511: word 511 passes and word 512 throws.
  for (const auto& [word, value] : config.spare_efuses) {
    if (word > 0x1FF) throw MachineFileError("spare eFuse word " + std::to_string(word) + " is not 0-511");
  }
  return record;
}

const DpmConfig& Dpm(const ChipBlockRecord* record) { return static_cast<const DpmRecord&>(*record).dpm; }

std::unique_ptr<ChipBlock> MakeDpm(const ChipBlockContext& chip, const ChipBlockRecord* record) {
  // The DPM block gets the crystal in kHz as given, unlike the PLL and thermal blocks, which get
  // it divided by 10.
  return Block<DpmBlock>(chip.clock, chip.crystal_khz, Dpm(record), chip.faults);
}

std::unique_ptr<ChipBlock> MakeSmc(const ChipBlockContext& chip, const ChipBlockRecord* record) {
  // The SMC and the TN20 throttle use only the activity percentage from their copy of the dpm
  // record.
  return Block<Smc>(chip.clock, Dpm(record).activity_percent, chip.faults);
}

std::unique_ptr<ChipBlock> MakeThrottle(const ChipBlockContext& chip, const ChipBlockRecord* record) {
  return Block<Tn20Throttle>(chip.crystal_khz, Dpm(record).activity_percent);
}

// "thermal": {"temperature": 85.5, "max_rpm": 3000, "pulses": 2}.
struct ThermalRecord : ChipBlockRecord {
  ThermalConfig thermal;
};

std::shared_ptr<const ChipBlockRecord> ReadThermal(const ChipBlockFields& fields) {
  auto record = std::make_shared<ThermalRecord>();
  const std::unique_ptr<ChipBlockFields> node = fields.Object("thermal");
  if (node == nullptr) return record;
  ThermalConfig& config = record->thermal;
  // The temperature is optional. The negated range test also throws on NaN, since every comparison
  // with NaN is false.
  if (const std::optional<double> celsius = node->Decimal("temperature")) {
    if (!(*celsius >= -256 && *celsius <= 1000)) throw MachineFileError("thermal temperature is not -256 to 1000");
    // The value is rounded to millidegrees: 85.5 gives 85500 and -0.0004 gives 0.
    config.millidegrees = static_cast<int32_t>(std::lround(*celsius * 1000));
  }
  config.max_rpm = node->Number("max_rpm").value_or(0);
  // Without the field, pulses is 2 and max_rpm is 0; for example, pulses 9 throws.
  config.pulses = node->Number("pulses").value_or(2);
  if (config.pulses < 1 || config.pulses > 8) throw MachineFileError("thermal pulses must be 1-8");
  return record;
}

std::unique_ptr<ChipBlock> MakeThermal(const ChipBlockContext& chip, const ChipBlockRecord* record) {
  // Quessa chips use the TX20 layout and Talmo chips the TX1x layout. The crystal is passed
  // divided by 10, together with the kFanStopped flag.
  const InternalThermalLayout& layout = IsQuessa(chip) ? InternalThermal::kTX20 : InternalThermal::kTX1x;
  return Block<InternalThermal>(layout, static_cast<const ThermalRecord&>(*record).thermal, chip.crystal_khz / 10,
                                chip.faults.Has(Fault::kFanStopped));
}

// "pad_levels", "pad18_level": the levels the board puts on the GPIO pads
// (bit n pad n) and, on a chip with VID pads, on VID pad 18.
struct PadsRecord : ChipBlockRecord {
  // By default VID pad 18 is high and every GPIO pad is low.
  uint32_t pad18_level = 1;
  uint32_t pad_levels = 0;
};

std::shared_ptr<const ChipBlockRecord> ReadPads(const ChipBlockFields& fields) {
  auto record = std::make_shared<PadsRecord>();
  // Both fields are read from the chip's top-level fields, not from a nested object. Any
  // pad18_level other than 0 or 1 throws.
  record->pad18_level = fields.Number("pad18_level").value_or(record->pad18_level);
  if (record->pad18_level > 1) throw MachineFileError("pad18_level must be 0 or 1");
  record->pad_levels = fields.Number("pad_levels").value_or(record->pad_levels);
  return record;
}

// The VID pads' layout: TX17 (9500-951F) and Quessa chips; none elsewhere.
const VidPadLayout* VidPadsOf(const ChipBlockContext& chip) {
  if (IsQuessa(chip)) return &ChipPads::kTX20;
  // Example: 0x9510 gets kTX17, while a Talmo 0x9610 gets null and so has no VID pads.
  return chip.device >= 0x9500 && chip.device <= 0x951F ? &ChipPads::kTX17 : nullptr;
}

std::unique_ptr<ChipBlock> MakePads(const ChipBlockContext& chip, const ChipBlockRecord* record) {
  constexpr uint32_t kPad18 = 1u << 18;
  const auto& pads = static_cast<const PadsRecord&>(*record);
  const VidPadLayout* vid = VidPadsOf(chip);
  // With VID pads, bit 18 of pad_levels is replaced by pad18_level: pad_levels 0x40000 with
  // pad18_level 0 gives 0. Without VID pads, pad_levels passes through and pad18_level is ignored.
  const uint32_t levels =
      vid == nullptr ? pads.pad_levels : (pads.pad_levels & ~kPad18) | (pads.pad18_level != 0 ? kPad18 : 0);
  return Block<ChipPads>(vid, levels);
}

std::unique_ptr<ChipBlock> MakeCopyEngine(const ChipBlockContext& chip, const ChipBlockRecord*) {
  // The board's memory is dereferenced, so a Talmo context must set memory.
  return Block<TalmoCopyEngine>(chip.clock, *chip.memory);
}

std::unique_ptr<ChipBlock> MakeMcChannels(const ChipBlockContext&, const ChipBlockRecord*) {
  return Block<QuessaMcChannels>();
}

std::unique_ptr<ChipBlock> MakeCounter(const ChipBlockContext& chip, const ChipBlockRecord*) {
  // The counter gets the crystal in kHz as given, plus the kGpuClockStopped flag.
  return Block<GpuClockCounter>(chip.clock, chip.crystal_khz, chip.faults.Has(Fault::kGpuClockStopped));
}

std::unique_ptr<ChipBlock> MakeRlc(const ChipBlockContext& chip, const ChipBlockRecord*) {
  // The RLC block's word count is chosen by family alone.
  return Block<RlcBlock>(IsQuessa(chip) ? RlcBlock::kQuessaWords : RlcBlock::kTalmoWords);
}

// The measurement window counts the crystal, on the TN20 its 12.5 MHz clock;
// the crystal's own source counts the crystal unless the board says
// otherwise.
std::unique_ptr<ChipBlock> MakeMeasure(const ChipBlockContext& chip, const ChipBlockRecord*) {
  constexpr uint32_t kTN20MeasureKhz = 12500;
  constexpr uint32_t kCrystalSource = 5;
  std::map<uint32_t, uint32_t> sources = chip.config.clock_sources_khz;
  // emplace never overwrites an existing key, so a board entry for kCrystalSource in
  // clock_sources_khz keeps its own frequency. Only a missing entry gets the crystal's.
  sources.emplace(kCrystalSource, chip.crystal_khz);
  const std::span<const RegisterRow> rows = IsQuessa(chip) ? std::span<const RegisterRow>(ClockMeasure::kQuessaRows)
                                                           : std::span<const RegisterRow>(ClockMeasure::kTalmoRows);
  // The family chooses the row table, and the window counts 12500 kHz on the TN20 or the crystal
  // elsewhere.
  return Block<ClockMeasure>(chip.clock, rows, IsTN20(chip) ? kTN20MeasureKhz : chip.crystal_khz, sources);
}

std::unique_ptr<ChipBlock> MakeVip(const ChipBlockContext& chip, const ChipBlockRecord*) {
  // The VIP port is built from the chip's vip configuration and the kVipStuckBusy flag.
  return Block<VipHostPort>(chip.clock, chip.config.vip, chip.faults.Has(Fault::kVipStuckBusy));
}

// The TN20's pair reaches the memory controller of the board's host bridge.
class SidePortBlock : public ModelBlock<SidePortMcPair> {
 public:
  // This overrides the base class's empty hook, so the pair gets the host bridge once the board
  // hands it over; other blocks ignore that call.
  void ConnectNorthBridge(NorthBridge& bridge) override { model.Connect(bridge); }
};

std::unique_ptr<ChipBlock> MakeSidePort(const ChipBlockContext&, const ChipBlockRecord*) {
  return std::make_unique<SidePortBlock>();
}

std::unique_ptr<ChipBlock> MakeDcI2C(const ChipBlockContext& chip, const ChipBlockRecord*) {
  // The three I2C engines all share the board's DDC lines and the adapter's whole fault set.
  return Block<DcI2CEngine>(chip.clock, chip.ddc, chip.faults);
}

std::unique_ptr<ChipBlock> MakeGenericI2C(const ChipBlockContext& chip, const ChipBlockRecord*) {
  return Block<GenericI2CEngine>(chip.clock, chip.ddc, chip.faults);
}

std::unique_ptr<ChipBlock> MakeDorvoI2C(const ChipBlockContext& chip, const ChipBlockRecord*) {
  return Block<DorvoI2CEngine>(chip.clock, chip.ddc, chip.faults);
}

// Row order is build order, because MakeChipBlocks appends blocks as it walks the rows. The name
// is the key under which records are stored and looked up. Rows without a reader get a null
// record, which their factories ignore.
constexpr ChipBlockKind kKinds[] = {
    {.name = "copy_engine", .carriers = kTalmoChips, .faults = 0, .read = nullptr, .make = MakeCopyEngine,
     .refuse = nullptr},
    {.name = "mc_channels", .carriers = kQuessaChips, .faults = 0, .read = nullptr, .make = MakeMcChannels,
     .refuse = nullptr},
    {.name = "gpu_clock_counter", .carriers = kTalmoAndQuessaChips, .faults = Bit(Fault::kGpuClockStopped),
     .read = nullptr, .make = MakeCounter, .refuse = nullptr},
    {.name = "rlc", .carriers = kTalmoAndQuessaChips, .faults = 0, .read = nullptr, .make = MakeRlc,
     .refuse = nullptr},
    {.name = "clock_measure", .carriers = kTalmoAndQuessaChips, .faults = 0, .read = nullptr, .make = MakeMeasure,
     .refuse = nullptr},
    {.name = "xpll", .carriers = kVideoDecoderChips, .faults = Bit(Fault::kXpllNeverAcknowledges), .read = ReadXpll,
     .make = MakeXpll, .refuse = RefuseXpll},
    {.name = "video_decoder", .carriers = kVideoDecoderChips, .faults = 0, .read = ReadVxc, .make = MakeVideoDecoder,
     .refuse = RefuseVxc},
    {.name = "vip", .carriers = kTalmoAndQuessaChips, .faults = Bit(Fault::kVipStuckBusy), .read = nullptr,
     .make = MakeVip, .refuse = nullptr},
    {.name = "dpm", .carriers = kTalmoChips, .faults = kDpmFaults, .read = ReadDpm, .make = MakeDpm,
     .refuse = nullptr},
    {.name = "smc", .carriers = kSmcChips, .faults = kSmcFaults, .read = ReadDpm, .make = MakeSmc, .refuse = nullptr},
    {.name = "thermal", .carriers = kThermalChips, .faults = Bit(Fault::kFanStopped), .read = ReadThermal,
     .make = MakeThermal, .refuse = nullptr},
    {.name = "pads", .carriers = kTalmoAndQuessaChips, .faults = 0, .read = ReadPads, .make = MakePads,
     .refuse = nullptr},
    {.name = "side_port_mc", .carriers = kTn20Chips, .faults = 0, .read = nullptr, .make = MakeSidePort,
     .refuse = nullptr},
    {.name = "tn20_throttle", .carriers = kTn20Chips, .faults = 0, .read = ReadDpm, .make = MakeThrottle,
     .refuse = nullptr},
    {.name = "dc_i2c", .carriers = kDcI2CChips, .faults = Bit(Fault::kGoStuck), .read = nullptr, .make = MakeDcI2C,
     .refuse = nullptr},
    {.name = "generic_i2c", .carriers = kGenericI2CChips, .faults = Bit(Fault::kGoStuck), .read = nullptr,
     .make = MakeGenericI2C, .refuse = nullptr},
    {.name = "dorvo_i2c", .carriers = kDorvoI2CChips, .faults = kDorvoI2CFaults, .read = nullptr,
     .make = MakeDorvoI2C, .refuse = nullptr},
};

// Returns true when any carrier names the family, whatever its device ranges. It is used to find
// blocks a family knows but a device lacks, and to collect fault bits.
bool OfFamily(const ChipBlockKind& kind, BlockFamily family) {
  for (const BlockCarrier& carrier : kind.carriers) {
    if (carrier.family == family) return true;
  }
  return false;
}

// The fields of an adapter entry that gives none.
class NoFields : public ChipBlockFields {
 public:
  // Every lookup reports the field as absent, so readers fall back to their defaults.
  std::map<uint32_t, uint32_t> Bank(const char*) const override { return {}; }
  std::optional<uint32_t> Number(const char*) const override { return std::nullopt; }
  std::optional<double> Decimal(const char*) const override { return std::nullopt; }
  std::unique_ptr<ChipBlockFields> Object(const char*) const override { return nullptr; }
};

// The block's record in the chip's fields; a block without fields of its
// own, or whose fields no machine file gave, reads its defaults.
std::shared_ptr<const ChipBlockRecord> RecordOf(const ChipBlockKind& kind, const BlockChipConfig& config) {
  // A row without a reader gets null. Otherwise the machine file's record is used when present,
  // and if not the reader runs on empty fields to give defaults.
  if (kind.read == nullptr) return nullptr;
  const auto found = config.records.find(kind.name);
  return found != config.records.end() ? found->second : kind.read(NoFields());
}

}  // namespace

std::span<const ChipBlockKind> ChipBlockKinds() { return kKinds; }

// Example: for a TX04 chip with device 0x9410, dc_i2c is carried (first range of kDcI2CIds) but
// generic_i2c is not.
bool Carries(const ChipBlockKind& kind, BlockFamily family, uint16_t device) {
  for (const BlockCarrier& carrier : kind.carriers) {
    if (carrier.family != family) continue;
    for (const DeviceRange& range : carrier.devices) {
      if (device >= range.first && device <= range.last) return true;
    }
  }
  return false;
}

FaultBits ChipBlockFaults(BlockFamily family) {
  // The bits are OR'd over every row that names the family, even when that row's ranges exclude
  // some of the family's devices.
  FaultBits faults = 0;
  for (const ChipBlockKind& kind : kKinds) {
    if (OfFamily(kind, family)) faults |= kind.faults;
  }
  return faults;
}

std::map<std::string, std::shared_ptr<const ChipBlockRecord>, std::less<>> ReadChipBlockRecords(
    const ChipBlockFields& fields) {
  std::map<std::string, std::shared_ptr<const ChipBlockRecord>, std::less<>> records;
  // Every reader runs, so fields for blocks the chip will not carry are parsed and range-checked
  // as well. A MachineFileError thrown by a reader propagates to the caller.
  for (const ChipBlockKind& kind : kKinds) {
    if (kind.read != nullptr) records[kind.name] = kind.read(fields);
  }
  return records;
}

std::vector<std::unique_ptr<ChipBlock>> MakeChipBlocks(const ChipBlockContext& chip) {
  std::vector<std::unique_ptr<ChipBlock>> blocks;
  for (const ChipBlockKind& kind : kKinds) {
    // The record is fetched even for rows that will not be built, because the refuser in the next
    // branch needs it.
    const std::shared_ptr<const ChipBlockRecord> record = RecordOf(kind, chip.config);
    // A carried block is built. A block the family knows but this device lacks goes through its
    // refuser, if it has one (only xpll and video_decoder do). Any other row is skipped.
    if (Carries(kind, chip.family, chip.device)) {
      blocks.push_back(kind.make(chip, record.get()));
    } else if (kind.refuse != nullptr && OfFamily(kind, chip.family)) {
      kind.refuse(record.get());
    }
  }
  return blocks;
}

}  // namespace sim
