// The whole tree of a machine written by hand from the layout of a typical
// desktop (machines/desktop.json: host bridge, graphics root port with the
// adapter and its audio function, an empty slot, USB, HD audio, two x1 root
// ports with a network controller and a two-function SATA controller, a PCI
// bridge with a FireWire controller, the LPC bridge, SATA and SMBus) agrees
// with the configuration it was given.

#include <gtest/gtest.h>

#include <fstream>
#include <map>

#include <nlohmann/json.hpp>

#include "PciTreeSupport.h"
#include "devlib/core/CPCICaps.h"
#include "devlib/core/CPCIDeviceManager.h"
#include "hwaccess/Format.h"
#include "sim/file/ConfigReader.h"
#include "support/SimMachines.h"

using pci_tree_support::LogCapture;
using testing_support::InstalledMachine;

namespace {

// Absent fields give the fallback; present ones go through sim::NumberValue, with the field name
// passed along.
uint64_t NumberOr(const nlohmann::json& node, const char* field, uint64_t fallback) {
  return node.contains(field) ? sim::NumberValue(node.at(field), field) : fallback;
}

const std::string kMachineDir = VELMORAN_SOURCE_DIR "/tests/devlib/core/machines";

// The -1 values mark "not a bridge" and "no PCI Express block"; pcie points into document_, which
// must outlive the entries.
struct Entry {
  uint8_t bus, device, function;
  uint16_t vendor, deviceId;
  int secondary = -1;               // a bridge's secondary bus
  int64_t linkCapabilities = -1;    // with a PCI Express block
  const nlohmann::json* pcie = nullptr;
};

// What the file says about each function, read independently of the sim.
std::vector<Entry> Entries(const nlohmann::json& document) {
  std::vector<Entry> entries;
  for (const auto& pci : document.at("pci")) {
    Entry e{};
    unsigned bus, device, function;
    // Addresses are hexadecimal bus:device.function; the sscanf result is not checked.
    std::sscanf(pci.at("address").get<std::string>().c_str(), "%x:%x.%x", &bus, &device, &function);
    e.bus = static_cast<uint8_t>(bus);
    e.device = static_cast<uint8_t>(device);
    e.function = static_cast<uint8_t>(function);
    const std::string kind = pci.at("kind");
    // The vendor defaults by kind, 0x1F3C for the adapter and 0x8086 for everything else, to match
    // what the sim reports.
    e.vendor = static_cast<uint16_t>(NumberOr(pci, "vendor", kind == "adapter" ? 0x1F3C : 0x8086));
    e.deviceId = static_cast<uint16_t>(NumberOr(pci, "device", 0));
    if (kind == "bridge") e.secondary = static_cast<int>(NumberOr(pci, "secondary", 0));
    // A static empty array lets the range-for bind to something when the entry has no
    // capabilities.
    static const nlohmann::json kNone = nlohmann::json::array();
    for (const auto& cap : pci.contains("capabilities") ? pci.at("capabilities") : kNone) {
      // Non-object entries and other IDs are skipped; if several pcie blocks appear, the last one
      // wins.
      if (!cap.is_object() || cap.at("id") != "pcie") continue;
      e.pcie = &cap;
      // Link Capabilities packed from the file: with all defaults, 1 | 16 << 4 (0x100) | 3 << 10
      // (0xC00) | 0 << 24 = 0xD01.
      e.linkCapabilities = NumberOr(cap, "max_speed", 1) | NumberOr(cap, "max_width", 16) << 4 |
                           NumberOr(cap, "aspm_support", 3) << 10 | NumberOr(cap, "port_number", 0) << 24;
    }
    entries.push_back(e);
  }
  return entries;
}

class Desktop : public testing::Test {
 protected:
  // document_ is declared before machine_, so it is parsed before the machine is built from it.
  // Take discards the detection output so each test sees only its own log.
  Desktop()
      : document_(nlohmann::json::parse(std::ifstream(kMachineDir + "/desktop.json"))),
        machine_(document_, kMachineDir) {
    manager_.DetectDevices();
    log_.Take();
  }

  // Returns null when the manager found no function at that address.
  devlib::CPCIDevice* Find(const Entry& e) { return manager_.FindDevice(e.bus, e.device, e.function); }

