#pragma once
// Shared by the PCI tree and capability tests: an environment whose log
// stream is a string, and the topology the tree is tested on.

#include <sstream>
#include <string>
#include <vector>

#include "devlib/core/CEnvironment.h"
#include "support/SimMachines.h"

namespace pci_tree_support {

// Installs an environment whose log stream is a string, for the life of the
// object.
class LogCapture : public devlib::CEnvironment {
 public:
  LogCapture() { devlib::SetEnvironment(this); }
  ~LogCapture() override { devlib::SetEnvironment(nullptr); }
  CEnvironment* Clone() const override { return nullptr; }
  std::ostream& GetLogStream() override { return text_; }
  void FlushLog() override {}
  void Sleep(int32_t) override {}
  std::string Take() {
    std::string taken = text_.str();
    text_.str("");
    return taken;
  }

 private:
  std::ostringstream text_;
};

// The platform machine (host bridge 00:00.0, root port 00:01.0 to bus 1, ISA
// bridge 00:1F.0) with power-management base 0x800 and:
//   root port with a PCI Express capability; below it the adapter 01:00.0
//     (PCI Express, power management) with its audio function 01:00.1, and
//     a bridge 01:01.0 whose secondary bus is its own bus 1;
//   a multi-function device 00:02 with functions 0, 2 and 5;
//   a bridge of vendor 10B5 at 00:03.0 (bus 2) above 02:00.0, subclass 80;
//   a bridge at 00:04.0 with secondary bus 0;
//   a bridge at 00:05.0 to bus 130 with a function 82:00.0;
//   a function of the maker at 00:08.0, the north/south bridge link.
inline testing_support::InstalledMachine Topology() {
  std::vector<std::string> entries;
  for (const char* entry : {
           R"({ "kind": "function", "address": "01:00.0", "vendor": "0x1F3C", "device": "0x9400", "class": "0x030000",
                "capabilities": [ "pm", { "id": "pcie", "max_speed": 2, "max_width": 16, "speed": 2, "width": 8 } ] })",
           R"({ "kind": "function", "address": "01:00.1", "vendor": "0x1F3C", "device": "0xAA30", "class": "0x040300" })",
           R"({ "kind": "bridge", "address": "01:01.0", "device": "0x1111", "primary": 1, "secondary": 1 })",
           R"({ "kind": "function", "address": "00:02.0", "vendor": "0x8086", "device": "0x2930", "class": "0x0C0500" })",
           R"({ "kind": "function", "address": "00:02.2", "vendor": "0x8086", "device": "0x2932", "class": "0x0C0500" })",
           R"({ "kind": "function", "address": "00:02.5", "vendor": "0x8086", "device": "0x2935", "class": "0x0C0500" })",
           R"({ "kind": "bridge", "address": "00:03.0", "vendor": "0x10B5", "device": "0x8111", "secondary": 2 })",
           R"({ "kind": "function", "address": "02:00.0", "vendor": "0x1F3C", "device": "0x9401", "class": "0x038000" })",
           R"({ "kind": "bridge", "address": "00:04.0", "device": "0x2222", "secondary": 0 })",
           R"({ "kind": "bridge", "address": "00:05.0", "device": "0x3333", "secondary": "0x82" })",
           R"({ "kind": "function", "address": "82:00.0", "vendor": "0x1F3C", "device": "0x9402", "class": "0x030000" })",
           R"({ "kind": "function", "address": "00:08.0", "vendor": "0x1F3C", "device": "0x5A3F", "class": "0x060000" })",
       }) {
    entries.push_back(entry);
  }
  std::string document = testing_support::PlatformText("{}", testing_support::ListOf(entries));
  document = testing_support::WithEntryChanged(document, "00:01.0", R"({ "device": "0x29C1", "capabilities": [
      { "id": "pcie", "port": "root_port", "max_speed": 2, "max_width": 16, "port_number": 1 } ] })");
  document = testing_support::WithEntryChanged(document, "00:1f.0", R"({ "pm_base": "0x800" })");
  return testing_support::MachineOfText(document);
}

}  // namespace pci_tree_support
