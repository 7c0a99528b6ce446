/*
 * Copies the video BIOS voltage tables out of the image into plain structs, by fixed byte offsets.
 * ReadQupaVoltageObjects walks the object table by each object's size byte and checks each object
 * against the table's size word before ObjectAt copies it. ObjectAt does no bounds checks itself.
 * The GPIO read and write both map VID bits to register bits through Pins(). The module also turns
 * a request in volts into millivolts and reads the two revision bytes of the ROM header.
 */
#include "devlib/controls/voltage/QupaVoltageTables.h"

#include <cmath>

#include "devlib/core/CDevice.h"
#include "devlib/core/CEnvironment.h"
#include "devlib/core/HexManipulator.h"
#include "devlib/core/QupaImage.h"

namespace devlib {
namespace {

// The voltage object info table: its size, then the objects from offset 4.
constexpr uint32_t kFirstObject = 4;

// A voltage object, by offset from its first byte.
enum ObjectField : uint32_t {
  kType = 0,
  kSize = 1,
  kControlId = 2,
  kI2cLine = 3,
  kI2cAddress = 4,
  kI2cRegister = 5,
  kGpioIndex = 6,
  // The nine shift bytes fill offsets 8 to 16, so the base level starts at 18.
  kGpioShifts = 8,
  kBaseLevel = 18,
  kStep = 20,
  kEntryCount = 22,
  kFlag = 23,
  kBaseVid = 24,
  kEntries = 26,  // the fixed part ends here
};

// A per-rail table, by offset from its first byte.
enum RailField : uint32_t {
  kRailBaseLevel = 4,
  kRailCount = 8,
  kRailEntrySize = 9,
  kRailStep = 10,
  kRailI2cLine = 12,
  kRailI2cAddress = 13,
  kRailI2cRegister = 14,
  kRailEntries = 15,
};

// The caller must ensure that the 26-byte fixed part and the entry-count bytes after it lie in the
// image. Word fields are read by absolute image offset (at + field), and byte fields through o.
QupaVoltageObject ObjectAt(const uint8_t* image, uint32_t at) {
  const uint8_t* o = image + at;
  QupaVoltageObject object;
  object.offset = at;
  object.type = o[kType];
  object.size = o[kSize];
  object.controlId = o[kControlId];
  object.i2cLine = o[kI2cLine];
  object.i2cAddress = o[kI2cAddress];
  object.i2cRegister = o[kI2cRegister];
  object.gpioIndex = QupaWord(image, at + kGpioIndex);
  for (size_t i = 0; i < object.gpioShifts.size(); ++i) object.gpioShifts[i] = o[kGpioShifts + i];
  object.baseLevel = QupaWord(image, at + kBaseLevel);
  object.step = QupaWord(image, at + kStep);
  object.flag = o[kFlag];
  object.baseVid = o[kBaseVid];
  // With an entry count of 5, bytes 26 to 30 of the object are copied.
  object.vids.assign(o + kEntries, o + kEntries + o[kEntryCount]);
  return object;
}

void TraceVidBit(const char* owner, int bit, uint8_t shift, uint32_t vid) {
  LogStream() << owner << "::GetVoltageSetting() - i = " << std::dec << bit << ", bitshift = " << int{shift}
              << ", vid = 0x" << LogHex2 << vid << std::endl;
}

}  // namespace

std::vector<uint8_t> QupaVoltageObject::Pins() const {
  std::vector<uint8_t> pins;
  // The list stops at the first shift of 32 or more, or after 8 shifts. For example, shifts 0x0C,
  // 0x0D, 0xFF give pins {12, 13}, and the ninth shift byte is never used.
  for (int i = 0; i < kQupaVidPins && gpioShifts[i] < kQupaRegisterBits; ++i) pins.push_back(gpioShifts[i]);
  return pins;
}

std::vector<QupaVoltageObject> ReadQupaVoltageObjects(const uint8_t* image, uint32_t table) {
  std::vector<QupaVoltageObject> objects;
  const uint32_t size = QupaWord(image, table);
  // The size word counts from the table start, so a size of 4 or less yields no objects.
  for (uint32_t at = kFirstObject; at < size;) {
    // The order of the checks keeps the unsigned subtraction from wrapping. For example, with size
    // 40 and at 4, 36 bytes remain and 10 are left after the fixed part, so an entry count of 12
    // stops the walk.
    if (size - at < kEntries || size - at - kEntries < image[table + at + kEntryCount]) break;
    objects.push_back(ObjectAt(image, table + at));
    // The object with size 0 is kept, but the walk ends there; advancing by 0 would loop forever.
    if (objects.back().size == 0) break;
    at += objects.back().size;
  }
  return objects;
}

std::optional<QupaRailTable> ReadQupaRailTable(const uint8_t* image, uint32_t table) {
  // Only the 15-byte header is checked here; each entry is checked on its own below.
  if (!QupaInImage(table, kRailEntries)) return std::nullopt;
  const uint8_t* t = image + table;
  QupaRailTable rail;
  rail.baseLevel = QupaWord(image, table + kRailBaseLevel);
  rail.count = t[kRailCount];
  rail.entrySize = t[kRailEntrySize];
  rail.step = t[kRailStep];
  rail.i2cLine = t[kRailI2cLine];
  rail.i2cAddress = t[kRailI2cAddress];
  rail.i2cRegister = t[kRailI2cRegister];
  for (uint32_t k = 0; k < rail.count; ++k) {
    const uint32_t at = table + kRailEntries + k * rail.entrySize;
    // The walk stops at the first entry outside the image, so codes can hold fewer than count
    // bytes.
    if (!QupaInImage(at, 1)) break;
    rail.codes.push_back(image[at]);
  }
  return rail;
}

uint32_t ReadQupaGpioVid(CDevice& device, const QupaVoltageObject& object, const char* owner) {
  // gpioIndex is a dword index, so it is scaled by 4 to get the byte offset.
  const uint32_t reg = device.ReadReg32(object.gpioIndex * 4u);
  LogStream() << owner << "::GetVoltageSetting() - GPIO_REG = 0x" << HexManipulator << reg << std::endl;
  uint32_t vid = 0;
  const std::vector<uint8_t> pins = object.Pins();
  for (size_t bit = 0; bit < pins.size(); ++bit) {
    // VID bit i is register bit pins[i]. For example, with pins {12, 13} and reg 0x2000, only bit
    // 13 is set, so vid = 2.
    vid |= ((reg >> pins[bit]) & 1u) << bit;
    TraceVidBit(owner, static_cast<int>(bit), pins[bit], vid);
  }
  FlushLog();
  return vid;
}

bool WriteQupaGpioVid(CDevice& device, const QupaVoltageObject& object, uint32_t vid, const char* owner) {
  const std::vector<uint8_t> pins = object.Pins();
  // With 2 pins, a VID of 4 or more is refused. With no pins, only VID 0 passes, and the register
  // is then written back unchanged.
  if (vid >> pins.size() != 0) {
    LogStream() << owner << "::SetVoltageSetting() - VID 0x" << HexManipulator << vid << " does not fit "
                << std::dec << pins.size() << " pins" << std::endl;
    FlushLog();
    return false;
  }
  const uint32_t offset = object.gpioIndex * 4u;
  uint32_t reg = device.ReadReg32(offset);
  LogStream() << owner << "::SetVoltageSetting() - Matching VID = " << std::dec << vid << std::endl;
  LogStream() << owner << "::SetVoltageSetting() - old GPIO_REG = 0x" << HexManipulator << reg << std::endl;
  for (size_t bit = 0; bit < pins.size(); ++bit) {
    const uint8_t shift = pins[bit];
    // Read-modify-write of one pin at a time. For example, with reg 0x3000, pins {12, 13} and vid
    // 1, the result is 0x1000.
    reg = (reg & ~(1u << shift)) | (((vid >> bit) & 1u) << shift);
    LogStream() << owner << "::SetVoltageSetting() - i = " << std::dec << bit << ", bitshift = " << int{shift}
                << ", vid = 0x" << LogHex2 << vid << ", GPIO_REG = 0x" << HexManipulator << reg << std::endl;
  }
  FlushLog();
  // One register write after all the bits are composed, so every pin changes in the same write.
  device.WriteReg32(offset, reg);
  return true;
}

std::optional<uint32_t> QupaRequestMillivolts(double volts) {
  // Adding 0.0005 before truncating rounds to the nearest millivolt: 1.1 V gives 1100.5, which
  // becomes 1100.
  const double millivolts = std::trunc((volts + 0.0005) * 1000.0);
  // Written as a negated range test so that NaN, which fails every comparison, is refused too.
  if (!(millivolts >= 0.0 && millivolts <= 65535.0)) return std::nullopt;
  return static_cast<uint32_t>(millivolts);
}

uint8_t QupaRomHeaderContentRevision(const uint8_t* image) {
  const uint8_t* header = GetQupaRomHeader(image);
  // Byte 3 of the header is the content revision and byte 2 the format revision; without a header
  // both read 0.
  return header == nullptr ? 0 : header[3];
}

uint8_t QupaRomHeaderFormatRevision(const uint8_t* image) {
  const uint8_t* header = GetQupaRomHeader(image);
  return header == nullptr ? 0 : header[2];
}

}  // namespace devlib
