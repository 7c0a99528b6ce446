#pragma once
// The identifying fields that -mi and -mb change inside a BIOS image: the
// image's copy of the subsystem IDs near offset 0x74 in its four forms, the
// ROM-header copy, the part-number line and the boot-up message line. The
// command object's edit steps read the ROM into its image buffer and call
// these on it; nothing here touches an adapter.
//
// Callers pass the BIOS (the first BIOS-size bytes of the image): every read
// and write stays inside that span, whatever offsets the image's own
// pointers hold.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "flash/ui/BiosImage.h"

namespace field_edits {

// Subsystem IDs as one value: vendor in bits 0-15, subsystem in bits 16-31
// (PCI configuration dword 0x2C).
inline constexpr uint32_t kSvidMask = 0x0000FFFF;
inline constexpr uint32_t kSsidMask = 0xFFFF0000;
inline constexpr uint32_t kSsidShift = 16;
// The largest subsystem ID that a 14-bit chip's BIOS keeps.
inline constexpr uint32_t kMaxSsid14 = 0x3FFF;

// The chips whose BIOS keeps only 14 bits of the subsystem ID in forms A to
// C (bits 30-31 of the dword hold something else).
bool Is14BitChip(uint16_t deviceId);

enum class CopyForm {
  A,  // dword at 0x76
  B,  // dword at 0x74
  C,  // dword at 0x7C
  D,  // subsystem ID in bits 1-16 at 0x74, vendor in bits 1-16 at 0x80
};

// Which edit looks: the two commands recognise forms A to C differently on
// the 14-bit chips.
enum class Editor { ModifySSID, ModifyBIOS };

struct SubsystemCopy {
  CopyForm form = CopyForm::A;
  uint32_t value = 0;  // the IDs the copy holds
};

// Image offset of the ROM header's copy of the subsystem IDs.
uint32_t HeaderCopyOffset(bios_image::Image image, bool qupa);

// The first form, A to D, whose copy equals the adapter's configuration
// dword or the ROM-header copy; nothing when none does or the header copy
// lies outside the BIOS.
std::optional<SubsystemCopy> FindSubsystemCopy(bios_image::Image image, bool qupa, uint32_t config, bool chip14,
                                               Editor editor);

// Writes the halves of value that are asked for into the copy of the form
// and into the ROM-header copy; bits outside the fields stay.
void WriteSubsystemIds(bios_image::MutableImage image, bool qupa, CopyForm form, bool chip14, uint32_t value,
                       bool ssid, bool svid);

// Writes a new part number. Qupa images: into the text at the word at 0x6E
// (its text and the NULs after it, at most 20 bytes, blank-padded and ended
// with NUL) or into the 20-byte field at 0x80 (NUL-padded). Legacy images:
// CR LF at 0x80 and the text from 0x82, blank-padded to legacySpace
// characters. Answers the space the part number has.
uint32_t WritePartNumber(bios_image::MutableImage image, bool qupa, uint32_t legacySpace, std::string_view partNumber);

// The boot-up message line of a Qupa image.
struct BootMessageLine {
  uint32_t start = 0;
  uint32_t length = 0;  // up to its CR or LF
};
BootMessageLine FindBootMessage(bios_image::Image image);
// The line's text as it is shown: cut at its first pair of blanks.
std::string ShownBootMessage(bios_image::Image image, const BootMessageLine& line);
// Writes the message over the line, cut at the line's end, blank-padded.
void WriteBootMessage(bios_image::MutableImage image, const BootMessageLine& line, std::string_view message);

}  // namespace field_edits
