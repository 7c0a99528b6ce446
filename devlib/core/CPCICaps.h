/*
 * Gives typed access to one capability block in a PCI function's configuration space. CPCICaps
 * keeps the device pointer, the block's offset, ID, size and a found flag. Every register access
 * in the subclasses goes through its ReadDword, WriteDword and WriteWord, with offsets counted
 * from the block's start. CPCIECaps builds two layers on these: whole-register accessors that
 * split a dword into a low control half and a high status half, and per-field accessors that all
 * route through Get, Set and Clear keyed by PcieField. Its Save and Restore pairs keep their
 * copies in the object itself, so a Restore relies on an earlier Save made on the same object.
 */
#pragma once
// Capability blocks of a function of the PCI device tree: CPCICaps finds one
// block by its ID and reads and writes dwords relative to it; CPCIECaps gives
// named access to the PCI Express capability (link speed and width, ASPM,
// device, link and slot registers, their fields from one table), CPCIPMCaps
// to the power-management capability (the device power state).
//
// Failures are thrown as std::string texts: a missing list or block at
// construction, and a register that lies past configuration byte 0xFF (the
// platform service reaches only the first 256 bytes). A write never clears
// pending status: a setter writes the status half of its dword as 0, and a
// status clear writes its bit alone.

#include <cstdint>
#include <ostream>
#include <string>

namespace devlib {

// Only a pointer to the device is held, so this forward declaration is all the header needs.
class CPCIDevice;

// Locates one capability by ID at construction and is the base of all register access. The access
// methods are const because they change hardware registers, not the location recorded here.
class CPCICaps {
 public:
  // Walks the device's capability list for the ID unless noWalk is set.
  CPCICaps(CPCIDevice* device, uint16_t capabilityId, bool noWalk);
  // Virtual, so a CPCIECaps or CPCIPMCaps deleted through a CPCICaps pointer runs its own
  // destructor.
  virtual ~CPCICaps() = default;

  // With the block at configuration offset 0x40, ReadDword(0x04) reaches configuration offset
  // 0x44.
  uint32_t ReadDword(uint16_t offset) const;
  // Writes all 32 bits, so in a dword that pairs control with status the subclass passes 0 in the
  // status half, and no status bit is ever written as 1.
  void WriteDword(uint16_t offset, uint32_t value) const;

  uint16_t GetOffset() const { return capOffset_; }
  uint16_t GetID() const { return capId_; }
  uint16_t GetSizeInDwords() const { return sizeDwords_; }
  bool IsFound() const { return found_; }

  void Dump(std::ostream& out) const;

 protected:
  // Starts at 0. The subclasses' kSizeDwords constants are 9 for the PCI Express block and 2 for
  // power management.
  void SetSizeInDwords(uint16_t size) { sizeDwords_ = size; }
  // A 16-bit write of one register alone (status registers).
  void WriteWord(uint16_t offset, uint16_t value) const;

 private:
  uint16_t RegisterAt(uint16_t offset, int width, const char* operation) const;

