// The image field getters and the family-6 header walk on arbitrary bytes
// taken as a video-BIOS image, with the output buffers the command object
// gives them, and the rewrite of the image sums on a copy.

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "flash/ui/BiosImage.h"
#include "support/FuzzGround.h"

namespace {

// Every text must end inside its field.
void CheckTerminated(const bios_image::Field& field) {
  // memchr scans all field.size() bytes, and finding no zero byte there aborts the run.
  if (std::memchr(field.data(), 0, field.size()) == nullptr) std::abort();
}

// Aborts when a getter reports more characters than the room it was given; the callers pass
// field.size() - 1 so the terminator still fits.
void CheckLength(uint32_t length, size_t room) {
  if (length > room) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace bios_image;
  velmoran_fuzz::FuzzGround::Get();
  const Image image(data, size);

  // These results are discarded; each reader only has to get through arbitrary bytes.
  IsValidImage(image);
  const uint32_t biosSize = ImageBiosSize(image);
  const bool qupa = IsQupaImage(image);
  HeaderSubsystemIds(image, qupa);
  HeaderSSID(image, !qupa);
  MemSetting(image);
  MasterDataTableOffset(image);
  MemoryTrainingTableOffset(image);
  QupaCrcOffset(image);

  Field field{};
  // Each form is asked twice: with the full limit, whose length must fit field.size() - 1, and
  // with the shown limit, whose length may not exceed it.
  for (const PartNumberForm form : {PartNumberForm::Filtered, PartNumberForm::Raw}) {
    CheckLength(GetBIOSPartNumber(image, field, kPartNumberMaxChars, form), field.size() - 1);
    CheckLength(GetBIOSPartNumber(image, field, kShownPartNumberChars, form), kShownPartNumberChars);
  }
  char check[kCheckPartNumberSize];
  GetCheckPartNumber(image, check);
  if (std::memchr(check, 0, sizeof check) == nullptr) std::abort();
  CheckLength(GetBIOSDate(image, field), field.size() - 1);
  CheckLength(GetProductName(image, field), field.size() - 1);
  Field config{};
  // config is a second output the version getter fills; it is not checked.
  CheckLength(GetBIOSVersion(image, field, config), field.size() - 1);
  CheckLength(GetConfigName(image, field), field.size() - 1);
  GetDeviceID(image);

  const ImageInfo info = GetImageInfo(image);
  for (const Field* text : {&info.partNumber, &info.date, &info.configName, &info.version, &info.productName}) {
    CheckTerminated(*text);
  }

  ImageSum8(image, biosSize);
  QupaCrc(image, biosSize);
  std::vector<uint8_t> copy(data, data + size);
  // A rewrite that reports failure must leave the copy byte for byte as the input.
  if (!RewriteImageSums(copy, biosSize) && copy != std::vector<uint8_t>(data, data + size)) std::abort();

  for (uint32_t offset = 0; offset < 8; ++offset) {
    ReadVarLength(image, offset);
    DecodeVarLength(image, offset);
    VarLengthSize(image, offset);
  }
  Field partNumber{};
  WalkFamily6Header(image, partNumber);
  CheckTerminated(partNumber);
  return 0;
}
