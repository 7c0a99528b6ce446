// Times "velmoran -p" on the simulated PC for every road to a ROM part and
// for image sizes from 64 KB to 1 MB as far as each part takes them. Each run
// goes through the program's real entry on a freshly installed machine and
// prints one row: the road, the part, the image and programmed sizes, the
// host CPU time, the floor of that CPU time, the virtual time of the machine,
// and the ratio of that virtual time to the part's own minimum: its erase,
// its page programs and reading it back at the speed of its bus, all from
// the part rows of the sim.
//
// The floor is what the drivers' own work costs the simulated PC: the calls
// they make into the machine (register and port accesses, the polls of their
// waits, clock reads, the re-reads of their verify), counted in the run, at
// the machine's host cost per call of each kind measured before the runs (its
// fastest round: the shared machine only ever adds to it). The CPU time
// above the floor is the program's own work and the models' behind the
// registers.
//
// Build with -DVELMORAN_BENCH=ON and run build/velmoran-bench (README.md);
// "velmoran-bench --setup ROAD PART DIR" only writes one case's machine for
// runs of the real program.

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "bench/AccessTiming.h"
#include "flash/ui/VelmoranMain.h"
#include "sim/i2c/I2CEeprom.h"
#include "sim/engines/KentoI2CEngine.h"
#include "sim/file/MachineFile.h"
#include "sim/file/MachineSession.h"
#include "sim/parts/ParallelParts.h"
#include "sim/engines/SepromEngineModel.h"
#include "sim/i2c/SiI1930.h"
#include "sim/parts/SpiFlashParts.h"
#include "support/RomPathMachines.h"
#include "tools/BiosImageBuilder.h"
#include "tools/Family6ImageBuilder.h"
#include "tools/IntelHexBuilder.h"

