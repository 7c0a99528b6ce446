/*
 * Walks a function's PCI capability list to find one block and reads and writes registers relative
 * to it, refusing any access that would pass configuration byte 0xFF. The PCI Express block maps
 * each named field through a table of dword, shift and width, with writes that keep status bits
 * from being cleared by accident; the power-management block reads the supported states and sets
 * the power state. Both derived blocks find their offset in the base constructor and then fix
 * their dump size.
 */
#include "devlib/core/CPCICaps.h"

#include <array>

#include "devlib/core/CPCIDevice.h"
#include "devlib/core/HexField.h"
#include "hwaccess/Format.h"

namespace devlib {
namespace {

constexpr uint16_t kStatusCommand = 0x04;
// Capabilities List is bit 4 of the status register, which sits in the upper half of the dword at
// 0x04.
constexpr uint32_t kCapabilitiesList = 1u << 20;
constexpr uint16_t kCapabilityPointer = 0x34;
constexpr uint16_t kLastConfigByte = 0xFF;
constexpr uint8_t kFirstCapability = 0x40;
// A list of 4-byte blocks in 192 bytes cannot be longer.
constexpr int kMaxCapabilitySteps = 48;

// One field: the dword of the block that holds it, its lowest bit in that
// dword, its width in bits.
struct PcieFieldRow {
  PcieField field;
  uint8_t dword;
  uint8_t shift;
  uint8_t width;
};

constexpr uint8_t kCapabilities = 0x00;
constexpr uint8_t kDeviceCapabilities = 0x04;
constexpr uint8_t kDeviceControlStatus = 0x08;
constexpr uint8_t kLinkCapabilities = 0x0C;
constexpr uint8_t kLinkControlStatus = 0x10;
constexpr uint8_t kSlotCapabilities = 0x14;
constexpr uint8_t kSlotControlStatus = 0x18;
constexpr uint8_t kLinkControlStatus2 = 0x30;
constexpr uint8_t kStatus = 16;  // a status register's bit 0 within its dword

using F = PcieField;
// Row indexes this table by PcieField value, so each row must sit at its field's position; the
// static_assert below checks that at compile time. Fields in the upper half of a dword add kStatus
// to their shift, so NegotiatedLinkWidth starts at bit 20 with width 6.
constexpr std::array<PcieFieldRow, static_cast<size_t>(F::Count)> kPcieFields = {{
    {F::InterruptMessageNumber, kCapabilities, kStatus + 9, 5},
    {F::SlotImplemented, kCapabilities, kStatus + 8, 1},
    {F::DevicePortType, kCapabilities, kStatus + 4, 4},
    {F::CapabilityVersion, kCapabilities, kStatus + 0, 4},
    {F::CapturedSlotPowerLimitScale, kDeviceCapabilities, 26, 2},
    {F::CapturedSlotPowerLimitValue, kDeviceCapabilities, 18, 8},
    {F::DevicePowerIndicatorPresent, kDeviceCapabilities, 14, 1},
    {F::DeviceAttentionIndicatorPresent, kDeviceCapabilities, 13, 1},
    {F::DeviceAttentionButtonPresent, kDeviceCapabilities, 12, 1},
    {F::EndpointL1AcceptableLatency, kDeviceCapabilities, 9, 3},
    {F::EndpointL0sAcceptableLatency, kDeviceCapabilities, 6, 3},
    {F::ExtendedTagFieldSupported, kDeviceCapabilities, 5, 1},
    {F::PhantomFunctionsSupported, kDeviceCapabilities, 3, 2},
    {F::MaxPayloadSizeSupported, kDeviceCapabilities, 0, 3},
    {F::MaxReadRequestSize, kDeviceControlStatus, 12, 3},
    {F::NoSnoopEnable, kDeviceControlStatus, 11, 1},
    {F::AuxPowerPMEnable, kDeviceControlStatus, 10, 1},
    {F::PhantomFunctionsEnable, kDeviceControlStatus, 9, 1},
    {F::ExtendedTagEnable, kDeviceControlStatus, 8, 1},
    {F::MaxPayloadSize, kDeviceControlStatus, 5, 3},
    {F::RelaxedOrderingEnable, kDeviceControlStatus, 4, 1},
    {F::UnsupportedRequestReportingEnable, kDeviceControlStatus, 3, 1},
    {F::FatalErrorReportingEnable, kDeviceControlStatus, 2, 1},
    {F::NonFatalErrorReportingEnable, kDeviceControlStatus, 1, 1},
    {F::CorrectableErrorReportingEnable, kDeviceControlStatus, 0, 1},
    {F::TransactionsPending, kDeviceControlStatus, kStatus + 5, 1},
    {F::AuxPowerDetected, kDeviceControlStatus, kStatus + 4, 1},
    {F::UnsupportedRequestDetected, kDeviceControlStatus, kStatus + 3, 1},
    {F::FatalErrorDetected, kDeviceControlStatus, kStatus + 2, 1},
    {F::NonFatalErrorDetected, kDeviceControlStatus, kStatus + 1, 1},
    {F::CorrectableErrorDetected, kDeviceControlStatus, kStatus + 0, 1},
    {F::MaxLinkSpeed, kLinkCapabilities, 0, 4},
    {F::MaxLinkWidth, kLinkCapabilities, 4, 6},
    {F::ASPMSupport, kLinkCapabilities, 10, 2},
    {F::ASPMControl, kLinkControlStatus, 0, 2},
    {F::RetrainLink, kLinkControlStatus, 5, 1},
    {F::LinkDisable, kLinkControlStatus, 4, 1},
    {F::CurrentLinkSpeed, kLinkControlStatus, kStatus + 0, 4},
    {F::NegotiatedLinkWidth, kLinkControlStatus, kStatus + 4, 6},
    {F::LinkTraining, kLinkControlStatus, kStatus + 11, 1},
    {F::PhysicalSlotNumber, kSlotCapabilities, 19, 13},
    {F::SlotPowerLimitScale, kSlotCapabilities, 15, 2},
    {F::SlotPowerLimitValue, kSlotCapabilities, 7, 8},
    {F::HotPlugCapable, kSlotCapabilities, 6, 1},
    {F::HotPlugSurprise, kSlotCapabilities, 5, 1},
    {F::PowerIndicatorPresent, kSlotCapabilities, 4, 1},
    {F::AttentionIndicatorPresent, kSlotCapabilities, 3, 1},
    {F::MRLSensorPresent, kSlotCapabilities, 2, 1},
    {F::PowerControllerPresent, kSlotCapabilities, 1, 1},
    {F::AttentionButtonPresent, kSlotCapabilities, 0, 1},
    {F::PowerControllerControl, kSlotControlStatus, 10, 1},
    {F::PowerIndicatorControl, kSlotControlStatus, 8, 2},
    {F::AttentionIndicatorControl, kSlotControlStatus, 6, 2},
    {F::HotPlugInterruptEnable, kSlotControlStatus, 5, 1},
    {F::CommandCompletedInterruptEnable, kSlotControlStatus, 4, 1},
    {F::PresenceDetectChangedEnable, kSlotControlStatus, 3, 1},
    {F::MRLSensorChangedEnable, kSlotControlStatus, 2, 1},
    {F::PowerFaultDetectedEnable, kSlotControlStatus, 1, 1},
    {F::AttentionButtonPressedEnable, kSlotControlStatus, 0, 1},
    {F::PresenceDetectState, kSlotControlStatus, kStatus + 6, 1},
    {F::MRLSensorState, kSlotControlStatus, kStatus + 5, 1},
    {F::CommandCompleted, kSlotControlStatus, kStatus + 4, 1},
    {F::PresenceDetectChanged, kSlotControlStatus, kStatus + 3, 1},
    {F::MRLSensorChanged, kSlotControlStatus, kStatus + 2, 1},
    {F::PowerFaultDetected, kSlotControlStatus, kStatus + 1, 1},
    {F::AttentionButtonPressed, kSlotControlStatus, kStatus + 0, 1},
    {F::TargetLinkSpeed, kLinkControlStatus2, 0, 4},
}};

constexpr bool RowsInFieldOrder() {
  for (size_t i = 0; i < kPcieFields.size(); ++i) {
    if (static_cast<size_t>(kPcieFields[i].field) != i) return false;
  }
  return true;
}
static_assert(RowsInFieldOrder(), "one row per field, in the order of PcieField");

const PcieFieldRow& Row(PcieField field) { return kPcieFields[static_cast<size_t>(field)]; }

// Width 4 at shift 16 gives 0x000F0000; width 13 at shift 19 gives 0xFFF80000. Every width in the
// table is below 32, so the shift stays defined.
uint32_t FieldMask(const PcieFieldRow& row) { return ((uint32_t{1} << row.width) - 1) << row.shift; }

// Control registers whose dword holds a status register in its upper half:
// a write of the control register writes that half as 0.
bool HoldsStatusHalf(uint8_t dword) {
  return dword == kDeviceControlStatus || dword == kLinkControlStatus || dword == kSlotControlStatus ||
         dword == kLinkControlStatus2;
}

// PCI Express status bits are cleared by writing ones, so writing back a read dword unchanged
// would clear every status bit that is set; zeroing the upper half leaves them as they are.
// Example: 0x00100040 is written as 0x00000040.
uint32_t ForWriting(uint8_t dword, uint32_t value) { return HoldsStatusHalf(dword) ? value & 0xFFFF : value; }

}  // namespace

CPCICaps::CPCICaps(CPCIDevice* device, uint16_t capabilityId, bool noWalk)
    : capDevice_(device), capId_(capabilityId) {
  // noWalk skips the status check and the walk, so the block's offset and found flag stay as the
  // class initialises them.
  if (noWalk) return;
  // Without the status bit there is no list to walk, so this throws a std::string.
  if ((device->ReadConfigDword(kStatusCommand) & kCapabilitiesList) == 0) {
    throw std::string("CPCICaps::CPCICaps failed to construct - capabilities list not present");
  }
  // Pointers lose their two low bits; a pointer into the header ends the
  // list, and so does a walk longer than any list can be (a cycle).
  uint16_t pointer = device->ReadConfigDword(kCapabilityPointer) & 0xFC;
  for (int step = 0; step < kMaxCapabilitySteps && pointer >= kFirstCapability; ++step) {
    const uint32_t header = device->ReadConfigDword(pointer);
    const uint32_t id = header & 0xFF;
    // An ID of 0 stops the walk without a match.
    if (id == 0) break;
    if (id == capabilityId) {
      capOffset_ = pointer;
      found_ = true;
      // The first block with the ID wins; later blocks of the same ID are never looked at.
      break;
    }
    const uint16_t next = (header >> 8) & 0xFC;
    // A block pointing to itself would loop forever, so it ends the walk at once.
    if (next == pointer) break;
    pointer = next;
  }
  // Every way the loop ends without a match throws, so after a walk the block always holds the
  // offset of a matching header.
  if (!found_) throw std::string("CPCICaps::CPCICaps failed to construct - capabilities block does not exist");
}

uint16_t CPCICaps::RegisterAt(uint16_t offset, int width, const char* operation) const {
  const auto reg = static_cast<uint16_t>(capOffset_ + offset);
  // Checks the last byte of the access: a block at 0xF8 with offset 8 and width 4 gives 0x100 + 3
  // = 0x103, which is past 0xFF and throws the formatted string.
  if (reg + width - 1 > kLastConfigByte) {
    throw hwaccess::Format("CPCICaps::%s - register 0x%X lies past configuration byte 0xFF", operation, reg);
  }
  return reg;
}

uint32_t CPCICaps::ReadDword(uint16_t offset) const {
  return capDevice_->ReadConfigDword(RegisterAt(offset, 4, "ReadDword"));
}

void CPCICaps::WriteDword(uint16_t offset, uint32_t value) const {
  capDevice_->WriteConfigDword(RegisterAt(offset, 4, "WriteDword"), value);
}

void CPCICaps::WriteWord(uint16_t offset, uint16_t value) const {
  capDevice_->WriteConfigWord(RegisterAt(offset, 2, "WriteWord"), value);
}

void CPCICaps::Dump(std::ostream& out) const {
  out << "** PCI capability block, ID = " << std::dec << capId_ << '\n';
  out << "Size = " << std::dec << sizeDwords_ << " dwords, offset = " << HexField(16) << capOffset_ << '\n';
  out << "===============" << '\n';
  // Each dword goes through ReadDword, so a size that runs past byte 0xFF throws partway, after
  // the lines already written.
  for (uint16_t i = 0; i < sizeDwords_; ++i) {
    const auto offset = static_cast<uint16_t>(4 * i);
    out << HexField(16) << offset << " : " << HexField(32) << ReadDword(offset) << '\n';
  }
}

std::ostream& operator<<(std::ostream& out, const CPCICaps& caps) {
  caps.Dump(out);
  return out;
}

CPCIECaps::CPCIECaps(CPCIDevice* device) : CPCICaps(device, kId, false) { SetSizeInDwords(kSizeDwords); }

uint32_t CPCIECaps::Get(PcieField field) const {
  const PcieFieldRow& row = Row(field);
  // CurrentLinkSpeed, for example, reads the dword at block + 0x10, masks it with 0x000F0000 and
  // shifts it down by 16.
  return (ReadDword(row.dword) & FieldMask(row)) >> row.shift;
}

void CPCIECaps::Set(PcieField field, uint32_t value) const {
  const PcieFieldRow& row = Row(field);
  const uint32_t mask = FieldMask(row);
  // Only the field's bits change, and value bits beyond its width are cut off by the mask:
  // MaxPayloadSize 2 gives (2 << 5) & 0xE0 = 0x40.
  const uint32_t dword = (ReadDword(row.dword) & ~mask) | ((value << row.shift) & mask);
  WriteDword(row.dword, ForWriting(row.dword, dword));
}

void CPCIECaps::Clear(PcieField field) const {
  const PcieFieldRow& row = Row(field);
  // For a status field (shift 16 or more) this writes only the status word at dword + 2, with ones
  // in the field's bits and zeros elsewhere, so only that status bit is cleared:
  // CorrectableErrorDetected writes 0x0001 at block + 0x0A.
  WriteWord(row.dword + 2, static_cast<uint16_t>(FieldMask(row) >> kStatus));
}

void CPCIECaps::SetControlBit(int bit, bool on) const {
  // Read-modify-write of Link Control: every other bit keeps its current value.
  const uint32_t control = GetLinkControl();
  SetLinkControl(static_cast<uint16_t>(on ? control | 1u << bit : control & ~(1u << bit)));
}

void CPCIECaps::SaveASPM() {
  savedL0sEnable_ = IsASPML0sEnabled();
  savedL1Enable_ = IsASPML1Enabled();
  aspmSaved_ = true;
}

void CPCIECaps::RestoreASPM() const {
  // Without a prior SaveASPM this does nothing.
  if (!aspmSaved_) return;
  SetASPML0sEnable(savedL0sEnable_);
  SetASPML1Enable(savedL1Enable_);
}

void CPCIECaps::SaveControl() {
  savedDeviceControl_ = GetDeviceControl();
  savedLinkControl_ = GetLinkControl();
  controlSaved_ = true;
}

void CPCIECaps::RestoreControl() const {
  if (!controlSaved_) return;
  // Both registers are 16 bits wide, so the saved values are cut back to 16 bits before they are
  // written.
  SetDeviceControl(static_cast<uint16_t>(savedDeviceControl_));
  SetLinkControl(static_cast<uint16_t>(savedLinkControl_));
}

CPCIPMCaps::CPCIPMCaps(CPCIDevice* device) : CPCICaps(device, kId, false) { SetSizeInDwords(kSizeDwords); }

// D1 and D2 support are bits 25 and 26 of the first dword, that is bits 9 and 10 of the Power
// Management Capabilities register at block + 2.
bool CPCIPMCaps::IsD1Supported() const { return (ReadDword(0) >> 25 & 1) != 0; }

bool CPCIPMCaps::IsD2Supported() const { return (ReadDword(0) >> 26 & 1) != 0; }

// The power state is the low two bits of the control/status register at block + 4: 0 is D0, 3 is
// D3hot.
uint8_t CPCIPMCaps::GetPowerState() const { return static_cast<uint8_t>(ReadDword(4) & 3); }

void CPCIPMCaps::SetPowerState(uint8_t state) const {
  constexpr uint8_t kD3hot = 3;
  constexpr uint32_t kPmeStatus = 1u << 15;
  // PME status is cleared by writing a one, so the bit is written as 0 to leave it as it is; any
  // state above 3 is written as 3.
  const uint32_t pmcsr = ReadDword(4) & ~(3u | kPmeStatus);
  WriteDword(4, pmcsr | (state > kD3hot ? kD3hot : state));
}

void CPCIPMCaps::SetPowerState(const std::string& name) const {
  static constexpr std::array<const char*, 5> kNames = {"D0", "D1", "D2", "D3", "D3cold"};
  for (size_t state = 0; state < kNames.size(); ++state) {
    // A name's index in the table is its state: D3cold is 4, so the numeric overload writes it as
    // D3hot.
    if (name == kNames[state]) return SetPowerState(static_cast<uint8_t>(state));
  }
  // An unknown name throws a std::string that holds the message and the name.
  throw "CPCIPMCaps::SetPowerState - Invalid Power State = " + name;
}

}  // namespace devlib
