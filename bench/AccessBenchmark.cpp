// Times the simulated PC's access path: host nanoseconds per simulated
// register, port and configuration access, on the default machine and on a
// machine with 30 PCI functions (the default one with 20 more functions on
// bus 0, each decoding a memory BAR); both with a TX10 adapter added on bus 0
// for its GPU clock counter, which the power library's delays poll. Every
// access goes through the machine's real entry points (platform::Machine),
// virtual clock and access logs included.
//
// Build with -DVELMORAN_BENCH=ON and run build/velmoran-access-bench
// (README.md).

#include <cstdio>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "bench/AccessTiming.h"
#include "sim/file/MachineFile.h"

namespace {

constexpr uint64_t kCount = 1000000;
// The default machine: the TX04 boot adapter's register aperture (behind the
// root port) and I/O BAR, and the SEPROM board's aperture behind the second
// bridge.
constexpr uint64_t kBootRegisters = 0xFD000000;
constexpr uint16_t kBootIo = 0xE000;
constexpr uint64_t kSepromRegisters = 0xFC000000;
constexpr uint32_t kPlain = 0x1000;
constexpr uint32_t kChipId = 0x0F00;
constexpr uint32_t kSepromControl = 0x1C0;
constexpr uint32_t kPadInput = 0x17A4;  // the SPI pads' input register
// A TX10 (talmo 0x9420) added at 00:1a.0 with its register BAR, and its GPU
// clock counter: a write of 1 latches the count into LSB and MSB.
constexpr uint64_t kTx10Registers = 0xFB000000;
constexpr uint32_t kClockCapture = 0x3F40;
constexpr uint32_t kClockLsb = 0x3F38;
constexpr uint32_t kClockMsb = 0x3F3C;

nlohmann::json WithTx10(nlohmann::json document) {
  document["pci"].push_back({{"kind", "adapter"},
                             {"address", "00:1a.0"},
                             {"device", "0x9420"},
                             {"chip", "talmo"},
                             {"bars", {{{"index", 2}, {"kind", "mem32"}, {"size", "0x20000"}, {"address", "0xFB000000"}}}}});
  return document;
}

nlohmann::json ThirtyFunctions() {
  nlohmann::json document = WithTx10(sim::MachineFile::DefaultDocument());
  for (int device = 2; device < 22; ++device) {
    char address[16];
    std::snprintf(address, sizeof address, "00:%02x.0", device);
    char base[16];
    std::snprintf(base, sizeof base, "0x%X", 0xF0000000u + static_cast<unsigned>(device) * 0x100000u);
    document["pci"].push_back({{"kind", "function"},
                               {"address", address},
                               {"vendor", "0x8086"},
                               {"device", "0x2930"},
                               {"class", "0x0C0500"},
                               {"bars", {{{"index", 0}, {"kind", "mem32"}, {"size", "0x1000"}, {"address", base}}}}});
  }
  return document;
}

// A row's access is called through a pointer, one indirect call per access
// as the program's calls into platform::Machine are virtual calls.
struct Row {
  const char* name;
  void (*access)(platform::Machine& machine);
};

std::vector<Row> Rows() {
  using platform::Machine;
  return {
      {"plain register read", [](Machine& m) { m.MemoryRead(kBootRegisters + kPlain, 4); }},
      {"plain register write", [](Machine& m) { m.MemoryWrite(kBootRegisters + kPlain, 0x5A, 4); }},
      {"plain register byte write", [](Machine& m) { m.MemoryWrite(kBootRegisters + kPlain + 1, 0x5A, 1); }},
      {"chip table register read", [](Machine& m) { m.MemoryRead(kBootRegisters + kChipId, 4); }},
      {"SPI pad register read", [](Machine& m) { m.MemoryRead(kBootRegisters + kPadInput, 4); }},
      // The power library's delays poll the counter so: capture, then read.
      {"GPU clock capture and read",
       [](Machine& m) {
         m.MemoryWrite(kTx10Registers + kClockCapture, 1, 4);
         m.MemoryRead(kTx10Registers + kClockMsb, 4);
         m.MemoryRead(kTx10Registers + kClockLsb, 4);
       }},
      {"behind two bridges, read", [](Machine& m) { m.MemoryRead(kSepromRegisters + kPlain, 4); }},
      {"two adapters in turn, read",
       [](Machine& m) {
         m.MemoryRead(kBootRegisters + kPlain, 4);
         m.MemoryRead(kSepromRegisters + kSepromControl, 4);
       }},
      {"I/O BAR port read", [](Machine& m) { m.PortIn(kBootIo, 1); }},
      {"RAM read", [](Machine& m) { m.MemoryRead(0x400, 2); }},
      {"config read (0xCF8/0xCFC)",
       [](Machine& m) {
         m.PortOut(0xCF8, 0x80010000, 4);
         m.PortIn(0xCFC, 4);
       }},
  };
}

}  // namespace

int main() {
  const std::vector<std::pair<std::string, nlohmann::json>> machines = {
      {"default", WithTx10(sim::MachineFile::DefaultDocument())}, {"30 functions", ThirtyFunctions()}};
  std::printf("%-28s %14s %14s\n", "ns per call (median)", machines[0].first.c_str(), machines[1].first.c_str());
  std::vector<std::unique_ptr<sim::MachineFile>> built;
  for (const auto& [name, document] : machines) built.push_back(std::make_unique<sim::MachineFile>(document, "."));
  for (const Row& row : Rows()) {
    std::printf("%-28s", row.name);
    for (auto& file : built) {
      platform::Machine& machine = file->machine();
      std::printf(" %14.1f", bench::NanosecondsPer([&] { row.access(machine); }, kCount).median);
    }
    std::printf("\n");
  }
  return 0;
}