  // Not owned, and nothing here deletes it. The device must outlive this object.
  CPCIDevice* capDevice_;
  // Stays 0, with found_ false, unless the constructor records a block.
  uint16_t capOffset_ = 0;
  uint16_t capId_;
  bool found_ = false;
  uint16_t sizeDwords_ = 0;
};

std::ostream& operator<<(std::ostream& out, const CPCICaps& caps);

// The fields of the PCI Express capability that have accessors of their own.
enum class PcieField {
  // PCI Express Capabilities
  InterruptMessageNumber, SlotImplemented, DevicePortType, CapabilityVersion,
  // Device Capabilities
  CapturedSlotPowerLimitScale, CapturedSlotPowerLimitValue, DevicePowerIndicatorPresent,
  DeviceAttentionIndicatorPresent, DeviceAttentionButtonPresent, EndpointL1AcceptableLatency,
  EndpointL0sAcceptableLatency, ExtendedTagFieldSupported, PhantomFunctionsSupported, MaxPayloadSizeSupported,
  // Device Control
  MaxReadRequestSize, NoSnoopEnable, AuxPowerPMEnable, PhantomFunctionsEnable, ExtendedTagEnable, MaxPayloadSize,
  RelaxedOrderingEnable, UnsupportedRequestReportingEnable, FatalErrorReportingEnable,
  NonFatalErrorReportingEnable, CorrectableErrorReportingEnable,
  // Device Status
  TransactionsPending, AuxPowerDetected, UnsupportedRequestDetected, FatalErrorDetected, NonFatalErrorDetected,
  CorrectableErrorDetected,
  // Link Capabilities, Control and Status
  MaxLinkSpeed, MaxLinkWidth, ASPMSupport, ASPMControl, RetrainLink, LinkDisable, CurrentLinkSpeed,
  NegotiatedLinkWidth, LinkTraining,
  // Slot Capabilities
  PhysicalSlotNumber, SlotPowerLimitScale, SlotPowerLimitValue, HotPlugCapable, HotPlugSurprise,
  PowerIndicatorPresent, AttentionIndicatorPresent, MRLSensorPresent, PowerControllerPresent,
  AttentionButtonPresent,
  // Slot Control
  PowerControllerControl, PowerIndicatorControl, AttentionIndicatorControl, HotPlugInterruptEnable,
  CommandCompletedInterruptEnable, PresenceDetectChangedEnable, MRLSensorChangedEnable, PowerFaultDetectedEnable,
  AttentionButtonPressedEnable,
  // Slot Status
  PresenceDetectState, MRLSensorState, CommandCompleted, PresenceDetectChanged, MRLSensorChanged,
  PowerFaultDetected, AttentionButtonPressed,
  // Link Control 2
  TargetLinkSpeed,
  // Not a field. As the last enumerator, its value equals the number of fields listed before it,
  // which is the size a table indexed by PcieField needs.
  Count
};

// Whole-register getters read one dword and take a half. Setters pick a width so that a write
// reaches only the intended register.
class CPCIECaps : public CPCICaps {
 public:
  // 0x10 is the capability ID of PCI Express in the PCI standard.
  static constexpr uint16_t kId = 0x10;
  static constexpr uint16_t kSizeDwords = 9;

  explicit CPCIECaps(CPCIDevice* device);

  // Any field of the table: read it; write it into its dword (the value cut
  // to the field's width); clear a Slot Status event.
  uint32_t Get(PcieField field) const;
  // Any non-zero value is true, so a multi-bit field such as MaxPayloadSize reads as set whenever
  // it is not 0.
  bool Is(PcieField field) const { return Get(field) != 0; }
  void Set(PcieField field, uint32_t value) const;
  void Clear(PcieField field) const;

  // Whole registers.
  uint16_t GetCapabilitiesRegister() const { return High(0x00); }
  // Device Capabilities fills its whole dword, so it is read and written as one.
  uint32_t GetDeviceCapabilities() const { return ReadDword(0x04); }
  void SetDeviceCapabilities(uint32_t value) const { WriteDword(0x04, value); }
  uint16_t GetDeviceControl() const { return Low(0x08); }
  void SetDeviceControl(uint16_t value) const { WriteControl(0x08, value); }
  uint16_t GetDeviceStatus() const { return High(0x08); }
  // Status setters write 16 bits at the upper half's own offset (0x0A is 0x08 + 2), so the control
  // half is not written. Any bit written as 1 in a write-one-to-clear status register clears that
  // event.
  void SetDeviceStatus(uint16_t value) const { WriteWord(0x0A, value); }
  uint32_t GetLinkCapabilities() const { return ReadDword(0x0C); }
  uint16_t GetLinkControl() const { return Low(0x10); }
  void SetLinkControl(uint16_t value) const { WriteControl(0x10, value); }
  uint16_t GetLinkStatus() const { return High(0x10); }
  void SetLinkStatus(uint16_t value) const { WriteWord(0x12, value); }
  uint32_t GetSlotCapabilities() const { return ReadDword(0x14); }
  void SetSlotCapabilities(uint32_t value) const { WriteDword(0x14, value); }
  uint16_t GetSlotControl() const { return Low(0x18); }
  void SetSlotControl(uint16_t value) const { WriteControl(0x18, value); }
  uint16_t GetSlotStatus() const { return High(0x18); }
  void SetSlotStatus(uint16_t value) const { WriteWord(0x1A, value); }
  // Link Control 2 and Link Status 2 share the dword at 0x30 the same way: control in the low
  // half, status in the high half at 0x32.
  uint16_t GetLinkControl2() const { return Low(0x30); }
  void SetLinkControl2(uint16_t value) const { WriteControl(0x30, value); }
  uint16_t GetLinkStatus2() const { return High(0x30); }
  void SetLinkStatus2(uint16_t value) const { WriteWord(0x32, value); }

