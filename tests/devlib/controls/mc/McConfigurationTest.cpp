// Channel maps, configuration items and memory sizing of each
// memory-controller family against the sim's frame buffers.

#include <gtest/gtest.h>

#include <string>

#include "../../devices/FamilyMachines.h"
#include "McTestMachine.h"
#include "devlib/core/DeviceStatus.h"
#include "sim/config/MachineConfig.h"
#include "support/AdapterMachines.h"
#include "support/SimMachines.h"

using devlib::McConfigItem;
using devlib::StatusFail;
using devlib::StatusOk;
using mc_test::Chip;
using mc_test::Mc;
using mc_test::Registers;

namespace {

// Eight three-bit codes with channel 0 in bits 0-2, so each expected remap below differs from this
// value only in the low channels it reorders.
constexpr uint32_t kIdentityRemap = 0xFAC688;  // code i for channel i

// One SetChannelMap case for a slot: the text, the expected status and, for successes, the remap,
// channel field, channel width and the text GetChannelMap should give back. Refused cases leave
// the rest zero and only check that CHREMAP kept its identity value.
struct MapCase {
  int slot;
  const char* text;
  int status;
  uint32_t remap;         // CHREMAP afterwards (when it succeeded)
  uint32_t field;         // channel field afterwards
  uint32_t width;         // item 11 afterwards
  const char* readBack;   // GetChannelMap afterwards
};

MapCase Refused(int slot, const char* text) { return {slot, text, StatusFail, 0, 0, 0, ""}; }
// Lets gtest name a failing parameter by its slot and text instead of dumping the struct's bytes.
void PrintTo(const MapCase& c, std::ostream* os) { *os << "slot " << c.slot << " \"" << c.text << "\""; }

class ChannelMaps : public ::testing::TestWithParam<MapCase> {};

TEST_P(ChannelMaps, AreWrittenAndReadBack) {
  const MapCase& c = GetParam();
  devlib::CMcControl& mc = Mc(c.slot);
  sim::RegisterFile& r = Registers(c.slot);
  // Start from one channel of identity codes.
  r.Store(0x2008, kIdentityRemap);
  // Clearing the channel map and the family's width register before the call means each read-back
  // below reflects only this case. Talmo and TX10 keep that register at 0x2408, the other families
  // at 0x2760.
  r.Store(0x2004, 0);
  r.Store(c.slot == mc_test::kTalmo || c.slot == mc_test::kTalmoTx10 ? 0x2408 : 0x2760, 0);
  std::string printed = mc_test::Printed([&] { EXPECT_EQ(mc.SetChannelMap(c.text), c.status) << c.text; });
  if (c.status != StatusOk) {
    // A refused map must leave CHREMAP exactly as it was.
    EXPECT_EQ(r.Stored(0x2008), kIdentityRemap) << c.text;
    return;
  }
  // Example "BA" on Talmo: channel 0 takes code 1 and channel 1 takes code 0, so 0xFAC688 becomes
  // 0xFAC681. The remaining channels take the unused codes in ascending order: Quessa "A0B1" uses
  // codes 0 and 3, so channels 2 and 3 take 1 and 2, giving 0xFAC458.
  EXPECT_EQ(r.Stored(0x2008), c.remap) << c.text;
  int field = 0, width = 0;
  // Per the cases, the channel field is 1 for two channels, 2 for four and 3 for eight.
  EXPECT_EQ(mc.GetConfig(devlib::McChannelField, &field), StatusOk);
  EXPECT_EQ(static_cast<uint32_t>(field), c.field) << c.text;
  EXPECT_EQ(mc.GetConfig(devlib::McChannelWidth, &width), StatusOk);
  EXPECT_EQ(static_cast<uint32_t>(width), c.width) << c.text;
  // The longest expected read-back, "A0A1B0B1C0C1D0D1", has sixteen characters.
  char text[devlib::kMcChannelMapSize];
  EXPECT_EQ(mc.GetChannelMap(text), StatusOk);
  EXPECT_STREQ(text, c.readBack) << c.text;
}

// A lone digit asks for that many channels in identity order, so CHREMAP keeps its identity value
// and the read-back spells every channel out. The refusals cover a digit out of range for the
// family, a letter past its last channel, a repeated channel, a count of three, an empty text, a
// half-finished pair and, on Quessa, letters without digits.
INSTANTIATE_TEST_SUITE_P(
    Families, ChannelMaps,
    ::testing::Values(
        // Talmo (not TX10): letters A-D with width 64, pairs with digit 0 and width 32.
        MapCase{mc_test::kTalmo, "BA", StatusOk, 0xFAC681, 1, 64, "BA"},
        MapCase{mc_test::kTalmo, "b0a0", StatusOk, 0xFAC681, 1, 32, "B0A0"},
        MapCase{mc_test::kTalmo, "4", StatusOk, kIdentityRemap, 2, 32, "A0B0C0D0"},
        Refused(mc_test::kTalmo, "A1"), Refused(mc_test::kTalmo, "E"),
        Refused(mc_test::kTalmo, "AA"), Refused(mc_test::kTalmo, "ABC"),
        // TX10: letters A-H, pairs with digits 0 and 1.
        MapCase{mc_test::kTalmoTx10, "EA", StatusOk, 0xFAC681, 1, 64, "EA"},
        MapCase{mc_test::kTalmoTx10, "A1B0", StatusOk, 0xFAC611, 1, 32, "A1B0"},
        // Quessa: pairs only, code 2 x letter | digit.
        MapCase{mc_test::kQuessa, "A0B1", StatusOk, 0xFAC458, 1, 32, "A0B1"},
        MapCase{mc_test::kQuessa, "8", StatusOk, kIdentityRemap, 3, 32, "A0A1B0B1C0C1D0D1"},
        Refused(mc_test::kQuessa, "A0A0"), Refused(mc_test::kQuessa, "A0B1C"),
        Refused(mc_test::kQuessa, ""), Refused(mc_test::kQuessa, "3"),
        Refused(mc_test::kQuessa, "AB")));

// Lorvin prints one line per register it writes, in write order. It takes pair codes as Quessa
// does: "A0B1" gives the same 0xFAC458.
TEST(LorvinChannelMap, PrintsTheRegistersItSets) {
  sim::RegisterFile& r = Registers(mc_test::kLorvin);
  r.Store(0x2008, kIdentityRemap);
  r.Store(0x2760, 0);
  const std::string printed = mc_test::Printed([] { EXPECT_EQ(Mc(mc_test::kLorvin).SetChannelMap("A0B1"), StatusOk); });
  EXPECT_EQ(printed,
            "mmMC_SHARED_CHMAP = 0x00001fe0\n"
            "mmMC_SHARED_CHREMAP = 0x00fac458\n"
            "mmMC_ARB_BANKMAP = 0x00054321\n");
  EXPECT_EQ(r.Stored(0x2004), 0x1FE0u);
  EXPECT_EQ(r.Stored(0x275C), 0x54321u);
}

// Each case zeroes reg first, so expected holds only the bits the setter put there. For refused
// cases expected stays 0, showing that a refused set writes nothing to that register.
struct ItemCase {
  int slot;
  McConfigItem item;
  unsigned value;
  int status;
  uint32_t reg;       // the register that changed
  uint32_t expected;  // its value afterwards, from 0
};

TEST(ConfigItems, SetsWriteTheirFieldsAndRefuseValuesOutOfRange) {
  const ItemCase cases[] = {
      {mc_test::kQuessa, devlib::McChannelWidth, 48, StatusFail, 0x2760, 0},
      {mc_test::kQuessa, devlib::McChannelWidth, 64, StatusOk, 0x2760, 0x100},
      {mc_test::kQuessa, devlib::McColumnBits, 11, StatusFail, 0x2760, 0},
      {mc_test::kQuessa, devlib::McColumnBits, 9, StatusOk, 0x2894, 0x1},
      {mc_test::kQuessa, devlib::McBankBits, 4, StatusOk, 0x2894, 0x8},
      {mc_test::kQuessa, devlib::McChannelMap1, 11, StatusOk, 0x2004, 0x30},
      {mc_test::kQuessa, devlib::McChannelMap1, 12, StatusFail, 0x2004, 0},
      {mc_test::kQuessa, devlib::McBankMap4, 23, StatusOk, 0x275C, 0xF0000},
      {mc_test::kQuessa, devlib::McMappedSize, 1, StatusFail, 0x2760, 0},
      {mc_test::kLorvin, devlib::McRowBits, 14, StatusOk, 0x2760, 0x20},
      {mc_test::kTalmo, devlib::McChannelMap0, 23, StatusOk, 0x2004, 0xF},
      {mc_test::kTalmo, devlib::McBankMap4, 9, StatusOk, 0x2404, 0x1000},
      {mc_test::kTalmo, devlib::McBankMap3, 9, StatusFail, 0x2404, 0},
      {mc_test::kTalmo, devlib::McBankBits, 4, StatusFail, 0x2408, 0},
      {mc_test::kTalmo, devlib::McColumnBits, 10, StatusOk, 0x2600, 0x2},
      {mc_test::kTalmo, devlib::McMemorySizeRegister, 0x100, StatusOk, 0x5428, 0x100},
  };
  for (const ItemCase& c : cases) {
    sim::RegisterFile& r = Registers(c.slot);
    r.Store(c.reg, 0);
    EXPECT_EQ(Mc(c.slot).SetConfig(c.item, c.value), c.status) << c.slot << " item " << c.item;
    EXPECT_EQ(r.Stored(c.reg), c.expected) << c.slot << " item " << c.item;
    // Column and bank bits are left out of the read-back. Every other accepted item must read back
    // exactly what was set; for example, Talmo McMemorySizeRegister 0x100 is stored raw at 0x5428
    // and returned as 0x100.
    if (c.status == StatusOk && c.item != devlib::McColumnBits && c.item != devlib::McBankBits) {
      int value = 0;
      EXPECT_EQ(Mc(c.slot).GetConfig(c.item, &value), StatusOk);
      EXPECT_EQ(static_cast<unsigned>(value), c.value) << c.slot << " item " << c.item;
    }
  }
  int value = 0;
  // On Talmo, bank map 3 is refused for reading as well as for writing.
  EXPECT_EQ(Mc(mc_test::kTalmo).GetConfig(devlib::McBankMap3, &value), StatusFail);
}

TEST(ConfigItems, MemoryTypesAndTheFrameBufferWindow) {
  struct Case {
    int slot;
    uint32_t misc0;
    int type;
  };
  // The type comes from the top bits of the family's misc0 register, 0x2890 on Talmo and 0x2A00
  // otherwise. The same 0x38000000 reads as 48 on Quessa but 49 on Lorvin, so each family decodes
  // it its own way.
  for (const Case& c : {Case{mc_test::kQuessa, 0x38000000, 48}, Case{mc_test::kQuessa, 0x30000000, 49},
                        Case{mc_test::kQuessa, 0x50000000, 5}, Case{mc_test::kQuessa, 0x90000000, 0},
                        Case{mc_test::kLorvin, 0x38000000, 49}, Case{mc_test::kTalmo, 0x30000000, 49},
                        Case{mc_test::kTalmo, 0x40000000, 4}}) {
    Registers(c.slot).Store(c.slot == mc_test::kTalmo ? 0x2890 : 0x2A00, c.misc0);
    int type = -1;
    EXPECT_EQ(Mc(c.slot).GetConfig(devlib::McMemoryType, &type), StatusOk);
    EXPECT_EQ(type, c.type) << c.slot << " " << std::hex << c.misc0;
  }
  // The low half, 0xC0, gives start 0xC0000000. The high half, 0xCF, gives top 0xCFFFFFFF, the
  // last byte of that 16 MB unit.
  Registers(mc_test::kQuessa).Store(0x2024, 0x00CF00C0);
  int start = 0, top = 0;
  EXPECT_EQ(Mc(mc_test::kQuessa).GetConfig(devlib::McFrameBufferStart, &start), StatusOk);
  EXPECT_EQ(Mc(mc_test::kQuessa).GetConfig(devlib::McFrameBufferTop, &top), StatusOk);
  EXPECT_EQ(static_cast<uint32_t>(start), 0xC0000000u);
  EXPECT_EQ(static_cast<uint32_t>(top), 0xCFFFFFFFu);
}

TEST(ConfigItems, MappedSizesOfTwoGigabytesAndMore) {
  struct Case {
    int slot;
    uint32_t reg, value;
    int status;
    uint32_t size;
  };
  // On Quessa, 0x5A maps 256 MB and setting bit 11 (0x85A) halves that to 128 MB. 0x6B maps 2 GB,
  // which comes back through the int as 0x80000000. 0x6F is refused and leaves size at 0.
  for (const Case& c : {Case{mc_test::kQuessa, 0x2760, 0x5A, StatusOk, 0x10000000},
                        Case{mc_test::kQuessa, 0x2760, 0x85A, StatusOk, 0x08000000},
                        Case{mc_test::kQuessa, 0x2760, 0x6B, StatusOk, 0x80000000},
                        Case{mc_test::kQuessa, 0x2760, 0x6F, StatusFail, 0},
                        Case{mc_test::kLorvin, 0x2760, 0x15A, StatusOk, 0x20000000},
                        Case{mc_test::kTalmo, 0x2408, 0x2F, StatusOk, 0x10000000},
                        Case{mc_test::kTalmo, 0x2408, 0xFF, StatusFail, 0}}) {
    Registers(c.slot).Store(c.reg, c.value);
    // Clearing the channel map before each read makes every case start from the same map.
    Registers(c.slot).Store(0x2004, 0);
    int size = 0;
    EXPECT_EQ(Mc(c.slot).GetConfig(devlib::McMappedSize, &size), c.status) << std::hex << c.value;
    EXPECT_EQ(static_cast<uint32_t>(size), c.size) << std::hex << c.value;
  }
}

// ramcfg goes into the family's RAMCFG register, and size is the memory the board really has,
// which can be less than what ramcfg maps.
struct SizeCase {
  int slot;
  uint32_t ramcfg;
  uint64_t size;
};

void PrintTo(const SizeCase& c, std::ostream* os) { *os << "slot " << c.slot << " RAMCFG " << std::hex << c.ramcfg; }

class MemorySizing : public ::testing::TestWithParam<SizeCase> {};

TEST_P(MemorySizing, FindsTheInstalledMemory) {
  const SizeCase& c = GetParam();
  sim::RegisterFile& r = Registers(c.slot);
  r.Store(0x2004, 0);
  const bool talmo = c.slot == mc_test::kTalmo || c.slot == mc_test::kTalmoTx10 || c.slot == mc_test::kTalmoLarge;
  if (talmo) {
    // On Talmo the size comes from GetConfig alone and DetectMemorySize returns 0. The same RAMCFG
    // 0x2F yields 64, 256 or 512 MB depending on the board, and the three registers preset here
    // must come back unchanged.
    r.Store(0x2408, c.ramcfg);
    r.Store(0x2180, 0x40);
    r.Store(0x6080, 0x301);
    r.Store(0x300, 0x30000);
    EXPECT_EQ(Mc(c.slot).DetectMemorySize(), 0u);  // not available on this family
    int size = 0;
    EXPECT_EQ(Mc(c.slot).GetConfig(devlib::McDetectedSize, &size), StatusOk);
    EXPECT_EQ(static_cast<uint32_t>(size), c.size);
    EXPECT_EQ(r.Stored(0x2180), 0x40u);
    EXPECT_EQ(r.Stored(0x6080), 0x301u);
    EXPECT_EQ(r.Stored(0x300), 0x30000u);
    return;
  }
  r.Store(0x2760, c.ramcfg);
  auto& channels = *Chip(c.slot).channels();
  // The word at 0x2000 in channel memory holds a marker that must read the same after sizing, so
  // probing has to restore whatever it writes there.
  channels.SetValue(0x2000, 0x21);
  // Example: kQuessaSmall with 0x5A maps 256 MB, but the memory wraps at 128 MB, so 128 MB is
  // detected. kQuessa with 0x4A maps only 64 MB and finds 64 MB, though 256 MB are fitted.
  EXPECT_EQ(Mc(c.slot).DetectMemorySize(), c.size);
  int size = 0;
  EXPECT_EQ(Mc(c.slot).GetConfig(devlib::McDetectedSize, &size), StatusOk);
  EXPECT_EQ(static_cast<uint32_t>(size), c.size);
  EXPECT_EQ(channels.Value(0x2000), 0x21u);
}

INSTANTIATE_TEST_SUITE_P(
    Boards, MemorySizing,
    ::testing::Values(SizeCase{mc_test::kQuessa, 0x5A, 256u << 20},       // as mapped
                      SizeCase{mc_test::kQuessaSmall, 0x5A, 128u << 20},  // wraps at 128 MB
                      SizeCase{mc_test::kQuessaSmall, 0x52, 128u << 20},  // mapped 128 MB
                      SizeCase{mc_test::kQuessa, 0x4A, 64u << 20},        // mapped 64 MB of 256
                      SizeCase{mc_test::kLorvin, 0x15A, 256u << 20},      // mapped 512 MB, wraps at 256 MB
                      SizeCase{mc_test::kTalmo, 0x2F, 64u << 20},
                      SizeCase{mc_test::kTalmoTx10, 0x2F, 256u << 20},
                      SizeCase{mc_test::kTalmoLarge, 0x2F, 512u << 20}));

}  // namespace

namespace {

// Each listed frame_buffer_mb must make loading the machine file throw MachineFileError with that
// message. Reaching ADD_FAILURE means the value was accepted.
TEST(FrameBufferSize, MachineFileGivesAPowerOfTwo) {
  for (const int mb : {0, 96, 8192}) {
    try {
      testing_support::InstalledMachine m =
          devlib_test::FamilyMachine("quessa", 0x9440, "{\"frame_buffer_mb\": " + std::to_string(mb) + "}");
      ADD_FAILURE() << "accepted " << mb;
    } catch (const sim::MachineFileError& error) {
      const std::string expected = "frame_buffer_mb " + std::to_string(mb) + " is not a power of two";
      EXPECT_NE(std::string(error.what()).find(expected), std::string::npos) << error.what();
    }
  }
}

}  // namespace
