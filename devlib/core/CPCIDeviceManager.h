#pragma once
// The PCI device tree: a scan of buses 0-127 that makes one CPCIDevice per
// function found (skipping the maker's north/south bridge link at bus 0,
// device 8), the tree built from the host bridge down through the bridges'
// secondary buses, the chains of a multi-function device's functions, the
// ISA bridge's legacy I/O base, and a dump of the tree to the log.
// GetPCIDeviceManager returns the one CPCIDeviceManagerFerrun, built and
// scanned on first use and destroyed at exit; the manager owns the devices.

#include <cstdint>
#include <memory>
#include <vector>

#include "devlib/core/CPCIDevice.h"

namespace devlib {

class CPlatformService;

class CPCIDeviceManager {
 public:
  static constexpr uint32_t kNoLegacyIoBase = 0xFFFF;

  CPCIDeviceManager();
  virtual ~CPCIDeviceManager();
  CPCIDeviceManager(const CPCIDeviceManager&) = delete;
  CPCIDeviceManager& operator=(const CPCIDeviceManager&) = delete;

  // The object for a function; the base makes none.
  virtual std::unique_ptr<CPCIDevice> CreateDevice(uint8_t bus, uint8_t device, uint8_t function);

  CPCIDevice* GetRoot() const { return root_; }
  CPCIDevice* GetIsaBridge() const { return isaBridge_; }
  uint32_t GetLegacyIoBase() const { return legacyIoBase_; }
  const std::vector<std::unique_ptr<CPCIDevice>>& GetDevices() const { return devices_; }

  // Makes sure the process-wide scan has run, then gives the first listed
  // function with these numbers, or null.
  CPCIDevice* FindDevice(uint8_t bus, uint8_t device, uint8_t function) const;

  bool DetectDevices();
  // Links the functions on the node's secondary bus below it, recursively.
  // A bridge whose secondary bus is 0, or a bus already on the way down from
  // the root (its own bus or an ancestor's), gets no children.
  bool BuildDeviceTree(CPCIDevice* node);
  // The next higher function of the device, with its own chain set.
  CPCIDevice* GetMultiFunctionLink(CPCIDevice* device);
  void DumpDeviceTree(CPCIDevice* node);
  // Forgets the scan: the devices, the root and the ISA bridge go, so that
  // the next GetPCIDeviceManager scans again.
  void ClearDevices();

 private:
  void ScanDevice(uint8_t bus, uint8_t device);
  void NoteIsaBridge(CPCIDevice& device);
  void DumpLine(const char* kind, int depth, CPCIDevice& device, int dots);

  std::vector<std::unique_ptr<CPCIDevice>> devices_;
  CPCIDevice* root_ = nullptr;
  CPCIDevice* isaBridge_ = nullptr;
  uint32_t legacyIoBase_ = kNoLegacyIoBase;
  bool treeBuilt_ = false;
  CPlatformService* platformService_;
  uint16_t busLimit_ = 128;
  uint16_t deviceLimit_ = 32;
  uint16_t functionLimit_ = 8;
  // The secondary buses of the bridges being built, root first.
  std::vector<uint8_t> busesBeingBuilt_;
  int dumpDepth_ = 0;
};

// Makes a type 0 or type 1 object by the function's header type, a plain
// CPCIDevice for any other.
class CPCIDeviceManagerFerrun : public CPCIDeviceManager {
 public:
  std::unique_ptr<CPCIDevice> CreateDevice(uint8_t bus, uint8_t device, uint8_t function) override;
};

// The process-wide manager; scans whenever it has no root yet.
CPCIDeviceManager* GetPCIDeviceManager();

}  // namespace devlib
