/*
 * Exercises the bios_image readers on images built by BiosImageBuilder and Family6ImageBuilder.
 * The areas covered are part numbers in raw and filtered form, the product, version, configuration
 * and date texts of Qupa and legacy layouts, the header ids, checksum and CRC rewriting,
 * variable-length numbers, and the Family6 record walk. Readers copy into fixed Field buffers and
 * return the count copied. Images without a valid header yield 0 and leave the buffers as they
 * were. Console messages are captured by installing a ConsoleMachine for the lifetime of a
 * ConsoleCapture.
 */
#include "flash/ui/BiosImage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <optional>
#include <memory>
#include <string>
#include <vector>

#include "platform/Platform.h"
#include "tools/BiosImageBuilder.h"
#include "tools/Family6ImageBuilder.h"

namespace {

using bios_image::Field;
using bios_image::PartNumberForm;
using tools::BiosImageBuilder;
using tools::Family6ImageBuilder;
using tools::ImageLayout;

// The message is printed once per overflowing number read. Cases that both decode and size such a
// number therefore expect two copies.
constexpr char kOverflowMessage[] =
    "\nError: the size of an extensible length variable has been exceeded.\n";

// A machine that only has a console, to see what the image code prints.
class ConsoleMachine : public platform::Machine {
 public:
  explicit ConsoleMachine(std::string& console) : console_(console) {}
  // Every port and memory read gives all-ones, writes are dropped, mapping fails, time stands at
  // zero and no key is ever pressed. Only console text is kept, appended to a string that the
  // caller owns and must keep alive.
  uint32_t PortIn(uint16_t, int) override { return 0xFFFFFFFF; }
  void PortOut(uint16_t, uint32_t, int) override {}
  void Interrupt(uint8_t, platform::Registers&) override {}
  uint32_t MemoryRead(uint64_t, int) override { return 0xFFFFFFFF; }
  void MemoryWrite(uint64_t, uint32_t, int) override {}
  std::optional<uint32_t> MapPhysical(uint64_t, uint32_t) override { return std::nullopt; }
  bool UnmapPhysical(uint32_t) override { return false; }
  uint64_t Nanoseconds() override { return 0; }
  void Sleep(uint64_t) override {}
  platform::TimeOfDay Now() override { return {}; }
  void ConsoleWrite(std::string_view text) override { console_ += text; }
  bool KeyHit() override { return false; }
  int ReadKey() override { return -1; }

 private:
  std::string& console_;
};

class ConsoleCapture {
 public:
  // text_ is declared before scope_, so it is built first and destroyed last. The machine's
  // reference therefore stays valid for as long as the ScopedMachine keeps it installed.
  ConsoleCapture() : scope_(std::make_unique<ConsoleMachine>(text_)) {}
  const std::string& Text() const { return text_; }