  // Link and ASPM.
  uint32_t GetCurrentLinkSpeed() const { return Get(PcieField::CurrentLinkSpeed); }
  uint32_t GetNegotiatedLinkWidth() const { return Get(PcieField::NegotiatedLinkWidth); }
  uint32_t GetMaxLinkSpeed() const { return Get(PcieField::MaxLinkSpeed); }
  uint32_t GetMaxLinkWidth() const { return Get(PcieField::MaxLinkWidth); }
  // ASPMControl holds two bits, bit 0 for L0s and bit 1 for L1. A value of 3 means both are
  // enabled; 2 means only L1.
  bool IsASPML0sEnabled() const { return (Get(PcieField::ASPMControl) & 1) != 0; }
  bool IsASPML1Enabled() const { return (Get(PcieField::ASPMControl) & 2) != 0; }
  // Bits 0 and 1 are the same positions that the two getters above mask in ASPMControl.
  void SetASPML0sEnable(bool on) const { SetControlBit(0, on); }
  void SetASPML1Enable(bool on) const { SetControlBit(1, on); }
  // L0s counts as supported when bit 0 is set (values 1 and 3). L1 counts only when the value is
  // exactly 3, so 2 reads as neither.
  bool IsASPML0sSupported() const { return (Get(PcieField::ASPMSupport) & 1) != 0; }
  bool IsASPML1Supported() const { return Get(PcieField::ASPMSupport) == 3; }
  // The Save methods are not const because they store into fields of this object. Saving and
  // restoring must therefore use the same CPCIECaps instance.
  void SaveASPM();
  void RestoreASPM() const;
  void SaveControl();
  void RestoreControl() const;

