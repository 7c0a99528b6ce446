/*
 * Enumerates PCI functions through the platform service's configuration reads and keeps each as an
 * owned object in scan order. DetectDevices walks every bus, device and function within the limits
 * and creates objects through the virtual CreateDevice. It then takes the first listed function as
 * root, links children below it by each bridge's secondary bus, prints the tree, and chains the
 * functions of multi-function devices. The root, the ISA bridge and the tree links are raw
 * pointers into the owned list, so they hold only until ClearDevices or destruction.
 */
#include "devlib/core/CPCIDeviceManager.h"

#include <algorithm>
#include <ostream>
#include <string>

#include "devlib/core/CEnvironment.h"
#include "devlib/core/CPCICaps.h"
#include "devlib/core/CPlatformService.h"
#include "devlib/core/HexField.h"
#include "hwaccess/VendorIds.h"

namespace devlib {
namespace {

constexpr uint8_t kLinkDevice = 8;  // the north/south bridge link on bus 0
// Configuration offset of the ISA bridge word whose bit 0 decides whether NoteIsaBridge records a
// legacy I/O base.
constexpr uint16_t kIsaBridgeBase = 0x40;

bool IsMakersVendor(uint16_t vendor) {
  return vendor == hwaccess::QelVendorId || vendor == hwaccess::VaskVendorId;
}

// BuildDeviceTree treats this address as the top: it gets bus 0's functions as children instead of
// being checked as a bridge.
bool IsHostBridgeAddress(const CPCIDevice& device) {
  return device.GetBus() == 0 && device.GetDevice() == 0 && device.GetFunction() == 0;
}

bool IsBridgeLink(const CPCIDevice& device) {
  return device.GetBus() == 0 && device.GetDevice() == kLinkDevice && IsMakersVendor(device.GetVendorID());
}

}  // namespace

CPCIDeviceManager::CPCIDeviceManager() : platformService_(GetPlatformService()) {}

CPCIDeviceManager::~CPCIDeviceManager() = default;

// Making no object stops ScanDevice at the first present function of each device, so a bare base
// manager lists nothing and DetectDevices returns false.
std::unique_ptr<CPCIDevice> CPCIDeviceManager::CreateDevice(uint8_t, uint8_t, uint8_t) { return nullptr; }

std::unique_ptr<CPCIDevice> CPCIDeviceManagerFerrun::CreateDevice(uint8_t bus, uint8_t device, uint8_t function) {
  // The header type is read through a temporary plain object for the same address; any type other
  // than 0 or 1, e.g. 2, gets a plain CPCIDevice, never treated as a bridge.
  const uint8_t headerType = CPCIDevice(bus, device, function).GetHeaderType();
  if (headerType == 0) return std::make_unique<CPCIDeviceType0>(bus, device, function);
  if (headerType == 1) return std::make_unique<CPCIDeviceType1>(bus, device, function);
  return std::make_unique<CPCIDevice>(bus, device, function);
}

CPCIDevice* CPCIDeviceManager::FindDevice(uint8_t bus, uint8_t device, uint8_t function) const {
  // This runs the process-wide manager's scan if it has no root yet; the search below still reads
  // this object's own list and returns the first match in scan order.
  GetPCIDeviceManager();
  for (const auto& listed : devices_) {
    if (listed->GetBus() == bus && listed->GetDevice() == device && listed->GetFunction() == function) {
      return listed.get();
    }
  }
  return nullptr;
}

bool CPCIDeviceManager::DetectDevices() {
  platformService_->Print("CPCIDeviceManager::DetectDevices\n");
  // A second call keeps the earlier list and returns true without scanning, building or dumping
  // again; ClearDevices is needed to scan afresh.
  if (!devices_.empty()) return true;
  for (uint16_t bus = 0; bus < busLimit_; ++bus) {
    for (uint16_t device = 0; device < deviceLimit_; ++device) {
      ScanDevice(static_cast<uint8_t>(bus), static_cast<uint8_t>(device));
    }
  }
  if (devices_.empty()) return false;
  // Buses, devices and functions are scanned in ascending order, so the root is bus 0, device 0,
  // function 0 whenever that responds.
  root_ = devices_.front().get();
  BuildDeviceTree(root_);
  platformService_->Print("== Current Device Tree ==\n");
  DumpDeviceTree(root_);
  for (const auto& listed : devices_) {
    if (listed->IsMultiFunction()) listed->SetNextFunction(GetMultiFunctionLink(listed.get()));
  }
  platformService_->Print("== Current Device Tree Dump Completed ==\n");
  platformService_->Flush();
  treeBuilt_ = true;
  return true;
}

void CPCIDeviceManager::ScanDevice(uint8_t bus, uint8_t device) {
  for (uint16_t function = 0; function < functionLimit_; ++function) {
    uint32_t id = 0xFFFFFFFF;
    // A read that fails counts as nothing there.
    if (!platformService_->ReadPCIConfigDword(bus, device, function, 0, &id)) id = 0xFFFFFFFF;
    const auto vendor = static_cast<uint16_t>(id);
    // An all-ones vendor ID means no function: a missing function 0 skips the whole device, while
    // a gap higher up, e.g. functions 0 and 2 present, skips only that number.
    if (vendor == 0xFFFF) {
      if (function == 0) return;
      continue;
    }
    if (bus == 0 && device == kLinkDevice && IsMakersVendor(vendor)) return;
    std::unique_ptr<CPCIDevice> created = CreateDevice(bus, device, static_cast<uint8_t>(function));
    if (!created) return;
    // Each object lives behind a unique_ptr, so its address survives vector growth; the root,
    // isaBridge_ and tree links rely on that.
    CPCIDevice& added = *devices_.emplace_back(std::move(created));
    platformService_->Print(
        "CPCIDeviceManager::VALID PCI DEVICE = 0x%04X, ven = 0x%04X, bn = 0x%02X, dn = 0x%02X, fn = 0x%02X, "
        "class = 0x%02X, Type = 0x%02X\n",
        id >> 16, vendor, bus, device, function, added.GetBaseClass(), added.GetHeaderType());
    NoteIsaBridge(added);
    // A device whose function 0 is not multi-function is taken to have no others, so functions 1
    // to 7 are not read.
    if (function == 0 && !added.IsMultiFunction()) return;
  }
}

void CPCIDeviceManager::NoteIsaBridge(CPCIDevice& device) {
  if (device.GetBaseClass() != 0x06 || device.GetSubClass() != 0x01 || device.GetProgIf() != 0x00) return;
  const uint16_t base = device.ReadConfigWord(kIsaBridgeBase);
  // Bit 0 set marks the base as present and is cleared from it, e.g. 0x0501 gives 0x0500;
  // otherwise legacyIoBase_ keeps its previous value.
  if ((base & 1) != 0) legacyIoBase_ = base & 0xFFFEu;
  isaBridge_ = &device;
}

bool CPCIDeviceManager::BuildDeviceTree(CPCIDevice* node) {
  platformService_->Print("CPCIDeviceManager::BuildDeviceTree() - Node BN = %d, DN = %d\n", node->GetBus(),
                          node->GetDevice());
  uint8_t secondary = 0;
  if (!IsHostBridgeAddress(*node)) {
    if (IsBridgeLink(*node)) {
      platformService_->Print("CPCIDeviceManager::BuildDeviceTree() - NB/SB link detected, ignoring\n");
      return false;
    }
    const auto* bridge = dynamic_cast<const CPCIDeviceType1*>(node);
    if (bridge == nullptr) return false;
    secondary = bridge->GetSecondaryBus();
    if (secondary == 0) {
      platformService_->Print(
          "CPCIDeviceManager::BuildDeviceTree() - invalid secondary busnumber in Type 1 device at "
          "(0x%02X,0x%02X,0x%02X)\n",
          node->GetBus(), node->GetDevice(), node->GetFunction());
      return false;
    }
    // Refusing a bus already on the stack stops a bridge whose secondary bus points back upstream
    // from recursing without end.
    if (std::find(busesBeingBuilt_.begin(), busesBeingBuilt_.end(), secondary) != busesBeingBuilt_.end()) {
      platformService_->Print(
          "CPCIDeviceManager::BuildDeviceTree() - secondary bus 0x%02X of (0x%02X,0x%02X,0x%02X) is upstream, "
          "ignoring\n",
          secondary, node->GetBus(), node->GetDevice(), node->GetFunction());
      return false;
    }
  }
  // Pushed before the children and popped after, so the stack holds exactly the secondary buses on
  // the path from the top call down.
  busesBeingBuilt_.push_back(secondary);
  for (const auto& listed : devices_) {
    CPCIDevice* child = listed.get();
    if (IsHostBridgeAddress(*child) || child->GetBus() != secondary) continue;
    platformService_->Print(
        "Adding Child: BN = %d, DN = %d, FN = %d, VENDOR_ID = 0x%04X, DEVICE_ID = 0x%04X\n", child->GetBus(),
        child->GetDevice(), child->GetFunction(), child->GetVendorID(), child->GetDeviceID());
    node->AddChild(child);
    child->SetParent(node);
    if (child->GetHeaderType() == 1) {
      platformService_->Print(
          "CPCIDeviceManager::BuildDeviceTree - build subtree for node BN(0x%02X), DN(0x%02X), FN(0x%02X)\n",
          child->GetBus(), child->GetDevice(), child->GetFunction());
      BuildDeviceTree(child);
    }
  }
  busesBeingBuilt_.pop_back();
  return true;
}

CPCIDevice* CPCIDeviceManager::GetMultiFunctionLink(CPCIDevice* device) {
  // Picks the lowest higher function on the same bus and device: with 0, 2 and 5 listed, 0 gets 2,
  // the recursion gives 2 the function 5, and 5 gets null.
  CPCIDevice* sibling = nullptr;
  for (const auto& listed : devices_) {
    if (listed->GetBus() != device->GetBus() || listed->GetDevice() != device->GetDevice() ||
        listed->GetFunction() <= device->GetFunction()) {
      continue;
    }
    if (sibling == nullptr || listed->GetFunction() < sibling->GetFunction()) sibling = listed.get();
  }
  if (sibling == nullptr) return nullptr;
  platformService_->Print(
      "CPCIDeviceManager::GetMultiFunctionLink - add sibling BN(0x%02X), DN(0x%02X), FN(0x%02X) to BN(0x%02X), "
      "DN(0x%02X), FN(0x%02X)\n",
      sibling->GetBus(), sibling->GetDevice(), sibling->GetFunction(), device->GetBus(), device->GetDevice(),
      device->GetFunction());
  platformService_->Flush();
  sibling->SetNextFunction(GetMultiFunctionLink(sibling));
  return sibling;
}

void CPCIDeviceManager::DumpLine(const char* kind, int depth, CPCIDevice& device, int dots) {
  std::ostream& out = GetEnvironmentLogStream();
  const std::string prefix(static_cast<size_t>(dots), '.');
  out << prefix << kind << " NODE(" << std::dec << depth << "): BN = 0x" << HexField(8) << unsigned{device.GetBus()}
      << ", DN = 0x" << HexField(8) << unsigned{device.GetDevice()} << ", FN = 0x" << HexField(8)
      << unsigned{device.GetFunction()} << ", VENDOR = 0x" << HexField(16) << device.GetVendorID()
      << ", DEVICE = 0x" << HexField(16) << device.GetDeviceID() << '\n';
  platformService_->Flush();
  uint32_t linkCapabilities = 0;
  try {
    CPCIECaps caps(&device);
    linkCapabilities = caps.GetLinkCapabilities();
  } catch (const std::string&) {
    return;  // no PCI Express capability
  }
  out << prefix << "*** PCIE CAPS exist, LINK_CAP = 0x" << HexField(32) << linkCapabilities << '\n';
  platformService_->Flush();
}

void CPCIDeviceManager::DumpDeviceTree(CPCIDevice* node) {
  // The guard decrements dumpDepth_ on every exit, exceptions included; the top call is depth 1
  // with no dots, its leaf children get 4.
  struct Level {
    int& depth;
    ~Level() { --depth; }
  } level{++dumpDepth_};
  const int depth = dumpDepth_;
  DumpLine("BRIDGE", depth, *node, 4 * (depth - 1));
  try {
    for (CPCIDeviceNode* childNode : node->GetChildren()) {
      auto* child = static_cast<CPCIDevice*>(childNode);
      // A child with children is printed by the recursive call as BRIDGE at the next depth, with
      // the same dot count a leaf here gets.
      if (child->GetChildren().empty()) {
        DumpLine("CHILD", depth, *child, 4 * depth);
      } else {
        DumpDeviceTree(child);
      }
    }
  } catch (...) {
    GetEnvironmentLogStream() << "Exception while traversing device tree." << '\n';
    platformService_->Flush();
  }
}

void CPCIDeviceManager::ClearDevices() {
  devices_.clear();
  root_ = nullptr;
  isaBridge_ = nullptr;
  legacyIoBase_ = kNoLegacyIoBase;
  treeBuilt_ = false;
}

CPCIDeviceManager* GetPCIDeviceManager() {
  static CPCIDeviceManagerFerrun manager;
  // Scans on the first call and again whenever the root is null, e.g. after ClearDevices or a scan
  // that found nothing.
  if (manager.GetRoot() == nullptr) manager.DetectDevices();
  return &manager;
}

}  // namespace devlib