  LogCapture log_;
  nlohmann::json document_;
  InstalledMachine machine_;
  devlib::CPCIDeviceManagerFerrun manager_;
};

TEST_F(Desktop, EveryFunctionSitsBelowTheBridgeOfItsBus) {
  const std::vector<Entry> entries = Entries(document_);
  ASSERT_EQ(manager_.GetDevices().size(), entries.size());
  std::map<int, devlib::CPCIDevice*> bridgeOfBus;
  for (const Entry& e : entries) {
    // Maps each bridge's secondary bus to the bridge, so each function on a non-zero bus can look
    // up its expected parent.
    if (e.secondary >= 0) bridgeOfBus[e.secondary] = Find(e);
  }
  for (const Entry& e : entries) {
    SCOPED_TRACE(hwaccess::Format("%02X:%02X.%X", e.bus, e.device, e.function));
    devlib::CPCIDevice* device = Find(e);
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(device->GetVendorID(), e.vendor);
    EXPECT_EQ(device->GetDeviceID(), e.deviceId);
    if (e.bus == 0 && e.device == 0 && e.function == 0) {
      EXPECT_EQ(device->GetParent(), nullptr);
    } else {
      // Functions on bus 0 hang under the root, except 00:00.0 itself, which has no parent.
      EXPECT_EQ(device->GetParent(), e.bus == 0 ? manager_.GetRoot() : bridgeOfBus.at(e.bus));
    }
    // Only endpoints are checked. Width falls back to max_width and then 16; speed falls back to
    // max_speed and then 1.
    if (e.pcie != nullptr && e.pcie->value("port", "endpoint") == "endpoint") {
      devlib::CPCIECaps caps(device);
      EXPECT_EQ(caps.GetNegotiatedLinkWidth(), NumberOr(*e.pcie, "width", NumberOr(*e.pcie, "max_width", 16)));
      EXPECT_EQ(caps.GetCurrentLinkSpeed(), NumberOr(*e.pcie, "speed", NumberOr(*e.pcie, "max_speed", 1)));
    }
  }
  EXPECT_EQ(manager_.GetLegacyIoBase(), 0x800u);
  EXPECT_EQ(manager_.FindDevice(2, 0, 0), nullptr);  // the empty slot
}

TEST_F(Desktop, MultiFunctionDevicesChainTheirFunctions) {
  const std::map<std::string, std::string> chains = {
      {"01:00.0", "01:00.1"}, {"00:1A.0", "00:1A.1"}, {"00:1A.1", "00:1A.7"},
      {"00:1C.0", "00:1C.4"}, {"00:1F.0", "00:1F.2"}, {"00:1F.2", "00:1F.3"}, {"04:00.0", "04:00.1"}};
  for (const auto& device : manager_.GetDevices()) {
    const std::string address =
        hwaccess::Format("%02X:%02X.%X", device->GetBus(), device->GetDevice(), device->GetFunction());
    const devlib::CPCIDevice* next = device->GetNextFunction();
    const std::string expected = chains.count(address) ? chains.at(address) : "none";
    EXPECT_EQ(next ? hwaccess::Format("%02X:%02X.%X", next->GetBus(), next->GetDevice(), next->GetFunction())
                   : "none",
              expected)
        << address;
  }
}

// Each function has one dump line at the depth of its bridges, followed by
// its Link Capabilities exactly when it has a PCI Express block.
TEST_F(Desktop, DumpAgreesWithTheFile) {
  manager_.DumpDeviceTree(manager_.GetRoot());
  std::vector<std::string> lines;
  std::istringstream dump(log_.Take());
  for (std::string line; std::getline(dump, line);) lines.push_back(line);
  size_t expectedLines = 0;
  for (const Entry& e : Entries(document_)) {
    SCOPED_TRACE(hwaccess::Format("%02X:%02X.%X", e.bus, e.device, e.function));
    int ancestors = 0;
    // The depth is the number of parent links, and each level adds four dots of indent.
    for (auto* node = Find(e)->GetParent(); node != nullptr; node = node->GetParent()) ++ancestors;
    // A bridge prints its depth plus one: a bridge with one ancestor appears as "....BRIDGE
    // NODE(2)", while a child at that depth shows NODE(1).
    const bool bridge = !Find(e)->GetChildren().empty() || Find(e) == manager_.GetRoot();
    const std::string line = std::string(4 * ancestors, '.') +
                             hwaccess::Format("%s NODE(%d): BN = 0x%02X, DN = 0x%02X, FN = 0x%02X, VENDOR = 0x%04X, "
                                              "DEVICE = 0x%04X",
                                              bridge ? "BRIDGE" : "CHILD", bridge ? ancestors + 1 : ancestors, e.bus,
                                              e.device, e.function, e.vendor, e.deviceId);
    const auto at = std::find(lines.begin(), lines.end(), line);
    ASSERT_NE(at, lines.end()) << line;
    ++expectedLines;
    const std::string link = std::string(4 * ancestors, '.') +
                             hwaccess::Format("*** PCIE CAPS exist, LINK_CAP = 0x%08X",
                                              static_cast<unsigned>(e.linkCapabilities));
    if (e.linkCapabilities >= 0) {
      ASSERT_NE(at + 1, lines.end());
      EXPECT_EQ(*(at + 1), link);
      ++expectedLines;
    } else {
      // Without a PCI Express block, the next line must be absent or not a capabilities line.
      EXPECT_TRUE(at + 1 == lines.end() || at[1].find("PCIE CAPS") == std::string::npos);
    }
  }
  // One line per function plus one per PCI Express block; any extra line in the dump fails here.
  EXPECT_EQ(lines.size(), expectedLines);
}

}  // namespace