  // PCI Express Capabilities.
  uint32_t GetInterruptMessageNumber() const { return Get(PcieField::InterruptMessageNumber); }
  bool IsSlotImplemented() const { return Is(PcieField::SlotImplemented); }
  uint32_t GetDevicePortType() const { return Get(PcieField::DevicePortType); }
  uint32_t GetCapabilityVersion() const { return Get(PcieField::CapabilityVersion); }
  // Device Capabilities.
  uint32_t GetCapturedSlotPowerLimitScale() const { return Get(PcieField::CapturedSlotPowerLimitScale); }
  uint32_t GetCapturedSlotPowerLimitValue() const { return Get(PcieField::CapturedSlotPowerLimitValue); }
  bool IsDevicePowerIndicatorPresent() const { return Is(PcieField::DevicePowerIndicatorPresent); }
  bool IsDeviceAttentionIndicatorPresent() const { return Is(PcieField::DeviceAttentionIndicatorPresent); }
  bool IsDeviceAttentionButtonPresent() const { return Is(PcieField::DeviceAttentionButtonPresent); }
  uint32_t GetEndpointL1AcceptableLatency() const { return Get(PcieField::EndpointL1AcceptableLatency); }
  uint32_t GetEndpointL0sAcceptableLatency() const { return Get(PcieField::EndpointL0sAcceptableLatency); }
  bool IsExtendedTagFieldSupported() const { return Is(PcieField::ExtendedTagFieldSupported); }
  uint32_t GetPhantomFunctionsSupported() const { return Get(PcieField::PhantomFunctionsSupported); }
  uint32_t GetMaxPayloadSizeSupported() const { return Get(PcieField::MaxPayloadSizeSupported); }
  // Device Control.
  uint32_t GetMaxReadRequestSize() const { return Get(PcieField::MaxReadRequestSize); }
  void SetMaxReadRequestSize(uint32_t value) const { Set(PcieField::MaxReadRequestSize, value); }
  bool IsNoSnoopEnable() const { return Is(PcieField::NoSnoopEnable); }
  // A bool reaches Set as 0 or 1.
  void SetNoSnoopEnable(bool on) const { Set(PcieField::NoSnoopEnable, on); }
  bool IsAuxPowerPMEnable() const { return Is(PcieField::AuxPowerPMEnable); }
  void SetAuxPowerPMEnable(bool on) const { Set(PcieField::AuxPowerPMEnable, on); }
  bool IsPhantomFunctionsEnable() const { return Is(PcieField::PhantomFunctionsEnable); }
  void SetPhantomFunctionsEnable(bool on) const { Set(PcieField::PhantomFunctionsEnable, on); }
  bool IsExtendedTagEnable() const { return Is(PcieField::ExtendedTagEnable); }
  void SetExtendedTagEnable(bool on) const { Set(PcieField::ExtendedTagEnable, on); }
  uint32_t GetMaxPayloadSize() const { return Get(PcieField::MaxPayloadSize); }
  void SetMaxPayloadSize(uint32_t value) const { Set(PcieField::MaxPayloadSize, value); }
  bool IsRelaxedOrderingEnable() const { return Is(PcieField::RelaxedOrderingEnable); }
  void SetRelaxedOrderingEnable(bool on) const { Set(PcieField::RelaxedOrderingEnable, on); }
  bool IsUnsupportedRequestReportingEnable() const { return Is(PcieField::UnsupportedRequestReportingEnable); }
  void SetUnsupportedRequestReportingEnable(bool on) const { Set(PcieField::UnsupportedRequestReportingEnable, on); }
  bool IsFatalErrorReportingEnable() const { return Is(PcieField::FatalErrorReportingEnable); }
  void SetFatalErrorReportingEnable(bool on) const { Set(PcieField::FatalErrorReportingEnable, on); }
  bool IsNonFatalErrorReportingEnable() const { return Is(PcieField::NonFatalErrorReportingEnable); }
  void SetNonFatalErrorReportingEnable(bool on) const { Set(PcieField::NonFatalErrorReportingEnable, on); }
  bool IsCorrectableErrorReportingEnable() const { return Is(PcieField::CorrectableErrorReportingEnable); }
  void SetCorrectableErrorReportingEnable(bool on) const { Set(PcieField::CorrectableErrorReportingEnable, on); }
  // Device Status.
  bool IsTransactionsPending() const { return Is(PcieField::TransactionsPending); }
  bool IsAuxPowerDetected() const { return Is(PcieField::AuxPowerDetected); }
  bool IsUnsupportedRequestDetected() const { return Is(PcieField::UnsupportedRequestDetected); }
  bool IsFatalErrorDetected() const { return Is(PcieField::FatalErrorDetected); }
  bool IsNonFatalErrorDetected() const { return Is(PcieField::NonFatalErrorDetected); }
  bool IsCorrectableErrorDetected() const { return Is(PcieField::CorrectableErrorDetected); }
  // Link Control and Status.
  bool IsRetrainLink() const { return Is(PcieField::RetrainLink); }
  void SetRetrainLink(bool on) const { Set(PcieField::RetrainLink, on); }
  bool IsLinkDisable() const { return Is(PcieField::LinkDisable); }
  void SetLinkDisable(bool on) const { Set(PcieField::LinkDisable, on); }
  bool IsLinkTraining() const { return Is(PcieField::LinkTraining); }
  // Slot Capabilities.
  uint32_t GetPhysicalSlotNumber() const { return Get(PcieField::PhysicalSlotNumber); }
  uint32_t GetSlotPowerLimitScale() const { return Get(PcieField::SlotPowerLimitScale); }
  uint32_t GetSlotPowerLimitValue() const { return Get(PcieField::SlotPowerLimitValue); }
  bool IsHotPlugCapable() const { return Is(PcieField::HotPlugCapable); }
  bool IsHotPlugSurprise() const { return Is(PcieField::HotPlugSurprise); }
  bool IsPowerIndicatorPresent() const { return Is(PcieField::PowerIndicatorPresent); }
  bool IsAttentionIndicatorPresent() const { return Is(PcieField::AttentionIndicatorPresent); }
  bool IsMRLSensorPresent() const { return Is(PcieField::MRLSensorPresent); }
  bool IsPowerControllerPresent() const { return Is(PcieField::PowerControllerPresent); }
  bool IsAttentionButtonPresent() const { return Is(PcieField::AttentionButtonPresent); }
  // Slot Control.
  bool IsPowerControllerControl() const { return Is(PcieField::PowerControllerControl); }
  void SetPowerControllerControl(bool on) const { Set(PcieField::PowerControllerControl, on); }
  uint32_t GetPowerIndicatorControl() const { return Get(PcieField::PowerIndicatorControl); }
  // The indicator controls are multi-bit fields, so they take a uint32_t rather than a bool.
  void SetPowerIndicatorControl(uint32_t value) const { Set(PcieField::PowerIndicatorControl, value); }
  uint32_t GetAttentionIndicatorControl() const { return Get(PcieField::AttentionIndicatorControl); }
  void SetAttentionIndicatorControl(uint32_t value) const { Set(PcieField::AttentionIndicatorControl, value); }
  bool IsHotPlugInterruptEnable() const { return Is(PcieField::HotPlugInterruptEnable); }
  void SetHotPlugInterruptEnable(bool on) const { Set(PcieField::HotPlugInterruptEnable, on); }
  bool IsCommandCompletedInterruptEnable() const { return Is(PcieField::CommandCompletedInterruptEnable); }
  void SetCommandCompletedInterruptEnable(bool on) const { Set(PcieField::CommandCompletedInterruptEnable, on); }
  bool IsPresenceDetectChangedEnable() const { return Is(PcieField::PresenceDetectChangedEnable); }
  void SetPresenceDetectChangedEnable(bool on) const { Set(PcieField::PresenceDetectChangedEnable, on); }
  bool IsMRLSensorChangedEnable() const { return Is(PcieField::MRLSensorChangedEnable); }
  void SetMRLSensorChangedEnable(bool on) const { Set(PcieField::MRLSensorChangedEnable, on); }
  bool IsPowerFaultDetectedEnable() const { return Is(PcieField::PowerFaultDetectedEnable); }
  void SetPowerFaultDetectedEnable(bool on) const { Set(PcieField::PowerFaultDetectedEnable, on); }
  bool IsAttentionButtonPressedEnable() const { return Is(PcieField::AttentionButtonPressedEnable); }
  void SetAttentionButtonPressedEnable(bool on) const { Set(PcieField::AttentionButtonPressedEnable, on); }
  // Slot Status.
  bool IsPresenceDetectState() const { return Is(PcieField::PresenceDetectState); }
  bool IsMRLSensorState() const { return Is(PcieField::MRLSensorState); }
  bool IsCommandCompleted() const { return Is(PcieField::CommandCompleted); }
  void ClearCommandCompleted() const { Clear(PcieField::CommandCompleted); }
  bool IsPresenceDetectChanged() const { return Is(PcieField::PresenceDetectChanged); }
  void ClearPresenceDetectChanged() const { Clear(PcieField::PresenceDetectChanged); }
  bool IsMRLSensorChanged() const { return Is(PcieField::MRLSensorChanged); }
  void ClearMRLSensorChanged() const { Clear(PcieField::MRLSensorChanged); }
  bool IsPowerFaultDetected() const { return Is(PcieField::PowerFaultDetected); }
  void ClearPowerFaultDetected() const { Clear(PcieField::PowerFaultDetected); }
  bool IsAttentionButtonPressed() const { return Is(PcieField::AttentionButtonPressed); }
  void ClearAttentionButtonPressed() const { Clear(PcieField::AttentionButtonPressed); }
  // Link Control 2.
  uint32_t GetTargetLinkSpeed() const { return Get(PcieField::TargetLinkSpeed); }
  void SetTargetLinkSpeed(uint32_t speed) const { Set(PcieField::TargetLinkSpeed, speed); }

