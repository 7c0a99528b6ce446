#pragma once
// The device library's picture of one PCI function: a node of the PCI device
// tree (its upstream bridge and, for a bridge, the functions on its secondary
// bus), its configuration access through the platform service, the header's
// field getters, the command-register bits, and for the two header types the
// BARs (type 0) and the bridge registers (type 1). The device manager owns
// every object; the tree links are plain pointers into the same set.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace devlib {

class CPlatformService;

class CPCIDeviceNode {
 public:
  virtual ~CPCIDeviceNode() = default;

  CPCIDeviceNode* GetParent() const { return parent_; }
  void SetParent(CPCIDeviceNode* parent) { parent_ = parent; }
  const std::vector<CPCIDeviceNode*>& GetChildren() const { return children_; }
  void AddChild(CPCIDeviceNode* child) { children_.push_back(child); }

 private:
  CPCIDeviceNode* parent_ = nullptr;
  std::vector<CPCIDeviceNode*> children_;
};

class CPCIDevice : public CPCIDeviceNode {
 public:
  static constexpr int kConfigDwords = 64;

  CPCIDevice(uint8_t bus, uint8_t device, uint8_t function);
  CPCIDevice(const CPCIDevice&) = delete;
  CPCIDevice& operator=(const CPCIDevice&) = delete;

  // Configuration access by byte offset; the platform service's success flag
  // is not looked at (a failed read gives all ones).
  uint32_t ReadConfigDword(uint16_t offset) const;
  void WriteConfigDword(uint16_t offset, uint32_t value) const;
  uint16_t ReadConfigWord(uint16_t offset) const;
  void WriteConfigWord(uint16_t offset, uint16_t value) const;
  uint8_t ReadConfigByte(uint16_t offset) const;
  void WriteConfigByte(uint16_t offset, uint8_t value) const;
  uint64_t ReadConfigQword(uint16_t offset) const;
  void WriteConfigQword(uint16_t offset, uint64_t value) const;
  // All 64 dwords into the shadow, and back in ascending order.
  void SaveConfigSpace();
  void RestoreConfigSpace() const;

  uint16_t GetVendorID() const;
  uint16_t GetDeviceID() const;
  bool IsPresent() const { return GetDeviceID() != 0xFFFF; }
  uint16_t GetCommand() const;
  uint8_t GetProgIf() const;
  uint8_t GetSubClass() const;
  uint8_t GetBaseClass() const;
  uint8_t GetHeaderType() const;
  bool IsMultiFunction() const;

  uint8_t GetBus() const { return bus_; }
  uint8_t GetDevice() const { return device_; }
  uint8_t GetFunction() const { return function_; }
  CPCIDevice* GetNextFunction() const { return nextFunction_; }
  void SetNextFunction(CPCIDevice* next) { nextFunction_ = next; }
  const std::string& GetTypeName() const { return typeName_; }

  // Command-register bits; a setter leaves the status register's pending
  // error bits alone.
  void SetIOSpaceEnable(bool on) { SetCommandBit(0, on); }
  bool GetIOSpaceEnable() const { return GetCommandBit(0); }
  void SetMemorySpaceEnable(bool on) { SetCommandBit(1, on); }
  bool GetMemorySpaceEnable() const { return GetCommandBit(1); }
  void SetBusMasterEnable(bool on) { SetCommandBit(2, on); }
  bool GetBusMasterEnable() const { return GetCommandBit(2); }
  void SetParityErrorResponse(bool on) { SetCommandBit(6, on); }
  bool GetParityErrorResponse() const { return GetCommandBit(6); }
  void SetSERREnable(bool on) { SetCommandBit(8, on); }
  bool GetSERREnable() const { return GetCommandBit(8); }
  void SetInterruptDisable(bool on) { SetCommandBit(10, on); }
  bool GetInterruptDisable() const { return GetCommandBit(10); }

 protected:
  CPCIDevice(uint8_t bus, uint8_t device, uint8_t function, const char* typeName);
  CPlatformService& Service() const { return *service_; }

 private:
  void SetCommandBit(int bit, bool on) const;
  bool GetCommandBit(int bit) const;
  // A configuration access of one width through the service; a failed read
  // gives all ones.
  template <typename Value, typename Read>
  Value ReadConfig(Read read, uint16_t offset) const;
  template <typename Value, typename Write>
  void WriteConfig(Write write, uint16_t offset, Value value) const;

  uint8_t bus_;
  uint8_t device_;
  uint8_t function_;
  CPCIDevice* nextFunction_ = nullptr;
  std::array<uint32_t, kConfigDwords> configShadow_{};
  std::string typeName_;
  CPlatformService* service_;
};

// A function with a type 0 header. Construction records its BARs: an I/O
// BAR, a 64-bit memory BAR with both halves (the next BAR is its upper
// half), or any other non-zero BAR.
class CPCIDeviceType0 : public CPCIDevice {
 public:
  static constexpr int kBarCount = 6;

  CPCIDeviceType0(uint8_t bus, uint8_t device, uint8_t function);

  uint32_t GetBarCount() const { return barCount_; }
  uint64_t GetBarValue(uint32_t index) const { return barValue_[index]; }
  uint32_t GetBarOffset(uint32_t index) const { return barOffset_[index]; }

  // Sizes the BARs on the live function (all ones written, the mask read
  // back, the value restored) and gives the size of the n-th BAR that
  // counts: at least the minimum size of 128 bytes (4 once an I/O BAR was
  // seen; any 64-bit BAR of 4 GB or more). With fewer, the minimum size.
  uint64_t GetBarSize(uint32_t n) const;

 private:
  uint32_t barCount_ = 0;
  std::array<uint64_t, kBarCount> barValue_{};
  std::array<uint32_t, kBarCount> barOffset_{};
};

// A PCI-to-PCI bridge (type 1 header).
class CPCIDeviceType1 : public CPCIDevice {
 public:
  CPCIDeviceType1(uint8_t bus, uint8_t device, uint8_t function);

  uint8_t GetPrimaryBus() const;
  uint8_t GetSecondaryBus() const;
  uint8_t GetSubordinateBus() const;
  uint16_t GetBridgeControl() const;
  void SetBridgeControl(uint16_t value) const;

  uint32_t GetMemoryBase() const;
  uint32_t GetMemoryLimit() const;
  int SetMemoryBase(uint32_t address) const;
  int SetMemoryLimit(uint32_t address) const;
  uint64_t GetPrefetchableBase() const;
  uint64_t GetPrefetchableLimit() const;
  int SetPrefetchableBase(uint64_t address) const;
  int SetPrefetchableLimit(uint64_t address) const;

  // Pulses the secondary bus reset bit of the bridge control (30 ms on,
  // 30 ms settling); true when the bit read back as set.
  bool ResetSecondaryBus() const;

 private:
  // An end of the prefetchable window: address bits 20-31 in the word at
  // offset, bits 32-63 in the dword at upper when the word's bit 0 says 64
  // bits; low fills the bits below.
  uint64_t ReadPrefetchable(uint16_t offset, uint16_t upper, uint64_t low) const;
  void WritePrefetchable(uint16_t offset, uint16_t upper, uint64_t address) const;
};

}  // namespace devlib