namespace {

using Bytes = std::vector<uint8_t>;
using testing_support::RomPath;
namespace fs = std::filesystem;

constexpr uint32_t kKB = 1024;
// What an SiI1930 firmware file holds: the first 0x3F00 bytes of its area.
constexpr uint32_t kSiIFileBytes = 0x3F00;

// One -p run: the road, the part it carries and the bytes -p programs.
struct Case {
  RomPath path;
  std::string part;
  uint32_t programmed;
};

std::vector<Case> Cases() {
  std::vector<Case> cases;
  const std::vector<std::pair<std::string, uint32_t>> spiParts = {
      {"M25P05", 64 * kKB}, {"M25P10", 128 * kKB}, {"M25P20", 256 * kKB}, {"M25P40", 512 * kKB}, {"W25X80", 1024 * kKB}};
  // The SEPROM and bridge type tables name parts of at most 128 KB.
  for (const RomPath path : {RomPath::Seprom, RomPath::Bridge}) {
    for (size_t i = 0; i < 2; ++i) cases.push_back({path, spiParts[i].first, spiParts[i].second});
  }
  for (const RomPath path : {RomPath::BitBangedSpi, RomPath::Tx10Spi}) {
    for (const auto& [part, size] : spiParts) cases.push_back({path, part, size});
  }
  // The ROM window of a parallel part is 128 KB.
  cases.push_back({RomPath::Parallel, "SST39SF512", 64 * kKB});
  cases.push_back({RomPath::Parallel, "SST39SF010", 128 * kKB});
  cases.push_back({RomPath::KentoI2C, "24C01", 0x80});
  cases.push_back({RomPath::BitBangedI2C, "24C02", 0x100});
  cases.push_back({RomPath::SiI1930, "SiI1930", kSiIFileBytes});
  return cases;
}

Bytes Pattern(uint32_t size, uint8_t seed) {
  Bytes bytes(size);
  for (uint32_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>(seed + i * 13 + (i >> 9));
  return bytes;
}

// Above 128 KB -p programs the image size plus 32 KB cut to 32 KB steps, so
// an image 32 KB short of the part fills it.
uint32_t ImageSizeFor(uint32_t programmed) { return programmed <= 128 * kKB ? programmed : programmed - 32 * kKB; }

// A BIOS image followed by data that is not blank, so every page is written.
Bytes BiosImage(uint32_t size) {
  Bytes image = tools::BiosImageBuilder().BiosSize(0x8000).Version("002.000.000").Build();
  const Bytes rest = Pattern(size - static_cast<uint32_t>(image.size()), 0x21);
  image.insert(image.end(), rest.begin(), rest.end());
  return image;
}

struct Inputs {
  Bytes old_contents;
  Bytes image;         // what the file holds (the firmware for the SiI1930)
  std::string file;    // its text
  Bytes expected;      // the part's contents afterwards
};

Inputs InputsFor(const Case& c) {
  Inputs in;
  switch (c.path) {
    case RomPath::KentoI2C:
      in.old_contents = tools::Family6ImageBuilder().RomSize(c.programmed).Build();
      in.image = tools::Family6ImageBuilder().RomSize(c.programmed).PartNumber("113-K0002-001").Build();
      break;
    case RomPath::BitBangedI2C:
      in.old_contents = Bytes(c.programmed, 0x5A);
      in.image = Pattern(c.programmed, 3);
      break;
    case RomPath::SiI1930: {
      in.old_contents = tools::SiI1930Firmware(0x1120, 3);
      const Bytes firmware = tools::SiI1930Firmware(0x2341, 7);
      in.image.assign(firmware.begin(), firmware.begin() + kSiIFileBytes);
      in.file = tools::IntelHexBuilder().RecordSize(32).Data(0, in.image).EndOfFile().Build();
      in.expected = in.image;
      in.expected.resize(firmware.size(), 0xFF);
      return in;
    }
    default:
      in.old_contents = Bytes(c.programmed, 0x5A);
      in.image = BiosImage(ImageSizeFor(c.programmed));
      break;
  }
  in.file.assign(in.image.begin(), in.image.end());
  in.expected = in.image;
  in.expected.resize(c.programmed, 0xFF);
  return in;
}

// --- The part's own minimum, in nanoseconds. --------------------------------

// Bus speeds: the SEPROM and TX10 engines clock SPI at 2 MHz. Bit-banged SPI
// needs two posted register writes per bit out (clock low with the data,
// clock high) and a register read more per bit in. I2C runs at 100 kHz, nine
// bit times a byte.
constexpr uint64_t kEngineSpiByteNs = sim::SepromEngineModel::kByteNs;
constexpr uint64_t kPadSpiByteOutNs = 8 * 2 * sim::AccessCost::kMemoryWriteNs;
constexpr uint64_t kPadSpiByteInNs = 8 * (2 * sim::AccessCost::kMemoryWriteNs + sim::AccessCost::kMemoryReadNs);
constexpr uint64_t kI2CByteNs = 9 * sim::I2CEngineTransfer::kBitNs;
constexpr uint32_t kSpiCommandBytes = 4;  // opcode and three address bytes

uint64_t SpiMinimum(const std::string& name, uint32_t bytes, bool engine) {
  const sim::SpiFlashPart* part = sim::FindSpiFlashPart(name);
  if (!part) throw std::invalid_argument("no SPI part " + name);
  const uint64_t sectors = (bytes + part->sector_size - 1) / part->sector_size;
  const uint64_t erase = std::min<uint64_t>(sim::Milliseconds(part->timing.chip_erase_ms),
                                            sectors * sim::Milliseconds(part->timing.sector_erase_ms));
  const uint64_t pages = (bytes + part->page_size - 1) / part->page_size;
  const uint64_t programs = pages * sim::Microseconds(part->timing.program_us);
  const uint64_t out = engine ? kEngineSpiByteNs : kPadSpiByteOutNs;
  const uint64_t in = engine ? kEngineSpiByteNs : kPadSpiByteInNs;
  const uint64_t bus = (bytes + pages * kSpiCommandBytes) * out + kSpiCommandBytes * out + bytes * in;
  return erase + programs + bus;
}

uint64_t ParallelMinimum(const std::string& name, uint32_t bytes) {
  const sim::ParallelPart* part = sim::FindParallelPart(name);
  if (!part) throw std::invalid_argument("no parallel part " + name);
  const sim::ParallelCommandSet& set = *part->commands;
  uint64_t erase = set.chip_erase_ns;
  if (set.sector_size != 0) erase = std::min(erase, (bytes + set.sector_size - 1) / set.sector_size * set.sector_erase_ns);
  // Byte parts: three unlock cycles and the data cycle per byte; page parts:
  // one cycle per byte and a write cycle per page.
  const uint64_t writes = part->PageWrite()
                              ? bytes * sim::AccessCost::kMemoryWriteNs +
                                    (bytes + part->page_size - 1) / part->page_size * set.program_ns
                              : bytes * (4 * sim::AccessCost::kMemoryWriteNs + set.program_ns);
  // Read back four bytes per read.
  const uint64_t readBack = (bytes + 3) / 4 * sim::AccessCost::kMemoryReadNs;
  return (part->PageWrite() ? 0 : erase) + writes + readBack;
}

uint64_t EepromMinimum(const std::string& name, uint32_t bytes) {
  const sim::I2CEepromPart* part = sim::FindI2CEepromPart(name);
  if (!part) throw std::invalid_argument("no EEPROM part " + name);
  const uint64_t pages = (bytes + part->page_size - 1) / part->page_size;
  // Each page: device address, word address, data; then its write cycle.
  const uint64_t writes = (bytes + 2 * pages) * kI2CByteNs + pages * sim::I2CEeprom::kDefaultWriteCycleNs;
  // Read back: device address, word address, device address again, data.
  return writes + (3 + bytes) * kI2CByteNs;
}

uint64_t SiI1930Minimum(uint32_t bytes) {
  using sim::SiI1930;
  constexpr uint32_t kSectors = SiI1930::kFirmwareSize / SiI1930::kSectorSize;
  constexpr uint32_t kPacketBytes = 8;
  // Erase: address, register, command, sector address.
  uint64_t time = kSectors * (SiI1930::kEraseNs + 5 * kI2CByteNs);
  // Each packet: address, register and 14 packet bytes, then its status read
  // (address, register, address, status).
  const uint64_t packets = (bytes + kPacketBytes - 1) / kPacketBytes;
  time += packets * (SiI1930::kPacketNs + (16 + 4) * kI2CByteNs);
  // No read-back: the controller's checksum of the range, then the finish.
  time += SiI1930::kChecksumNsPerKb * (bytes / 1024 + 1) + SiI1930::kFinishNs;
  return time;
}

uint64_t PartMinimum(const Case& c) {
  switch (c.path) {
    case RomPath::Seprom:
    case RomPath::Bridge:
    case RomPath::Tx10Spi: return SpiMinimum(c.part, c.programmed, true);
    case RomPath::BitBangedSpi: return SpiMinimum(c.part, c.programmed, false);
    case RomPath::Parallel: return ParallelMinimum(c.part, c.programmed);
    case RomPath::KentoI2C:
    case RomPath::BitBangedI2C: return EepromMinimum(c.part, c.programmed);
    case RomPath::SiI1930: return SiI1930Minimum(c.programmed);
  }
  return 0;
}

// --- Running -p. -------------------------------------------------------------

// Standard input and output of the program go to /dev/null for the run: the
// table stays readable and no key wait can stop the benchmark.
class QuietConsole {
 public:
  QuietConsole() : null_(open("/dev/null", O_RDWR)), in_(dup(0)), out_(dup(1)) {
    std::fflush(stdout);
    dup2(null_, 0);
    dup2(null_, 1);
  }
  ~QuietConsole() {
    std::fflush(stdout);
    dup2(in_, 0);
    dup2(out_, 1);
    close(in_);
    close(out_);
    close(null_);
  }
  QuietConsole(const QuietConsole&) = delete;
  QuietConsole& operator=(const QuietConsole&) = delete;

 private:
  int null_;
  int in_;
  int out_;
};

struct Result {
  uint32_t image_bytes = 0;
  int exit_code = -1;
  bool rom_ok = false;
  double cpu_seconds = 0;
  uint64_t virtual_ns = 0;
  sim::SimMachine::CallCounts calls;
};

Bytes FileBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Writes the case's machine file, its ROM image and the file to program
// ("new.img") into dir; gives the machine and the command line of the run.
std::pair<testing_support::RomPathMachine, std::vector<std::string>> SetUp(const Case& c, const Inputs& in,
                                                                          const fs::path& dir) {
  const testing_support::RomPathMachine machine =
      testing_support::WriteRomPathMachine(dir, c.path, in.old_contents, "",
                                           c.path == RomPath::SiI1930 ? "" : c.part);
  std::ofstream(dir / "new.img", std::ios::binary) << in.file;
  std::vector<std::string> args = {"velmoran", "-p", machine.adapter, "new.img", "-f"};
  args.insert(args.end(), machine.options.begin(), machine.options.end());
  return {machine, args};
}

Result Run(const Case& c, const fs::path& dir) {
  const Inputs in = InputsFor(c);
  auto [machine, args] = SetUp(c, in, dir);
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);

  const fs::path previous = fs::current_path();
  fs::current_path(dir);
  setenv(sim::MachineSession::kEnvironmentVariable, machine.file.c_str(), 1);
  Result result;
  result.image_bytes = static_cast<uint32_t>(in.image.size());
  {
    sim::MachineSession session;
    const uint64_t start = session.machine().clock().Now();
    const sim::SimMachine::CallCounts calls = session.machine().calls();
    const std::clock_t cpu = std::clock();
    {
      QuietConsole quiet;
      result.exit_code = flash::VelmoranMain(static_cast<int>(args.size()), argv.data());
    }
    result.cpu_seconds = static_cast<double>(std::clock() - cpu) / CLOCKS_PER_SEC;
    result.virtual_ns = session.machine().clock().Now() - start;
    const sim::SimMachine::CallCounts& after = session.machine().calls();
    result.calls = {after.memory - calls.memory, after.port - calls.port, after.clock - calls.clock,
                    after.other - calls.other};
    session.Finish();
  }
  fs::current_path(previous);
  result.rom_ok = FileBytes(machine.rom) == in.expected;
  return result;
}

std::string Size(uint32_t bytes) {
  return bytes >= kKB ? std::to_string(bytes / kKB) + " KB" : std::to_string(bytes) + " B";
}

// The host cost of each kind of call into the machine, on the default
// machine: a plain register of the boot adapter's aperture, its I/O BAR.
bench::CallCosts MeasureCallCosts() {
  constexpr uint64_t kBootRegisters = 0xFD000000;
  constexpr uint32_t kPlainRegister = 0x1000;
  constexpr uint16_t kBootIo = 0xE000;
  sim::MachineFile file(sim::MachineFile::DefaultDocument(), ".");
  return bench::MeasureCallCosts(file.machine(), kBootRegisters + kPlainRegister, kBootIo);
}

// The roads by the names --setup takes.
constexpr std::pair<const char*, RomPath> kRoadNames[] = {
    {"seprom", RomPath::Seprom},      {"bridge", RomPath::Bridge},       {"bitbanged-spi", RomPath::BitBangedSpi},
    {"tx10", RomPath::Tx10Spi},       {"parallel", RomPath::Parallel},   {"kento-i2c", RomPath::KentoI2C},
    {"bitbanged-i2c", RomPath::BitBangedI2C}, {"sii1930", RomPath::SiI1930},
};

// --setup ROAD PART DIR: writes the machine of one case into DIR for runs of
// the real program (bench/compare-flashrom.py): pc.json with rom.bin, the
// file to program new.img, and expected.bin, what the part holds after the
// run. Prints the arguments of the run after the program's name.
int WriteCase(const std::string& road, const std::string& part, const fs::path& dir) {
  for (const Case& c : Cases()) {
    const auto named = std::find_if(std::begin(kRoadNames), std::end(kRoadNames),
                                    [&](const auto& row) { return road == row.first && c.path == row.second; });
    if (named == std::end(kRoadNames) || c.part != part) continue;
    fs::create_directories(dir);
    const Inputs in = InputsFor(c);
    const auto [machine, args] = SetUp(c, in, dir);
    std::ofstream(dir / "expected.bin", std::ios::binary)
        .write(reinterpret_cast<const char*>(in.expected.data()), static_cast<std::streamsize>(in.expected.size()));
    for (size_t i = 1; i < args.size(); ++i) std::printf("%s%s", i > 1 ? " " : "", args[i].c_str());
    std::printf("\n");
    return 0;
  }
  std::fprintf(stderr, "velmoran-bench: no case for road %s with part %s\n", road.c_str(), part.c_str());
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 5 && std::string(argv[1]) == "--setup") return WriteCase(argv[2], argv[3], argv[4]);
  const fs::path root = fs::temp_directory_path() / ("velmoran-bench-" + std::to_string(getpid()));
  const bench::CallCosts costs = MeasureCallCosts();
  std::printf("host cost of one call into the simulated PC: memory %.1f ns, port %.1f ns, clock %.1f ns, other %.1f ns\n",
              costs.memory, costs.port, costs.clock, costs.other);
  std::printf("%-15s %-10s %8s %10s %8s %8s %10s %12s %12s %7s  %s\n", "path", "part", "image", "programmed", "cpu s",
              "floor s", "calls", "virtual s", "minimum s", "ratio", "result");
  int failures = 0;
  int index = 0;
  for (const Case& c : Cases()) {
    const fs::path dir = root / std::to_string(index++);
    fs::create_directories(dir);
    const Result r = Run(c, dir);
    const uint64_t minimum = PartMinimum(c);
    const bool ok = r.exit_code == 0 && r.rom_ok;
    if (!ok) ++failures;
    std::printf("%-15s %-10s %8s %10s %8.3f %8.3f %10llu %12.3f %12.3f %7.2f  %s\n",
                testing_support::RomPathName(c.path), c.part.c_str(), Size(r.image_bytes).c_str(),
                Size(c.programmed).c_str(), r.cpu_seconds, bench::FloorSeconds(costs, r.calls),
                static_cast<unsigned long long>(r.calls.total()), static_cast<double>(r.virtual_ns) / 1e9,
                static_cast<double>(minimum) / 1e9,
                static_cast<double>(r.virtual_ns) / static_cast<double>(minimum),
                ok ? "ok" : ("exit " + std::to_string(r.exit_code) + (r.rom_ok ? "" : ", ROM differs")).c_str());
    std::fflush(stdout);
  }
  fs::remove_all(root);
  return failures == 0 ? 0 : 1;
}
