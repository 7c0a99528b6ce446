/*
 * Updates the firmware of a microcontroller reached over CGenI2C, driving its reset and program
 * pins through one of three GPIO register sets. Write settles the two pins, taking any pin still
 * at -1 from the video BIOS tables, lets ChooseGpio pick the register set, and hands over to Run.
 * Run resets the controller, reads its version and, outside query mode, enters program mode. A
 * chunk below offset 0x4000 is then sent in packets of up to eight bytes, after erasing every
 * sector when it starts at 0; a call at 0x4000 or above sends the finish command instead. Run
 * saves the pin registers that RestorePins writes back.
 */
#include "flash/drivers/CSiI1930.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <vector>

#include "flash/drivers/CGenI2C.h"
#include "hwaccess/Format.h"
#include "platform/Platform.h"

namespace flash {
namespace {

// Chip registers.
constexpr uint32_t kGpioMask = 0x198;
constexpr uint32_t kGpioEnable = 0x1A0;
constexpr uint32_t kRomControl = 0x1C0;
constexpr uint32_t kClockIndex = 0x08;
constexpr uint32_t kClockData = 0x0C;
constexpr uint32_t kRomIndex = 0xA8;
constexpr uint32_t kRomData = 0xAC;

// Controller registers.
constexpr uint8_t kVersionHigh = 0x1D;
constexpr uint8_t kVersionLow = 0x1E;
constexpr uint8_t kPacketRegister = 0x40;
constexpr uint8_t kCommand = 0x49;
constexpr uint8_t kSectorLow = 0x4A;
constexpr uint8_t kRange = 0x50;
constexpr uint8_t kChecksumResult = 0x54;

constexpr uint8_t kEraseSector = 0x81;
constexpr uint8_t kComputeChecksum = 0x82;
constexpr uint8_t kProgramCommand = 0x0B;
constexpr uint8_t kFinishCommand = 0x07;
constexpr uint8_t kStatusDone = 4;
constexpr uint8_t kStatusNone = 0xFF;
// The data fills packet bytes 0 to 7, the command goes in byte 9 and the address in bytes 10 and
// 11; the other bytes stay zero.
constexpr uint32_t kCommandOffset = 9;  // of the packet

constexpr uint32_t kImageSize = 0x20000;
constexpr uint32_t kFirmwareArea = 0x4000;
// The controller's flash: 32 KB in sectors of 0x80 bytes, all erased.
constexpr uint32_t kFlashEnd = 0x8000;
constexpr uint32_t kSectorSize = 0x80;
// 0x8000 / 0x80 = 256 sectors, erased one by one from address 0.
constexpr uint32_t kSectors = kFlashEnd / kSectorSize;
// Highest bit of a 32-bit GPIO register, so a valid pin can always be shifted into a mask.
constexpr uint32_t kMaxPin = 31;
constexpr uint32_t kPacketData = 8;

constexpr uint32_t kResetMs = 8;
constexpr uint32_t kProgramModeMs = 35;
// kSends counts the first send of a packet plus its three retries.
constexpr uint32_t kSends = 4;
constexpr uint32_t kStatusRetries = 14;
constexpr uint32_t kErasePolls = 40;
constexpr uint32_t kFinishPolls = 700;

// GPIO register sets A, B and C: the pin bits are set in the first two
// registers, the pin levels driven in the third.
struct PinRegisters {
  uint32_t first;
  uint32_t second;
  uint32_t level;
};
// Indexed by gpio_set: 0 = A, 1 = B, 2 = C.
constexpr PinRegisters kSets[] = {{0x198, 0x1A0, 0x19C}, {0xC54, 0xC5C, 0xC58}, {0x7DE0, 0x7DE8, 0x7DE4}};

// Little-endian 16-bit value. A second byte past the image clears ok and gives 0; a later success
// never sets ok back, so one bad offset fails a whole chain of lookups.
uint32_t Word(const std::vector<uint8_t>& image, uint32_t offset, bool& ok) {
  if (offset + 1 >= image.size()) {
    ok = false;
    return 0;
  }
  return image[offset] | uint32_t{image[offset + 1]} << 8;
}

uint8_t Byte(const std::vector<uint8_t>& image, uint32_t offset, bool& ok) {
  if (offset >= image.size()) {
    ok = false;
    return 0;
  }
  return image[offset];
}

// Console lines go straight to the console, as the progress of a long
// operation; they are not part of the log.
void Say(const char* format, ...) __attribute__((format(printf, 1, 2)));
void Say(const char* format, ...) {
  va_list args;
  va_start(args, format);
  platform::ConsoleWrite(hwaccess::FormatV(format, args));
  va_end(args);
}

}  // namespace

CSiI1930::CSiI1930(CGenI2C* i2c) : i2c(i2c) {}

CSiI1930::~CSiI1930() = default;

// Maps GPIO 0x12 to 0x1A through the fixed table and 0x1B to 0x22 by subtracting 0x13, e.g. 0x1B
// gives bit 8 and 0x22 bit 15; any other number is returned unchanged.
uint32_t CSiI1930::MapGpioPin(uint32_t gpio) {
  switch (gpio) {
    case 0x12: return 1;
    case 0x13: return 0;
    case 0x14: return 5;
    case 0x15: return 4;
    case 0x16: return 2;
    case 0x17: return 3;
    case 0x18: return 0x10;
    case 0x19: return 0x12;
    case 0x1A: return 0x11;
    default: return gpio >= 0x1B && gpio <= 0x22 ? gpio - 0x13 : gpio;
  }
}

int CSiI1930::FindGpioPins(const std::vector<uint8_t>& image) {
  bool ok = true;
  // An image too short for these bytes reads 0 here and fails the signature test.
  if (Byte(image, 0, ok) != 0x55 || Byte(image, 1, ok) != 0xAA) return 0;
  const uint32_t header = Word(image, 0x48, ok);
  static constexpr char kSignature[] = "QUPA";
  for (uint32_t i = 0; i < 4; ++i) {
    if (Byte(image, header + 4 + i, ok) != static_cast<uint8_t>(kSignature[i])) return 0;
  }
  const uint32_t list = Word(image, header + 0x20, ok);
  const uint32_t objectTable = Word(image, list + 0x30, ok);
  const uint32_t objects = Word(image, objectTable + 10, ok);
  const uint32_t count = Byte(image, objects, ok);
  uint32_t records = 0;
  bool found = false;
  // Entries start at objects + 4, eight bytes each: a 16-bit id, then at +4 the offset of its
  // records. Only the first entry with id 0x2111 is used.
  for (uint32_t i = 0; i < count && ok && !found; ++i) {
    if (Word(image, objects + 8 * i + 4, ok) == 0x2111) {
      records = Word(image, objects + 8 * i + 8, ok);
      found = ok;
    }
  }
  if (!found) return 0;
  // Records are four bytes each, scanned with the object count as bound. The first of type 9 gives
  // the reset GPIO at +4 and the program GPIO at +6, each an index into the four-byte entries of
  // the pin table at list + 0x1C, whose pin number sits at +2.
  for (uint32_t j = 0; j < count && ok; ++j) {
    if (Byte(image, records + 4 * j, ok) != 9) continue;
    const uint32_t resetGpio = Byte(image, records + 4 * j + 4, ok);
    const uint32_t programGpio = Byte(image, records + 4 * j + 6, ok);
    const uint32_t pins = Word(image, list + 0x1C, ok);
    const int32_t reset = Byte(image, pins + 4 * resetGpio + 2, ok);
    const int32_t program = Byte(image, pins + 4 * programGpio + 2, ok);
    if (!ok) return 0;
    // Pins given by the caller stay; only a field still at -1 takes the BIOS value.
    if (reset_pin == -1) reset_pin = reset;
    if (program_pin == -1) program_pin = program;
    return 1;
  }
  return 0;
}

// The video BIOS that describes the pins: the adapter's ROM when its ROM
// port shows the option-ROM signature (one byte per read, or the first word
// of a dword read), else the legacy copy at 0xC0000.
bool CSiI1930::LoadBios(std::vector<uint8_t>& image) {
  flash->WriteReg(kRomIndex, 0);
  const uint32_t first = flash->ReadReg(kRomData);
  const uint32_t second = flash->ReadReg(kRomData);
  // Bytes 0x55 then 0xAA from two reads, or 0xAA55 in the low word of the first read, count as the
  // option-ROM signature. The result also becomes Write's imageFlag.
  const bool inRom = ((first & 0xFF) == 0x55 && (second & 0xFF) == 0xAA) || (first & 0xFFFF) == 0xAA55;
  if (inRom) {
    flash->ReadRomBlock(0, image.data(), kImageSize);
  } else {
    flash->ReadVideoBios(0, image.data(), kImageSize);
  }
  return inRom;
}

bool CSiI1930::ChooseGpio(bool known, bool clockFlag, bool imageFlag) {
  if (alt_gpio == 1) {
    gpio_set = 2;
    reset_pin = 8;
    program_pin = 0;
  } else if (known) {
    // Pins kept from the video BIOS keep the set chosen with them.
    if (!bios_pins) gpio_set = clockFlag ? 1 : 0;
  } else {
    bios_pins = true;
    // Pins below 0x12 are used as raw bits. A reset pin of 0x14 with a program pin of 0x19 takes
    // the last branch: set B, reset bit 5 and program bit 0x12.
    if (reset_pin < 0x12 || (program_pin < 0x12 && imageFlag && !clockFlag)) {
      gpio_set = 0;
    } else if (program_pin < 0x12) {
      gpio_set = 1;
    } else {
      gpio_set = 1;
      reset_pin = static_cast<int32_t>(MapGpioPin(static_cast<uint32_t>(reset_pin)));
      program_pin = static_cast<int32_t>(MapGpioPin(static_cast<uint32_t>(program_pin)));
    }
  }
  // Rejecting pins outside 0 to 31 keeps the shifts in Run defined.
  const auto valid = [](int32_t pin) { return pin >= 0 && static_cast<uint32_t>(pin) <= kMaxPin; };
  return valid(reset_pin) && valid(program_pin);
}

uint32_t CSiI1930::Write(const uint8_t* data, uint32_t offset, uint32_t length) {
  // A chunk below 0x4000 must end by 0x4000: offset 0x3FF8 passes with length 8 but returns 0 with
  // length 16.
  if (offset < kFirmwareArea && length > kFirmwareArea - offset) return 0;
  const bool known = reset_pin != -1 && program_pin != -1;
  const uint32_t savedMask = flash->ReadReg(kGpioMask);
  const uint32_t savedEnable = flash->ReadReg(kGpioEnable);
  const uint32_t savedRom = flash->ReadReg(kRomControl);
  // The ROM control's top byte becomes 0x0C and bits 8 to 10 of the GPIO mask and enable are
  // cleared only while the BIOS and clock bit are read; all three are written back before
  // ChooseGpio.
  flash->WriteReg(kRomControl, (savedRom & 0x00FFFFFF) | 0x0C000000);
  flash->WriteReg(kGpioMask, savedMask & ~0x700u);
  flash->WriteReg(kGpioEnable, savedEnable & ~0x700u);
  // Selects index 0x33 in the clock register pair, keeping its upper bits; a clear bit 3 of the
  // data sets clockFlag, which leads ChooseGpio to set B.
  flash->WriteReg(kClockIndex, (flash->ReadReg(kClockIndex) & ~0x3Fu) | 0x33);
  const bool clockFlag = (flash->ReadReg(kClockData) & 0x8) == 0;
  bool imageFlag = false;
  bool found = true;
  // With both pins given, no BIOS is read and found stays true.
  if (!known) {
    std::vector<uint8_t> image(kImageSize);
    imageFlag = LoadBios(image);
    found = FindGpioPins(image) == 1;
  }
  flash->WriteReg(kRomControl, savedRom);
  flash->WriteReg(kGpioMask, savedMask);
  flash->WriteReg(kGpioEnable, savedEnable);
  if (!found || !ChooseGpio(known, clockFlag, imageFlag)) return 0;
  return Run(data, offset, length);
}

void CSiI1930::SetLevel(uint32_t mask, bool high) {
  const uint32_t reg = kSets[gpio_set].level;
  const uint32_t level = flash->ReadReg(reg);
  flash->WriteReg(reg, high ? level | mask : level & ~mask);
}

void CSiI1930::RestorePins() {
  flash->WriteReg(kSets[gpio_set].first, saved_first);
  flash->WriteReg(kSets[gpio_set].second, saved_second);
}

uint32_t CSiI1930::Run(const uint8_t* data, uint32_t offset, uint32_t length) {
  const PinRegisters& set = kSets[gpio_set];
  const uint32_t resetMask = 1u << reset_pin;
  const uint32_t programMask = 1u << program_pin;
  saved_first = flash->ReadReg(set.first);
  saved_second = flash->ReadReg(set.second);
  // Both pins are set in the first and second registers of the set before their levels are driven;
  // the earlier values are kept for RestorePins.
  for (const uint32_t reg : {set.first, set.second}) {
    const uint32_t value = flash->ReadReg(reg) | resetMask | programMask;
    Say("Result %X\n", value);
    flash->WriteReg(reg, value);
  }
  const uint32_t level = flash->ReadReg(set.level);
  Say("Result %X %X %X\n", level, ~resetMask, level & ~resetMask);
  // Reset pulse: low for two kResetMs delays, then high and one more delay before the controller
  // is addressed.
  SetLevel(resetMask, false);
  flash->Delay(kResetMs);
  flash->Delay(kResetMs);
  SetLevel(resetMask, true);
  Say("Result %X\n", flash->ReadReg(set.level));
  flash->Delay(kResetMs);

  const uint8_t zero = 0;
  i2c->Write(&zero, kVersionLow, 1, 0);
  version = GetFirmwareVersion();
  // The version becomes the result, returned before the program pin is lowered; query clears
  // itself so the next Write programs.
  if (query == 1) {
    query = 0;
    return version;
  }
  // Holding the program pin low enters program mode; every path below raises it again and restores
  // the pins.
  SetLevel(programMask, false);
  flash->Delay(kProgramModeMs);
  if (offset >= kFirmwareArea) return Finish(length, resetMask, programMask);
  // Only the chunk at offset 0 erases the controller flash first; the erase result is not checked,
  // so Program runs either way.
  if (offset == 0) EraseSectors();
  const uint32_t done = Program(data, offset, length);
  SetLevel(programMask, true);
  RestorePins();
  return done;
}

bool CSiI1930::WriteRegister(uint8_t reg, const uint8_t* data, uint32_t length) {
  return i2c->Write(data, reg, length, 0) == length;
}

bool CSiI1930::ReadRegister(uint8_t reg, uint8_t* data, uint32_t length) {
  return i2c->Read(data, reg, length, 0) == length;
}

uint16_t CSiI1930::GetFirmwareVersion() {
  uint8_t high = 0, low = 0;
  if (!ReadRegister(kVersionHigh, &high, 1) || !ReadRegister(kVersionLow, &low, 1)) return 0;
  return static_cast<uint16_t>(high << 8 | low);
}

int CSiI1930::EraseSectors() {
  Say("\nBegin Erasing\n");
  for (uint32_t k = 0; k < kSectors; ++k) {
    const uint32_t address = kSectorSize * k;
    // Sector 3 has address 0x180 and is sent as low byte 0x80 to 0x4A and high byte 0x01 to 0x4B.
    const uint8_t sector[2] = {static_cast<uint8_t>(address), static_cast<uint8_t>(address >> 8)};
    const uint8_t command = kEraseSector;
    if (!WriteRegister(kSectorLow, &sector[0], 1) || !WriteRegister(kSectorLow + 1, &sector[1], 1) ||
        !WriteRegister(kCommand, &command, 1)) {
      return 0;
    }
    uint8_t status = 0;
    // Up to 40 polls of 5 delay units each wait for status 4.
    for (uint32_t poll = 1; poll <= kErasePolls; ++poll) {
      flash->Delay(5);
      ReadRegister(kCommand, &status, 1);
      Say("\rSII1930 SST ROM Sector Retry %d [R_VAL %X]\n", poll, status);
      if (status == kStatusDone) break;
    }
    // Read once more after the loop, so a failed read or a status other than 4 stops the erase at
    // this sector with 0.
    const bool read = ReadRegister(kCommand, &status, 1);
    if (!read || status != kStatusDone) {
      Say("\nSII1930 SST ROM Sector %d  - unable to erase (Ret Val #%x Result=%x)\n", k, status, read ? 1 : 0);
      return 0;
    }
    Say("\rSII1930 SST ROM Sector %d of %d - Erased (Ret Val #%X Result=%X)", k, kSectors, status, 1);
  }
  return 1;
}

bool CSiI1930::SendPacket() {
  return WriteRegister(kPacketRegister, packet.data(), static_cast<uint32_t>(packet.size()));
}

uint32_t CSiI1930::Program(const uint8_t* data, uint32_t offset, uint32_t length) {
  uint32_t done = 0;
  while (done < length) {
    const uint32_t n = std::min(kPacketData, length - done);
    const uint32_t address = offset + done;
    packet.fill(0);
    std::copy_n(data + address, n, packet.begin());
    // The low three bits of n go to bits 4 to 6: n = 3 gives 0x3B, while a full chunk of 8 shifts
    // to 0x80, is masked to 0 and gives 0x0B.
    packet[kCommandOffset] = static_cast<uint8_t>(((n << 4) & 0x70) | kProgramCommand);
    packet[kCommandOffset + 1] = static_cast<uint8_t>(address);
    packet[kCommandOffset + 2] = static_cast<uint8_t>(address >> 8);
    attempt = 0;
    bool sent = SendPacket();
    // Failed sends are retried after 5010, 10010 and 15010 delay units; a packet that never goes
    // out ends the loop.
    while (!sent && ++attempt < kSends) {
      flash->Delay(attempt * 5000 + 10);
      sent = SendPacket();
    }
    if (!sent) break;
    flash->ReadPort3B4();
    flash->Delay(10);
    uint8_t status = 0;
    ReadRegister(kCommand, &status, 1);
    // Without status 4 the packet is resent up to 14 times, each successful send followed by a
    // delay of attempt × 50 + 10 and a new status read.
    if (status != kStatusDone) {
      ++slow_retries;
      for (attempt = 1; attempt <= kStatusRetries && status != kStatusDone; ++attempt) {
        sent = SendPacket();
        if (!sent) continue;
        flash->Delay(attempt * 50 + 10);
        ReadRegister(kCommand, &status, 1);
      }
    }
    if (status != kStatusDone) {
      Say("\nWriting Failed. Result = %X Tempbuff =%X. Rertry=%X\n", sent ? 1 : 0, status, attempt);
      break;
    }
    // Only acknowledged chunks count, so the result is the bytes done before the first failed
    // chunk.
    done += n;
    Say("\r Bytes Written %d", done);
  }
  return done;
}

uint32_t CSiI1930::Finish(uint32_t length, uint32_t resetMask, uint32_t programMask) {
  // Only the command byte changes; the rest of the packet keeps its last contents.
  packet[kCommandOffset] = kFinishCommand;
  const bool sent = SendPacket();
  flash->ReadPort3B4();
  if (!sent) {
    SetLevel(programMask, true);
    RestorePins();
    return 0xFFFF;
  }
  for (uint32_t poll = 0; poll < kFinishPolls; ++poll) {
    flash->Delay(500);
    uint8_t status = kStatusNone;
    // Any readable status other than 0xFF ends the wait as success; the value is not compared with
    // kStatusDone.
    if (!ReadRegister(kCommand, &status, 1) || status == kStatusNone) continue;
    SetLevel(programMask, true);
    flash->Delay(1000);
    // A second reset pulse, 50 units low, follows the finish before the pins are restored.
    SetLevel(resetMask, false);
    flash->Delay(50);
    SetLevel(resetMask, true);
    flash->Delay(8000);
    RestorePins();
    return length;
  }
  SetLevel(programMask, true);
  RestorePins();
  return 0xFFFF;
}

uint32_t CSiI1930::Read(uint8_t*, uint32_t, uint32_t, int) { return 0; }

// Adler-32: a starts at 1, b sums the values of a, both modulo 65521; an empty input gives 1.
uint32_t CSiI1930::Adler32(const uint8_t* data, uint32_t length) {
  constexpr uint32_t kModulus = 65521;
  uint32_t a = 1, b = 0;
  for (uint32_t i = 0; i < length; ++i) {
    a = (a + data[i]) % kModulus;
    b = (b + a) % kModulus;
  }
  return a + (b << 16);
}

uint32_t CSiI1930::HardwareChecksum(uint32_t start, uint32_t length) {
  const uint32_t end = start + length - 1;
  // The range is inclusive and shifted by 0x4000 in its high bytes: start 0, length 0x4000 gives
  // end 0x3FFF and bytes 0x00, 0x40, 0xFF, 0x7F.
  const uint8_t range[4] = {static_cast<uint8_t>(start), static_cast<uint8_t>((start + kFirmwareArea) >> 8),
                            static_cast<uint8_t>(end), static_cast<uint8_t>((end + kFirmwareArea) >> 8)};
  if (!WriteRegister(kRange, range, 4)) return 0;
  flash->Delay(20);
  const uint8_t command = kComputeChecksum;
  if (!WriteRegister(kCommand, &command, 1)) return 0;
  // The wait grows with the range: 0x4000 bytes wait 16 × 1800 + 1800 = 30600 units.
  flash->Delay((length / 1024) * 1800 + 1800);
  uint8_t status = 0;
  if (!ReadRegister(kCommand, &status, 1) || status != kStatusDone) return 0;
  uint8_t sum[4] = {};
  if (!ReadRegister(kChecksumResult, sum, 4)) return 0;
  return sum[0] | uint32_t{sum[1]} << 8 | uint32_t{sum[2]} << 16 | uint32_t{sum[3]} << 24;
}

}  // namespace flash