 private:
  // Each call makes one dword read and returns one half. For 0x00100007, Low gives 0x0007 and High
  // gives 0x0010.
  uint16_t Low(uint16_t offset) const { return static_cast<uint16_t>(ReadDword(offset)); }
  uint16_t High(uint16_t offset) const { return static_cast<uint16_t>(ReadDword(offset) >> 16); }
  // Writes a control register as the low half of its dword, the status half 0.
  void WriteControl(uint16_t offset, uint16_t value) const { WriteDword(offset, value); }
  void SetControlBit(int bit, bool on) const;

  // Storage for the Save and Restore pairs; every flag starts false and every value 0 at
  // construction.
  bool controlSaved_ = false;
  uint32_t savedLinkControl_ = 0;
  uint32_t savedDeviceControl_ = 0;
  bool aspmSaved_ = false;
  bool savedL0sEnable_ = false;
  bool savedL1Enable_ = false;
};

// The power management capability has ID 1 in the PCI standard and is two dwords long.
class CPCIPMCaps : public CPCICaps {
 public:
  static constexpr uint16_t kId = 1;
  static constexpr uint16_t kSizeDwords = 2;

  explicit CPCIPMCaps(CPCIDevice* device);

  // D1 and D2 are optional states in the PCI power management standard, which is why their support
  // is queried.
  bool IsD1Supported() const;
  bool IsD2Supported() const;
  // 0 D0, 1 D1, 2 D2, 3 D3hot.
  uint8_t GetPowerState() const;
  // 0-3, and 4 (D3cold), which software cannot set: the function goes to
  // D3hot.
  void SetPowerState(uint8_t state) const;
  // "D0", "D1", "D2", "D3" or "D3cold"; another name throws.
  void SetPowerState(const std::string& name) const;
};

}  // namespace devlib
