/*
 * Tests the ROM image builders by reading built bytes back at fixed offsets with little-endian
 * helpers, then checks that the command-line program writes what the library builds. Cases cover
 * checksums and the CRC, field placement in both layouts, subsystem copy forms, table lists, the
 * ISR block, and Family6ImageBuilder's variable-length encoding and size record. Every refused
 * input must throw std::invalid_argument.
 */
#include "tools/BiosImageBuilder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include <unistd.h>

#include "tools/Family6ImageBuilder.h"
#include "tools/ImageSums.h"

namespace {

using tools::BiosImageBuilder;
using tools::Family6ImageBuilder;
using tools::ImageLayout;
using tools::SubsystemCopyForm;

using Bytes = std::vector<uint8_t>;

// Little-endian 16-bit read; at() throws on an offset past the image instead of reading beyond it.
uint16_t Word(const Bytes& image, uint32_t offset) {
  return static_cast<uint16_t>(image.at(offset) | image.at(offset + 1) << 8);
}

// Little-endian 32-bit read, low word first.
uint32_t Dword(const Bytes& image, uint32_t offset) {
  return Word(image, offset) | uint32_t{Word(image, offset + 2)} << 16;
}

// Reads up to the first NUL byte, so the text must be terminated inside the image.
std::string TextAt(const Bytes& image, uint32_t offset) {
  return std::string(reinterpret_cast<const char*>(image.data() + offset));
}

// 8-bit sum that wraps modulo 256; a correct checksum brings it to 0 over the BIOS size.
uint8_t SumOf(const Bytes& image, uint32_t size) {
  uint8_t sum = 0;
  for (uint32_t i = 0; i < size; ++i) {
    sum = static_cast<uint8_t>(sum + image[i]);
  }
  return sum;
}

TEST(BiosImageBuilder, SumsAreValidOverTheBiosSize) {
  for (const ImageLayout layout : {ImageLayout::Legacy, ImageLayout::Qupa}) {
    for (const uint32_t biosSize : {0x400u, 0x8000u, 0xC000u, 0x10000u, 0x1FE00u}) {
      const Bytes image = BiosImageBuilder(layout).BiosSize(biosSize).ImageSize(0x20000).Build();
      ASSERT_EQ(image.size(), 0x20000u);
      // Byte 2 gives the size in 512-byte units: 0xC000 is stored as 0x60.
      EXPECT_EQ(image[2] * 512u, biosSize);
      EXPECT_EQ(SumOf(image, biosSize), 0) << biosSize;
      // Everything from the BIOS size to the image size is 0xFF padding.
      EXPECT_TRUE(std::all_of(image.begin() + biosSize, image.end(),
                              [](uint8_t b) { return b == 0xFF; }));
      if (layout == ImageLayout::Qupa) {
        // The CRC was taken with its own field and the checksum byte at 0.
        const uint32_t crcAt = Word(image, Word(image, 0x48) + 0x0E);
        ASSERT_LT(crcAt + 4, biosSize);
        Bytes zeroed = image;
        zeroed[0x21] = 0;
        std::fill_n(zeroed.begin() + crcAt, 4, 0);
        // QupaCrc over the zeroed copy must equal the dword stored at the CRC offset.
        EXPECT_EQ(Dword(image, crcAt), tools::QupaCrc(zeroed, biosSize));
      }
    }
  }
}

TEST(BiosImageBuilder, FieldsLieWhereTheFlashUtilityReadsThem) {
  const Bytes qupa = BiosImageBuilder(ImageLayout::Qupa)
                         .VendorId(0x1F3C)
                         .DeviceId(0x9442)
                         .SubsystemIds(0x715B, 0x1F3D)
                         .Date("2006/03/14")
                         .PartNumber("113-B1234-001")
                         .Build();
  EXPECT_EQ(qupa[0], 0x55);
  EXPECT_EQ(qupa[1], 0xAA);
  // The PCI data structure's offset is the word at 0x18; its vendor and device IDs lie at +4 and
  // +6.
  const uint32_t pci = Word(qupa, 0x18);
  EXPECT_EQ(TextAt(qupa, pci).substr(0, 4), "PCIR");
  EXPECT_EQ(Word(qupa, pci + 4), 0x1F3C);
  EXPECT_EQ(Word(qupa, pci + 6), 0x9442);
  const uint32_t header = Word(qupa, 0x48);
  EXPECT_EQ(std::string(qupa.begin() + header + 4, qupa.begin() + header + 8), "QUPA");
  // The dword at header+0x18 holds both IDs, subsystem in the high word; the word at +0x1A is that
  // high word alone.
  EXPECT_EQ(Dword(qupa, header + 0x18), 0x715B1F3Du);
  EXPECT_EQ(Word(qupa, header + 0x1A), 0x715B);
  EXPECT_EQ(TextAt(qupa, 0x50), "2006/03/14");
  EXPECT_EQ(TextAt(qupa, Word(qupa, 0x6E)), "113-B1234-001");
  EXPECT_EQ(Dword(qupa, 0x76), 0x715B1F3Du);  // form A by default
  // Everything the adapter table reads lies within the first 0x400 bytes.
  EXPECT_LE(header + 0x22u, 0x400u);
  // The same bound holds for the PCI structure's ID fields.
  EXPECT_LE(pci + 8u, 0x400u);

  const Bytes legacy = BiosImageBuilder(ImageLayout::Legacy)
                           .SubsystemIds(0x1234, 0xABCD)
                           .MemSetting(0x5A5A)
                           .PartNumber("113-A1234-101")
                           .ProductName("Board")
                           .Version("1.0")
                           .ConfigName("C1.BIN")
                           .Build();
  const uint32_t legacyHeader = Word(legacy, 0x48);
  // The legacy header has no QUPA tag, and its subsystem dword sits at +0x1C instead of +0x18.
  EXPECT_NE(std::string(legacy.begin() + legacyHeader + 4, legacy.begin() + legacyHeader + 8),
            "QUPA");
  EXPECT_EQ(Dword(legacy, legacyHeader + 0x1C), 0x1234ABCDu);
  // The memory setting is reached through a pointer word at header+0x48.
  EXPECT_EQ(Word(legacy, Word(legacy, legacyHeader + 0x48)), 0x5A5A);
  // Legacy leaves the part-number pointer zero; its texts sit at the fixed offsets 0x80, 0x96 and
  // 0xA4.
  EXPECT_EQ(Word(legacy, 0x6E), 0);
  EXPECT_EQ(TextAt(legacy, 0x80), "\r\n113-A1234-101 Board");
  EXPECT_EQ(TextAt(legacy, 0x96), "VER1.0 C1.BIN");
  EXPECT_EQ(TextAt(legacy, 0xA4), "Board config C1.BIN");
}

TEST(BiosImageBuilder, QupaPartNumberPlaces) {
  // Offset 0 puts the part number in the fixed 20-byte field at 0x80 and leaves the pointer at
  // 0x6E zero.
  const Bytes fixed = BiosImageBuilder(ImageLayout::Qupa).PartNumberOffset(0)
                          .PartNumber("113-X").Build();
  EXPECT_EQ(Word(fixed, 0x6E), 0);
  EXPECT_EQ(TextAt(fixed, 0x80), "113-X");
  // "113-X" fills 5 bytes; the rest of the field up to 0x94 is NUL.
  EXPECT_TRUE(std::all_of(fixed.begin() + 0x85, fixed.begin() + 0x94,
                          [](uint8_t b) { return b == 0; }));
  EXPECT_NE(fixed[0x94], 0);  // the text list follows the 20-byte field

  // 13 characters and 4 NUL bytes: the -mb space of 17.
  const Bytes padded = BiosImageBuilder(ImageLayout::Qupa).PartNumberOffset(0x100)
                           .PartNumber("113-B1234-001").PartNumberPadding(3).Build();
  // The 13 characters end at 0x10D; the terminator plus 3 padding bytes give the four zeros at
  // 0x10D to 0x110, and 0x111 holds the next data.
  EXPECT_EQ(TextAt(padded, 0x100), "113-B1234-001");
  EXPECT_EQ(Dword(padded, 0x10D), 0u);
  EXPECT_NE(padded[0x111], 0);
}

TEST(BiosImageBuilder, SubsystemCopyForms) {
  // Each case gives where the copy lands and the dword expected there.
  struct Case {
    SubsystemCopyForm form;
    uint32_t offset;
    uint32_t value;
  } cases[] = {
      {SubsystemCopyForm::A, 0x76, 0x715B1F3C},
      {SubsystemCopyForm::B, 0x74, 0x715B1F3C},
      {SubsystemCopyForm::C, 0x7C, 0x715B1F3C},
      {SubsystemCopyForm::D, 0x74, 0x715Bu << 1},
  };
  for (const Case& c : cases) {
    const Bytes image = BiosImageBuilder(ImageLayout::Qupa).SubsystemIds(0x715B, 0x1F3C)
                            .SubsystemCopy(c.form).Build();
    EXPECT_EQ(Dword(image, c.offset), c.value);
    // Form D stores each ID shifted left one bit: the subsystem ID at 0x74 (0x715B becomes 0xE2B6)
    // and the vendor ID at 0x80.
    if (c.form == SubsystemCopyForm::D) {
      EXPECT_EQ(Dword(image, 0x80), 0x1F3Cu << 1);
    }
    if (c.form == SubsystemCopyForm::B) {
      EXPECT_NE(Word(image, 0x78), 0x715B);  // form A must not match first
    }
  }
  // With no copy, all of 0x74 to 0x7F stays zero.
  const Bytes none = BiosImageBuilder(ImageLayout::Qupa).SubsystemCopy(SubsystemCopyForm::None)
                         .Build();
  EXPECT_TRUE(std::all_of(none.begin() + 0x74, none.begin() + 0x80,
                          [](uint8_t b) { return b == 0; }));
}

TEST(BiosImageBuilder, TablesAreReachedThroughTheirLists) {
  const Bytes body = {0x10, 0x04, 0x5B, 0x00};  // work space, parameter space, code
  const Bytes image = BiosImageBuilder(ImageLayout::Qupa)
                          .RomHeaderRevision(1, 2)
                          .CommandTable(67, body)
                          .DataTable(4, Bytes(80, 0x22))
                          .MemoryTrainingTable({9, 8, 7})
                          .Build();
  const uint32_t header = Word(image, 0x48);
  // The second RomHeaderRevision argument lands at header+3.
  EXPECT_EQ(image[header + 3], 2);
  const uint32_t commands = Word(image, header + 0x1E);
  const uint32_t data = Word(image, header + 0x20);
  // Each list is a 4-byte head plus one word per slot: 4+2*74 = 152 for commands, 4+2*34 = 72 for
  // data. Slots 74 and 34 are refused at the end of RefusesLayoutsItCannotHold.
  EXPECT_EQ(Word(image, commands), 4 + 2 * 74);
  EXPECT_EQ(Word(image, data), 4 + 2 * 34);

  // Slot 67's word is at commands+4+134. The table starts with its size, 4 plus the 4 body bytes,
  // and the body follows 4 bytes in.
  const uint32_t setVoltage = Word(image, commands + 4 + 2 * 67);
  EXPECT_EQ(Word(image, setVoltage), 4 + body.size());
  EXPECT_TRUE(std::equal(body.begin(), body.end(), image.begin() + setVoltage + 4));
  EXPECT_EQ(Word(image, commands + 4 + 2 * 66), 0);  // absent tables stay 0

  // The 80-byte data table reports 84, its 4-byte head included.
  EXPECT_EQ(Word(image, Word(image, data + 4 + 2 * 4)), 84);
  // The flash utility's memory-training pointer: master data table + 0x3E.
  const uint32_t training = Word(image, data + 0x3E);
  // Three body bytes give size 7 (4 + 3), and the first body byte sits at +4.
  EXPECT_EQ(Word(image, training), 7);
  EXPECT_EQ(image[training + 4], 9);
}

TEST(BiosImageBuilder, IsrBlock) {
  // 0xFD makes 1 + 2 + 0xFD = 0x100, zero modulo 256.
  EXPECT_EQ(tools::IsrCheckByte(1, 2), 0xFD);
  const Bytes image = BiosImageBuilder(ImageLayout::Legacy).ImageSize(0x20000)
                          .Isr(12345, 678).Build();
  // 12345 is 0x3039 and 678 is 0x2A6, stored little-endian; the 20-byte block ends exactly at
  // 0x10000.
  const Bytes expected = {'I', 'S', 'R', 0, 0x39, 0x30, 0, 0, 0xA6, 0x02, 0, 0,
                          0, 0xEF, 'I', 'S', 'R', 0, 0, 0};
  EXPECT_TRUE(std::equal(expected.begin(), expected.end(), image.begin() + 0xFFEC));
  // From 0xFFF0, the ten bytes 0x39, 0x30, 0xA6, 0x02 and 0xEF (zeros aside) sum to 0x200, zero
  // modulo 256.
  EXPECT_EQ(SumOf(Bytes(image.begin() + 0xFFF0, image.begin() + 0xFFFA), 10), 0);
}

TEST(BiosImageBuilder, RefusesLayoutsItCannotHold) {
  const std::vector<std::pair<const char*, BiosImageBuilder>> cases = {
      {"odd BIOS size", BiosImageBuilder().BiosSize(0x8100 - 1)},
      {"BIOS size too large", BiosImageBuilder().BiosSize(0x20000)},
      {"image shorter than BIOS", BiosImageBuilder().ImageSize(0x4000)},
      {"ISR in a 32 KB image", BiosImageBuilder().Isr(1, 2)},
      {"form D over the legacy texts",
       BiosImageBuilder(ImageLayout::Legacy).SubsystemCopy(SubsystemCopyForm::D)},
      {"part number beyond its field",
       BiosImageBuilder().PartNumberOffset(0).PartNumber(std::string(21, '1'))},
      {"part-number offset in the fixed fields", BiosImageBuilder().PartNumberOffset(0x70)},
      {"texts past 0x200", BiosImageBuilder().ProductName(std::string(400, 'p'))},
      {"date into 0x6E", BiosImageBuilder().Date(std::string(30, '2'))},
      {"tables past the BIOS", BiosImageBuilder().BiosSize(0x800).DataTable(4, Bytes(0x400))},
      {"patch past the image", BiosImageBuilder().Patch(0x7FFF, {1, 2})},
  };
  // Each builder accepts its settings; the refusal comes only from Build.
  for (const auto& [name, builder] : cases) {
    EXPECT_THROW(builder.Build(), std::invalid_argument) << name;
  }
  // Out-of-range table indices throw at the call itself, before any Build.
  EXPECT_THROW(BiosImageBuilder().DataTable(34, {}), std::invalid_argument);
  EXPECT_THROW(BiosImageBuilder().CommandTable(74, {}), std::invalid_argument);
}

TEST(Family6ImageBuilder, VarLengthEncoding) {
  // Values up to 0x7F take one byte. Larger ones use 7-bit groups, high group first, with bit 7
  // set on all but the last: 133 = 1*128+5 gives 0x81 0x05, and 0xFFFF = 3,127,127 gives 0x83 0xFF
  // 0x7F.
  const std::vector<std::pair<uint32_t, Bytes>> cases = {
      {0, {0x00}},         {0x7F, {0x7F}},
      {0x80, {0x81, 0x00}}, {133, {0x81, 0x05}},
      {0x3FFF, {0xFF, 0x7F}}, {0x4000, {0x81, 0x80, 0x00}},
      {0xFFFF, {0x83, 0xFF, 0x7F}},
  };
  for (const auto& [value, bytes] : cases) {
    EXPECT_EQ(Family6ImageBuilder::EncodeVarLength(value), bytes) << value;
  }
  EXPECT_THROW(Family6ImageBuilder::EncodeVarLength(0x10000), std::invalid_argument);
}

TEST(Family6ImageBuilder, SizeRecordLayout) {
  // RomSize sets the exact image length.
  const Bytes image = Family6ImageBuilder().RomSize(0x100).Text("T").PartNumber("113-K").Build();
  ASSERT_EQ(image.size(), 0x100u);
  // The length 13 counts the bytes from the 0x02 marker through the part number's NUL.
  const Bytes expected = {0xAA, 0x55, 0, 0, 0, 0, 0,
                          0x01, 13,  // type 1, length
                          0x02, 0, 0, 0, 0, 'T', 0, '1', '1', '3', '-', 'K', 0};
  EXPECT_TRUE(std::equal(expected.begin(), expected.end(), image.begin()));
  EXPECT_EQ(image[expected.size()], 0xFF);

  EXPECT_THROW(Family6ImageBuilder().PartNumber(std::string(200, '1')).Build(),
               std::invalid_argument);
  // A 100-byte ROM size is refused where 0x100 is accepted.
  EXPECT_THROW(Family6ImageBuilder().RomSize(100).Build(), std::invalid_argument);
}

// The command-line program writes what the library builds.
TEST(MkImageProgram, WritesTheBuiltImageAndRefusesBadOptions) {
  // The tool is looked up beside the main binary, and the test is skipped when it was not built.
  const std::filesystem::path program =
      std::filesystem::path(VELMORAN_BINARY).parent_path() / "velmoran-mkimage";
  if (!std::filesystem::exists(program)) {
    GTEST_SKIP() << "velmoran-mkimage not built";
  }
  const std::filesystem::path out =
      std::filesystem::temp_directory_path() / ("mkimage-" + std::to_string(::getpid()) + ".rom");
  const std::string command = program.string() +
                              " --layout=legacy --bios-size=C000 --ssid=715B --svid=1F3C"
                              " --mem-setting=2A51 --part-number=113-B1234-001 --isr=1-2"
                              " --image-size=10000 " + out.string();
  // std::system gives 0 only when the command exited with 0.
  ASSERT_EQ(std::system(command.c_str()), 0);
  std::ifstream file(out, std::ios::binary);
  const Bytes written{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
  std::filesystem::remove(out);
  // The tool takes hex values without a prefix: --bios-size=C000 matches BiosSize(0xC000).
  const Bytes expected = BiosImageBuilder(ImageLayout::Legacy)
                             .BiosSize(0xC000)
                             .ImageSize(0x10000)
                             .SubsystemIds(0x715B, 0x1F3C)
                             .MemSetting(0x2A51)
                             .PartNumber("113-B1234-001")
                             .Isr(1, 2)
                             .Build();
  EXPECT_EQ(written, expected);

  const std::string bad = program.string() + " --layout=legacy --memtrain=01 " + out.string() +
                          " 2>/dev/null";
  EXPECT_NE(std::system(bad.c_str()), 0);
  // A refused run must leave no output file behind.
  EXPECT_FALSE(std::filesystem::exists(out));
}

}  // namespace