 private:
  std::string text_;
  platform::ScopedMachine scope_;
};

// Reads up to the first NUL, so it relies on the reader leaving a terminator inside the field.
// Fields made with {} start all zero.
std::string Text(const Field& field) { return field.data(); }

std::string PartNumber(const std::vector<uint8_t>& image, PartNumberForm form,
                       uint32_t max = bios_image::kPartNumberMaxChars) {
  // Uses the returned count rather than a NUL, so the string has exactly the copied length.
  Field out{};
  const uint32_t n = bios_image::GetBIOSPartNumber(image, out, max, form);
  return std::string(out.data(), n);
}

struct PartNumberCase {
  const char* name;
  ImageLayout layout;
  uint16_t offset;  // Qupa part-number offset
  std::string line;
  std::string raw;
  std::string filtered;
};

// Makes gtest print the case name in failure messages instead of a dump of the struct.
void PrintTo(const PartNumberCase& c, std::ostream* os) { *os << c.name; }

class PartNumberTest : public testing::TestWithParam<PartNumberCase> {};

// The empty product name keeps other text off the part-number line. Raw returns the line up to its
// break. Filtered keeps only the part-number token, and "12-345" and "1-" yield none.
TEST_P(PartNumberTest, RawLineAndFilteredToken) {
  const PartNumberCase& c = GetParam();
  const auto image = BiosImageBuilder(c.layout).PartNumberOffset(c.offset).PartNumber(c.line)
                         .ProductName("").Build();
  EXPECT_EQ(PartNumber(image, PartNumberForm::Raw), c.raw);
  EXPECT_EQ(PartNumber(image, PartNumberForm::Filtered), c.filtered);
}

// The lambda names each instance after its case.
INSTANTIATE_TEST_SUITE_P(
    Lines, PartNumberTest,
    testing::Values(
        // Legacy lines start with CR LF, which are skipped; the token ends at a blank.
        PartNumberCase{"LegacyTokenBeforeText", ImageLayout::Legacy, 0,
                       "113-B1234-001 more text", "113-B1234-001 more text", "113-B1234-001"},
        PartNumberCase{"TokenAfterOtherText", ImageLayout::Legacy, 0, "ABC 113-X", "ABC 113-X",
                       "113-X"},
        PartNumberCase{"NoToken", ImageLayout::Legacy, 0, "12-345", "12-345", ""},
        PartNumberCase{"QupaAtOffset", ImageLayout::Qupa, 0xA0, "113-C0000-100",
                       "113-C0000-100", "113-C0000-100"},
        PartNumberCase{"QupaFixedPlace", ImageLayout::Qupa, 0, "113-D1111-222",
                       "113-D1111-222", "113-D1111-222"},
        PartNumberCase{"LineBreakEndsLine", ImageLayout::Qupa, 0xA0, "113-E2-3\r\n999-",
                       "113-E2-3", "113-E2-3"},
        PartNumberCase{"TooShortToken", ImageLayout::Qupa, 0xA0, "1-", "1-", ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(BiosImagePartNumber, StopsAtMaxAndAtTheOutputBuffer) {
  const auto image = BiosImageBuilder(ImageLayout::Qupa).PartNumber("113-B1234-001").Build();
  // max bounds the copy: a max of 5 keeps "113-B".
  EXPECT_EQ(PartNumber(image, PartNumberForm::Raw, 5), "113-B");

  // A buffer smaller than max bounds the copy; one byte stays for the NUL.
  std::vector<char> small(6, 'x');
  // The 6-byte buffer bounds the copy before max 63 does: 6 - 1 = 5 characters.
  EXPECT_EQ(bios_image::GetBIOSPartNumber(image, small, 63, PartNumberForm::Raw), 5u);
  EXPECT_EQ(std::string(small.data(), 5), "113-B");
}

// The token is copied when the line holds one, and the whole line otherwise. The 40-digit line is
// cut to its first 31 characters. The result must be NUL-terminated, which the 'x' fill would
// expose if it were not.
TEST(BiosImagePartNumber, CheckTextCopiesTheLineOrTheToken) {
  struct Case {
    std::string line;
    std::string expected;
  } cases[] = {
      {"113-B1234-001 more text", "113-B1234-001"},
      {"board 113-Q", "113-Q"},
      {"no part number here", "no part number here"},
      {"0123456789012345678901234567890123456789", "0123456789012345678901234567890"},
  };
  for (const Case& c : cases) {
    const auto image = BiosImageBuilder(ImageLayout::Legacy).PartNumber(c.line).ProductName("")
                           .Build();
    std::array<char, bios_image::kFieldSize> out;
    out.fill('x');
    bios_image::GetCheckPartNumber(image, out);
    EXPECT_EQ(std::string(out.data()), c.expected) << c.line;
  }
}

TEST(BiosImageTexts, QupaImageFields) {
  const auto image = BiosImageBuilder(ImageLayout::Qupa)
                         .DeviceId(0x9442)
                         .Date("2007/01/30 11:05")
                         .ProductName("Qel  graphic   board")
                         .Version("010.062.000.001")
                         .ConfigName("C17701.BIN")
                         .Build();
  ASSERT_TRUE(bios_image::IsQupaImage(image));
  Field out{};
  // Runs of blanks collapse to one, so the 20 characters become 17.
  EXPECT_EQ(bios_image::GetProductName(image, out), 17u);
  EXPECT_EQ(Text(out), "Qel graphic board");
  bios_image::GetBIOSVersion(image, out);
  EXPECT_EQ(Text(out), "010.062.000.001");
  bios_image::GetConfigName(image, out);
  EXPECT_EQ(Text(out), "C17701.BIN");
  EXPECT_EQ(bios_image::GetDeviceID(image), 0x9442u);

  // GetImageInfo gathers the same texts and the device id into one struct.
  const bios_image::ImageInfo info = bios_image::GetImageInfo(image);
  EXPECT_EQ(info.deviceId, 0x9442u);
  // No part number is set here, so this one is the builder's own.
  EXPECT_EQ(Text(info.partNumber), "113-A1234-101");
  EXPECT_EQ(Text(info.date), "2007/01/30 11:05");
  EXPECT_EQ(Text(info.configName), "C17701.BIN");
  EXPECT_EQ(Text(info.version), "010.062.000.001");
  EXPECT_EQ(Text(info.productName), "Qel graphic board");
}

TEST(BiosImageTexts, QupaTextListStartsAt0x94WithoutPartNumberOffset) {
  // The version is still found in the text list when the part-number offset is 0.
  const auto image = BiosImageBuilder(ImageLayout::Qupa).PartNumberOffset(0).Version("1.2.3")
                         .Build();
  Field out{};
  bios_image::GetBIOSVersion(image, out);
  EXPECT_EQ(Text(out), "1.2.3");
}

TEST(BiosImageTexts, QupaVersionWithoutVerStartsAtTheText) {
  // The texts are laid down in this order. The fourth, between CR LF pairs, is the product name,
  // the seventh is the version and the eighth is the configuration name.
  const std::vector<std::string> texts = {"a", "b", "c", "\r\nboard\r\n", "e", "f",
                                          "0123456789012345678901VER9", "X.BIN"};
  const auto image = BiosImageBuilder(ImageLayout::Qupa).Texts(texts).Build();
  Field out{};
  bios_image::GetBIOSVersion(image, out);
  EXPECT_EQ(Text(out), "0123456789012345678901VER9");  // "VER" lies past the 20-byte search
  bios_image::GetConfigName(image, out);
  EXPECT_EQ(Text(out), "X.BIN");
}

struct LegacyCase {
  const char* name;
  std::vector<std::string> texts;
  std::string version;
  std::string candidate;
  std::string config;
  std::string product;
};

void PrintTo(const LegacyCase& c, std::ostream* os) { *os << c.name; }

class LegacyTextTest : public testing::TestWithParam<LegacyCase> {};

// For legacy images, GetBIOSVersion also fills a candidate, the token after the version. ImageInfo
// can fall back on it for the configuration name.
TEST_P(LegacyTextTest, VersionConfigurationAndProduct) {
  const LegacyCase& c = GetParam();
  const auto image = BiosImageBuilder(ImageLayout::Legacy).Texts(c.texts).Build();
  ASSERT_FALSE(bios_image::IsQupaImage(image));
  Field version{};
  Field candidate{};
  Field config{};
  Field product{};
  bios_image::GetBIOSVersion(image, version, candidate);
  EXPECT_EQ(Text(version), c.version);
  EXPECT_EQ(Text(candidate), c.candidate);
  bios_image::GetConfigName(image, config);
  EXPECT_EQ(Text(config), c.config);
  bios_image::GetProductName(image, product);
  EXPECT_EQ(Text(product), c.product);
}

// "VER" and "VR" prefixes are dropped from the version. An undotted candidate is cut to four
// characters, so "ABCDEFG" becomes "ABCD". A configuration name needs a dot: "AB.C" is refused,
// and "C12345.BINX" is cut to "C12345.BIN". The product line drops line breaks and collapses
// blanks, so "X  Y\nZ" becomes "X YZ".
INSTANTIATE_TEST_SUITE_P(
    Texts, LegacyTextTest,
    testing::Values(
        LegacyCase{"VersionAndConfigToken",
                   {"\r\n113-A1234-101 Board", "VER012.034.000 C12345.BIN",
                    "Board config  C12345.BINX"},
                   "012.034.000", "C12345.BIN", "C12345.BIN", "113-A1234-101 Board"},
        LegacyCase{"VrAndUndottedCandidate",
                   {"\r\nX  Y\nZ", "BIOS VR7.1 ABCDEFG", "no name here"},
                   "7.1", "ABCD", "", "X YZ"},
        LegacyCase{"NoVersionLetters", {"\r\nP", "1.00 AB", "NAME.ROM"}, "1.00", "AB",
                   "NAME.ROM", "P"},
        LegacyCase{"VersionEndsAtNul", {"\r\nP", "VER5", "cfg.bin"}, "5", "", "cfg.bin", "P"},
        LegacyCase{"DotWithoutExtension", {"\r\nP", "VER5 A.B", "AB.C"}, "5", "A.B", "", "P"}),
    [](const auto& info) { return std::string(info.param.name); });

// The 21-character part number is cut to 17 characters and the date to 16. The third text holds no
// name, so the configuration name comes from the candidate "C9.BIN" after the version.
TEST(BiosImageTexts, ImageInfoCutsAndFallsBackToTheVersionCandidate) {
  const auto image = BiosImageBuilder(ImageLayout::Legacy)
                         .Date("2005/07/12 10:22:33 extra")
                         .Texts({"\r\n113-ABCDEFGHIJKLMNOP-1 Board", "VER1.0 C9.BIN", "none"})
                         .Build();
  const bios_image::ImageInfo info = bios_image::GetImageInfo(image);
  EXPECT_EQ(Text(info.partNumber), "113-ABCDEFGHIJKLM");
  EXPECT_EQ(Text(info.date), "2005/07/12 10:22");
  EXPECT_EQ(Text(info.configName), "C9.BIN");
  EXPECT_EQ(Text(info.version), "1.0");
}

TEST(BiosImageTexts, DateEndsAtFirstNonPrintableByte) {
  // The 0x01 byte ends the date after the seven characters "2005/07".
  const auto image = BiosImageBuilder(ImageLayout::Legacy).Date("2005/07\x01" "12").Build();
  Field out{};
  EXPECT_EQ(bios_image::GetBIOSDate(image, out), 7u);
}

// Three broken images: one with signature byte 1 changed, one with size byte 2 zeroed, and one
// only two bytes long. Every reader returns 0, the 'x'-filled buffer stays unchanged, and
// ImageInfo's texts are empty.
TEST(BiosImageTexts, InvalidImagesLeaveTheBuffersAlone) {
  const auto valid = BiosImageBuilder(ImageLayout::Qupa).Build();
  auto badSignature = valid;
  badSignature[1] = 0x55;
  auto zeroSize = valid;
  zeroSize[2] = 0;
  std::vector<uint8_t> tooShort = {0x55, 0xAA};
  for (const std::vector<uint8_t>* image : {&badSignature, &zeroSize, &tooShort}) {
    Field out;
    out.fill('x');
    const Field before = out;
    EXPECT_EQ(bios_image::GetBIOSPartNumber(*image, out, 63, PartNumberForm::Raw), 0u);
    EXPECT_EQ(bios_image::GetBIOSDate(*image, out), 0u);
    EXPECT_EQ(bios_image::GetProductName(*image, out), 0u);
    // The same buffer serves as both version and candidate, since neither may be written.
    EXPECT_EQ(bios_image::GetBIOSVersion(*image, out, out), 0u);
    EXPECT_EQ(bios_image::GetConfigName(*image, out), 0u);
    EXPECT_EQ(bios_image::GetDeviceID(*image), 0u);
    EXPECT_EQ(out, before);
    const bios_image::ImageInfo info = bios_image::GetImageInfo(*image);
    EXPECT_EQ(Text(info.partNumber) + Text(info.version) + Text(info.productName), "");
  }
}

// Texts longer than the fields, and images that end inside a text, are cut
// at the field and at the image end (the sanitizers watch the reads).
TEST(BiosImageTexts, CopiesAreBoundedByFieldAndImage) {
  // 70 characters are more than the 63 that a Field holds next to its NUL.
  const std::string longText(70, 'V');
  const auto qupa = BiosImageBuilder(ImageLayout::Qupa)
                        .Texts({"a", "b", "c", "\r\n" + longText, "e", "f", "VER" + longText,
                                longText + ".BIN"})
                        .Patch(0x50, std::vector<uint8_t>(30, 'D'))
                        .Build();
  Field out{};
  // Each Qupa text stops at 63 characters.
  EXPECT_EQ(bios_image::GetProductName(qupa, out), 63u);
  EXPECT_EQ(bios_image::GetBIOSVersion(qupa, out), 63u);
  EXPECT_EQ(bios_image::GetConfigName(qupa, out), 63u);
  std::array<char, 16> date{};
  // The 30 printable bytes at 0x50 are more than a 16-byte buffer can take. So 15 characters are
  // copied and one byte stays free for the NUL.
  EXPECT_EQ(bios_image::GetBIOSDate(qupa, date), 15u);

  const auto legacy = BiosImageBuilder(ImageLayout::Legacy)
                          .Texts({"\r\nP", "VER1 " + longText, "x " + longText + ".BIN"})
                          .Build();
  Field candidate{};
  bios_image::GetBIOSVersion(legacy, out, candidate);
  // The candidate after "VER1 " is cut to four characters, like any undotted candidate.
  EXPECT_EQ(Text(candidate), longText.substr(0, 4));
  EXPECT_EQ(bios_image::GetConfigName(legacy, out), 63u);

  // The image ends in the middle of the text list: texts stop at its end.
  const std::vector<uint8_t> cut(legacy.begin(), legacy.begin() + 0x90);
  // At 0x90 bytes the third text lies beyond the image, so no configuration name is found. The
  // version "1" and its candidate are still read.
  EXPECT_EQ(bios_image::GetConfigName(cut, out), 0u);
  EXPECT_EQ(bios_image::GetBIOSVersion(cut, out, candidate), 1u);
  EXPECT_EQ(Text(candidate), "VVVV");
}

TEST(BiosImageHeader, SubsystemMemorySettingAndTrainingTable) {
  const auto legacy = BiosImageBuilder(ImageLayout::Legacy).SubsystemIds(0x715B, 0x1F3C)
                          .MemSetting(0x2A51).Build();
  // The legacy header pairs subsystem id 0x715B with vendor 0x1F3C into 0x715B1F3C. The bool
  // selects the Qupa header instead.
  EXPECT_EQ(bios_image::HeaderSubsystemIds(legacy, false), 0x715B1F3Cu);
  EXPECT_EQ(bios_image::HeaderSSID(legacy, false), 0x715B);
  EXPECT_EQ(bios_image::MemSetting(legacy), 0x2A51);

  const std::vector<uint8_t> body = {1, 2, 3, 4, 5, 6};
  const auto qupa = BiosImageBuilder(ImageLayout::Qupa).SubsystemIds(0x0B12, 0x1F3C)
                        .MemoryTrainingTable(body).Build();
  EXPECT_EQ(bios_image::HeaderSSID(qupa, true), 0x0B12);
  // The table's first word is its length including its 4-byte header, 4 + 6 = 10, and the body
  // follows directly after that header.
  const uint32_t table = bios_image::MemoryTrainingTableOffset(qupa);
  ASSERT_NE(table, 0u);
  EXPECT_EQ(bios_image::Word(qupa, table), 4 + body.size());
  EXPECT_TRUE(std::equal(body.begin(), body.end(), qupa.begin() + table + 4));
}

TEST(BiosImageSums, BuilderSumsAgreeWithTheRewrite) {
  // Rewriting the sums of an untouched image must reproduce it byte for byte, so the builder and
  // RewriteImageSums have to compute the same checksum and CRC.
  for (const ImageLayout layout : {ImageLayout::Legacy, ImageLayout::Qupa}) {
    const auto built = BiosImageBuilder(layout).BiosSize(0x10000).ImageSize(0x20000)
                           .Isr(12345, 678).Build();
    auto rewritten = built;
    ASSERT_TRUE(bios_image::RewriteImageSums(rewritten, bios_image::ImageBiosSize(rewritten)));
    EXPECT_EQ(rewritten, built);
  }
}

TEST(BiosImageSums, RewriteAfterAChange) {
  auto image = BiosImageBuilder(ImageLayout::Qupa).Build();
  const uint32_t size = bios_image::ImageBiosSize(image);
  // Flipping bits at 0x7A invalidates both sums. After the rewrite, the 8-bit sum over size is 0
  // again.
  image[0x7A] ^= 0x03;
  ASSERT_TRUE(bios_image::RewriteImageSums(image, size));
  EXPECT_EQ(bios_image::ImageSum8(image, size), 0);

  // The CRC covers the image with the checksum byte and the CRC field at 0.
  const uint32_t crcAt = bios_image::QupaCrcOffset(image);
  const uint32_t stored = bios_image::Dword(image, crcAt);
  auto zeroed = image;
  zeroed[bios_image::kChecksumOffset] = 0;
  std::fill_n(zeroed.begin() + crcAt, 4, 0);
  EXPECT_EQ(stored, bios_image::QupaCrc(zeroed, size));
  EXPECT_NE(stored, 0u);

  // A 512-byte legacy image.
  std::vector<uint8_t> small(512, 0x5A);
  // As in a PCI option-ROM header, byte 2 gives the length in 512-byte blocks, one here. The false
  // argument asks for the 8-bit sum alone.
  small[0] = 0x55;
  small[1] = 0xAA;
  small[2] = 1;
  ASSERT_TRUE(bios_image::RewriteImageSums(small, 512, false));
  EXPECT_EQ(bios_image::ImageSum8(small, 512), 0);
}

TEST(BiosImageSums, CrcRotatesLeftAndXors) {
  const std::vector<uint8_t> bytes = {0x80, 0x00, 0x01};
  // 0x80 -> rotl 0x100 ^ 0 -> rotl 0x200 ^ 1
  EXPECT_EQ(bios_image::QupaCrc(bytes, 3), 0x201u);
  std::vector<uint8_t> top(33, 0);
  top[0] = 0x80;  // bit 7 reaches bit 31 after 24 rotations, bit 0 after 25
  EXPECT_EQ(bios_image::QupaCrc(top, 26), 1u);
}

TEST(BiosImageSums, RefusedWhenFieldsLieOutsideTheImage) {
  auto image = BiosImageBuilder(ImageLayout::Qupa).Build();
  const auto before = image;
  // A size 512 bytes past the end of the image is refused.
  EXPECT_FALSE(bios_image::RewriteImageSums(image, static_cast<uint32_t>(image.size()) + 512));
  // Pointing the CRC field at 0xFFFE puts it outside a 0x400 image. The Qupa rewrite is refused,
  // and the image stays exactly as patched.
  image[bios_image::RomHeaderOffset(image) + bios_image::kQupaCrcPointerOffset] = 0xFE;
  image[bios_image::RomHeaderOffset(image) + bios_image::kQupaCrcPointerOffset + 1] = 0xFF;
  const auto patched = image;
  EXPECT_FALSE(bios_image::RewriteImageSums(image, 0x400));
  EXPECT_EQ(image, patched);
  EXPECT_TRUE(bios_image::RewriteImageSums(image, 0x400, false));  // legacy sums need no CRC
}

// One encoded number, with its decoded value, its byte count and whether decoding it overflows.
struct VarLengthCase {
  std::vector<uint8_t> bytes;
  uint32_t value;
  uint32_t size;
  bool overflow;
};

// Each byte adds seven bits, most significant first, for as long as the high bit is set. For
// example, 0x81 0x05 gives 1 << 7 | 5 = 133, and 0x83 0xFF 0x7F gives 3 << 14 | 0x7F << 7 | 0x7F =
// 0xFFFF. 0x84 0x80 0x00 would give 0x10000, and 0x80 0x80 0x80 still has the high bit set in its
// third byte. Both overflow and decode to 0.
TEST(BiosImageVarLength, DecodesAndReportsOverflow) {
  const VarLengthCase cases[] = {
      {{0x05}, 5, 1, false},
      {{0x81, 0x05}, 133, 2, false},
      {{0xFF, 0x7F}, 0x3FFF, 2, false},
      {{0x83, 0xFF, 0x7F}, 0xFFFF, 3, false},
      {{0x84, 0x80, 0x00}, 0, 3, true},
      {{0x80, 0x80, 0x80}, 0, 3, true},
      {{0x81}, 128, 2, false},  // the image ends: the missing byte reads as 0
  };
  for (const VarLengthCase& c : cases) {
    // Each case gets a fresh capture, so the text holds only that case's messages. Both calls
    // print on overflow.
    ConsoleCapture console;
    EXPECT_EQ(bios_image::DecodeVarLength(c.bytes, 0), c.value);
    EXPECT_EQ(bios_image::VarLengthSize(c.bytes, 0), c.size);
    const std::string expected =
        c.overflow ? std::string(kOverflowMessage) + kOverflowMessage : std::string();
    EXPECT_EQ(console.Text(), expected) << testing::PrintToString(c.bytes);
  }
}

TEST(BiosImageFamily6, WalkFindsTheSizeRecord) {
  Field pn{};
  const auto first = Family6ImageBuilder().RomSize(0x100).ImageSize(512).Build();
  // The walk returns the size record's value and copies the part number alongside it. With the
  // builder's defaults, the part number is "113-K0001-001".
  EXPECT_EQ(bios_image::WalkFamily6Header(first, pn), 0x100u);
  EXPECT_EQ(Text(pn), "113-K0001-001");

  // Records of other types placed before the size record are walked past.
  const auto later = Family6ImageBuilder()
                         .Record(3, {1, 2, 3})
                         .Record(0x90, std::vector<uint8_t>(200, 0x11))
                         .RomSize(0x80)
                         .PartNumber("113-K0002-002")
                         .ImageSize(512)
                         .Build();
  EXPECT_EQ(bios_image::WalkFamily6Header(later, pn), 0x80u);
  EXPECT_EQ(Text(pn), "113-K0002-002");
}

TEST(BiosImageFamily6, WalkEndsWithoutResult) {
  ConsoleCapture console;
  Field pn{};
  pn.fill('x');
  // A record whose length wraps the position back to the start.
  const auto wrap = Family6ImageBuilder().Record(2, std::vector<uint8_t>(505, 0))
                        .WithoutSizeRecord().ImageSize(1024).Build();
  // The walk ends without a result and prints nothing.
  EXPECT_FALSE(bios_image::WalkFamily6Header(wrap, pn));
  EXPECT_EQ(console.Text(), "");

  // An overflowing length stops the walk instead of serving as a size.
  const auto overflow = Family6ImageBuilder().RawRecord({0x02, 0xFF, 0xFF, 0xFF}).ImageSize(512)
                            .Build();
  // 0xFF 0xFF 0xFF is an overflowing length: the walk returns false and prints one message.
  EXPECT_FALSE(bios_image::WalkFamily6Header(overflow, pn));
  EXPECT_EQ(console.Text(), kOverflowMessage);

  // Without a type-1 record the chain runs into the blank EEPROM's 0xFF.
  const auto none = Family6ImageBuilder().Record(2, {0}).WithoutSizeRecord().ImageSize(512)
                        .Build();
  // The capture accumulates, so it now holds one message from the previous walk and one from this
  // walk. The part-number buffer is never written.
  EXPECT_FALSE(bios_image::WalkFamily6Header(none, pn));
  EXPECT_EQ(console.Text(), std::string(kOverflowMessage) + kOverflowMessage);
  EXPECT_EQ(pn[0], 'x');
}

TEST(BiosImageFamily6, PartNumberIsBoundedByTheField) {
  const std::string longPn(200, '7');
  const auto image = Family6ImageBuilder().PartNumber(longPn).ImageSize(512).Build();
  Field pn{};
  // With no RomSize set, the walk reports 128. The 200-character part number is cut to the 63
  // characters the field holds next to its NUL.
  EXPECT_EQ(bios_image::WalkFamily6Header(image, pn), 128u);
  EXPECT_EQ(Text(pn), longPn.substr(0, 63));
}

}  // namespace
