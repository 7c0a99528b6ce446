/*
 * Implements the simulated PC's slower paths: construction and reset, the chipset's ports, the
 * refill of the page and port route caches, the full memory decode behind those caches, timing,
 * the calendar clock and the BIOS interrupt handlers. The inline accessors in the header look up a
 * cached route and call Reroute here when the route's generation no longer matches the sum of the
 * change counts of whatever decodes. Each entry point counts the call in calls_ and advances the
 * virtual clock by a fixed cost before it does its work.
 */
#include "sim/machine/SimMachine.h"

#include <algorithm>
#include <chrono>
#include <ctime>

namespace sim {
namespace {

constexpr uint16_t kConfigAddressPort = 0xCF8;
constexpr uint16_t kConfigDataPort = 0xCFC;
constexpr uint16_t kKeyboardControllerPort = 0x64;
constexpr uint8_t kKeyboardControllerReset = 0xFE;

constexpr uint8_t kPciSuccessful = 0x00;
constexpr uint8_t kPciFunctionNotSupported = 0x81;
constexpr uint8_t kPciBadRegisterNumber = 0x87;

// struct tm counts years from 1900 and months from 0; both are shifted to the calendar values, and
// the millisecond field is 0.
platform::TimeOfDay HostTime() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec, 0};
}

}  // namespace

SimMachine::SimMachine() : start_time_(HostTime()) {
  memory_.AddRam(0, conventional_);
  MapChipsetPorts();
  SetEcamBase(kDefaultEcamBase);
}

void SimMachine::Reset() {
  pci_ = PciBus();  // the devices go first, while what they hold is still whole
  clock_ = Clock();
  ports_.Clear();
  memory_.Clear();
  // Conventional memory is zeroed in place, so its storage stays the same, and it is mapped at 0
  // again because memory_.Clear removed it.
  std::fill(conventional_.begin(), conventional_.end(), 0);
  memory_.AddRam(0, conventional_);
  dpmi_ = DpmiHost();
  const bool echo = console_.echo();
  console_ = ConsoleModel();
  console_.SetEcho(echo);
  port_log_ = AccessLog();
  memory_log_ = AccessLog();
  // The cached routes point into what just went; their generations would
  // not tell, since the counts behind them started again.
  routes_ = {};
  port_routes_ = {};
  pci_bios_ = PciBiosMode::Present;
  config_address_ = 0;
  calls_ = {};
  resets_.clear();
  start_time_ = HostTime();
  // ports_.Clear removed the chipset's ports as well, so they are mapped again.
  MapChipsetPorts();
  SetEcamBase(kDefaultEcamBase);
}

void SimMachine::MapChipsetPorts() {
  // Configuration mechanism #1: a dword at 0xCF8 latches the address; the
  // data ports 0xCFC-0xCFF then reach the addressed register's byte lanes.
  ports_.Map(kConfigAddressPort, 4,
             {[this](uint64_t offset, int width) { return offset == 0 && width == 4 ? config_address_ : Ones(width); },
              [this](uint64_t offset, uint32_t value, int width) {
                if (offset == 0 && width == 4) config_address_ = value;
              }});
  // Bit 31 enables the cycle; bits 23-16 give the bus, 15-8 devfn, and 7-2 the dword register, to
  // which the data port's byte offset is added. Example: latch 0x80011810 and a byte read at 0xCFE
  // (offset 2) give bus 1, devfn 0x18, register 0x12.
  auto target = [this](uint64_t offset, uint8_t& bus, uint8_t& devfn, uint16_t& reg) {
    if ((config_address_ & 0x80000000u) == 0) return false;
    bus = static_cast<uint8_t>(config_address_ >> 16);
    devfn = static_cast<uint8_t>(config_address_ >> 8);
    reg = static_cast<uint16_t>((config_address_ & 0xFC) + offset);
    return true;
  };
  ports_.Map(kConfigDataPort, 4,
             {[this, target](uint64_t offset, int width) {
                uint8_t bus, devfn;
                uint16_t reg;
                return target(offset, bus, devfn, reg) ? pci_.ConfigRead(bus, devfn, reg, width) : Ones(width);
              },
              [this, target](uint64_t offset, uint32_t value, int width) {
                uint8_t bus, devfn;
                uint16_t reg;
                if (target(offset, bus, devfn, reg)) pci_.ConfigWrite(bus, devfn, reg, value, width);
              }});
  // Keyboard controller: status reads idle; command 0xFE pulses the reset line.
  ports_.Map(kKeyboardControllerPort, 1,
             {[](uint64_t, int) { return 0x1Cu; },
              [this](uint64_t, uint32_t value, int) {
                // The reset is only recorded, at the current virtual time; the machine's state is
                // left as it is.
                if (value == kKeyboardControllerReset) resets_.push_back(clock_.Now());
              }});
}

// The route is stamped with the current generation first, then records both the port-bus range
// serving the port and the BAR claiming it; either one may be absent.
void SimMachine::Reroute(PortRoute& route, uint16_t port) {
  route = PortRoute{.port = port, .generation = PortGeneration()};
  const PortBus::Served served = ports_.Serving(port);
  route.ops = served.ops;
  route.ops_base = served.base;
  const PciBus::Covered decoded = pci_.IoClaim(port);
  route.function = decoded.function;
  route.bar = decoded.bar;
  route.bar_base = decoded.base;
}

std::optional<SimMachine::EcamTarget> SimMachine::Ecam(uint64_t physical) const {
  // The offset's bits 27-20 are the bus, 19-12 devfn and 11-0 the register. Example: with base
  // 0xE0000000, address 0xE0108004 gives bus 1, devfn 0x08, register 0x004.
  if (!ecam_base_ || physical < *ecam_base_ || physical - *ecam_base_ >= kEcamSize) return std::nullopt;
  const uint64_t offset = physical - *ecam_base_;
  return EcamTarget{static_cast<uint8_t>(offset >> 20), static_cast<uint8_t>(offset >> 12),
                    static_cast<uint16_t>(offset & 0xFFF)};
}

uint32_t SimMachine::DecodedRead(uint64_t physical, int width) {
  // ECAM takes precedence over fixed regions and BARs, so a region or BAR placed inside the ECAM
  // window is unreachable there.
  if (const auto ecam = Ecam(physical)) return pci_.ConfigRead(ecam->bus, ecam->devfn, ecam->reg, width);
  if (const auto fixed = memory_.Read(physical, width)) return *fixed;
  if (const auto decoded = pci_.MemoryRead(physical, width)) return *decoded & Ones(width);
  // An address that nothing decodes reads as all ones, and a write to one goes nowhere.
  return Ones(width);
}

void SimMachine::DecodedWrite(uint64_t physical, uint32_t value, int width) {
  if (const auto ecam = Ecam(physical)) {
    pci_.ConfigWrite(ecam->bus, ecam->devfn, ecam->reg, value, width);
    return;
  }
  if (!memory_.Write(physical, value, width)) pci_.MemoryWrite(physical, value, width);
}

uint32_t SimMachine::OtherRead(const PageRoute& route, uint64_t physical, int width) {
  if (route.kind == PageRoute::Kind::Nothing) return Ones(width);
  if (route.kind == PageRoute::Kind::Region && InPage(physical, width)) {
    return ReadRegion(*route.ops, physical - route.base, width);
  }
  // Region accesses that cross the page, together with Decode routes, take the full decode.
  return DecodedRead(physical, width);
}

void SimMachine::OtherWrite(const PageRoute& route, uint64_t physical, uint32_t value, int width) {
  if (route.kind == PageRoute::Kind::Nothing) return;
  if (route.kind == PageRoute::Kind::Region && InPage(physical, width)) {
    return WriteRegion(*route.ops, physical - route.base, value, width);
  }
  DecodedWrite(physical, value, width);
}

void SimMachine::Reroute(PageRoute& route, uint64_t page) {
  // Example: page 0xE0000 spans 0xE0000000 to 0xE0000FFF.
  const uint64_t first = page << kPageBits;
  const uint64_t last = first + (kPageSize - 1);
  route = PageRoute{.page = page, .generation = DecodeGeneration()};
  // A page that overlaps the ECAM window keeps Kind::Decode, so each access on it goes through the
  // full decode with ECAM checked first.
  if (ecam_base_ && last >= *ecam_base_ && first <= *ecam_base_ + (kEcamSize - 1)) return;
  const MemoryMap::Covered fixed = memory_.Cover(first, last);
  if (fixed.coverage == Coverage::One) {
    route.kind = fixed.ram != nullptr ? PageRoute::Kind::Ram : PageRoute::Kind::Region;
    route.base = fixed.base;
    route.ram = fixed.ram;
    route.ops = fixed.ops;
    return;
  }
  // Several fixed regions in one page means no single target, so the route stays Decode; only an
  // empty fixed cover goes on to the PCI decode.
  if (fixed.coverage == Coverage::Several) return;
  const PciBus::Covered decoded = pci_.MemoryCover(first, last);
  if (decoded.coverage == Coverage::Several) return;
  if (decoded.coverage == Coverage::None) {
    route.kind = PageRoute::Kind::Nothing;
    return;
  }
  route.kind = PageRoute::Kind::Bar;
  route.function = decoded.function;
  route.bar = decoded.bar;
  route.base = decoded.base;
  // The start of a register BAR is the register file, whose page the route
  // then reaches without the function.
  static_assert(kPageSize == RegisterFile::kPageSize);
  RegisterFile* registers = decoded.function->BarRegisters(decoded.bar);
  const uint64_t offset = first - decoded.base;
  // Only a page-aligned offset inside the register file becomes a Registers route; later pages of
  // the same BAR stay Bar routes.
  if (registers != nullptr && offset % RegisterFile::kPageSize == 0 && offset < RegisterFile::kSize) {
    route.kind = PageRoute::Kind::Registers;
    route.registers = &registers->PageAt(static_cast<uint32_t>(offset));
  }
}

std::optional<uint32_t> SimMachine::MapPhysical(uint64_t physical, uint32_t size) {
  ++calls_.other;
  clock_.Advance(AccessCost::kInterruptNs);
  return dpmi_.Map(physical, size);
}

bool SimMachine::UnmapPhysical(uint32_t linear) {
  ++calls_.other;
  clock_.Advance(AccessCost::kInterruptNs);
  return dpmi_.Unmap(linear);
}

// The clock advances by the cost of the read before it is sampled, so the returned time already
// includes that cost.
uint64_t SimMachine::Nanoseconds() {
  ++calls_.clock;
  clock_.Advance(AccessCost::kClockReadNs);
  return clock_.Now();
}

void SimMachine::Sleep(uint64_t nanoseconds) {
  ++calls_.other;
  // Only virtual time passes; the host does not wait.
  clock_.Advance(nanoseconds);
}

platform::TimeOfDay SimMachine::Now() {
  using namespace std::chrono;
  const sys_days day = year{start_time_.year} / month{static_cast<unsigned>(start_time_.month)} /
                       std::chrono::day{static_cast<unsigned>(start_time_.day)};
  const auto start = day + hours{start_time_.hour} + minutes{start_time_.minute} + seconds{start_time_.second};
  // Nanoseconds are truncated to whole milliseconds. Example: a start of 23:59:59 with
  // 1,500,000,000 ns on the clock gives 00:00:00.500 of the next day, because the calendar
  // arithmetic carries across days and months.
  const auto now = start + milliseconds{clock_.Now() / 1000000};
  const sys_days today = floor<days>(now);
  const year_month_day date{today};
  const hh_mm_ss time{floor<milliseconds>(now - today)};
  return {static_cast<int>(date.year()), static_cast<int>(static_cast<unsigned>(date.month())),
          static_cast<int>(static_cast<unsigned>(date.day())), static_cast<int>(time.hours().count()),
          static_cast<int>(time.minutes().count()), static_cast<int>(time.seconds().count()),
          static_cast<int>(time.subseconds().count())};
}

void SimMachine::ConsoleWrite(std::string_view text) { console_.Write(text); }
bool SimMachine::KeyHit() { return console_.KeyHit(); }
int SimMachine::ReadKey() { return console_.ReadKey(); }

void SimMachine::SetEcamBase(std::optional<uint64_t> base) {
  ecam_base_ = base;
  ++ecam_changes_;
}

void SimMachine::InstallAcpi(const AcpiConfig& config) { InstallAcpiTables(config, conventional_, memory_); }

void SimMachine::Interrupt(uint8_t vector, platform::Registers& regs) {
  ++calls_.other;
  clock_.Advance(AccessCost::kInterruptNs);
  // Any other vector only sets carry; the remaining registers are left unchanged.
  switch (vector) {
    case 0x10:
      VideoBiosCall(regs);
      break;
    case 0x15:
      SystemServicesCall(regs);
      break;
    case 0x1A:
      PciBiosCall(regs);
      break;
    default:
      regs.carry = true;
      break;
  }
}

void SimMachine::VideoBiosCall(platform::Registers& regs) {
  // Functions not listed below change no registers, and carry is left alone.
  switch (regs.ah()) {
    case 0x02:
      console_.SetCursor(regs.dh(), regs.dl());
      break;
    case 0x03:
      // DH returns the row and DL the column, and CX returns the cursor shape 0x0607; the upper
      // halves of EDX and ECX are kept.
      regs.edx = (regs.edx & 0xFFFF0000u) | static_cast<uint32_t>(console_.row() << 8 | console_.column());
      regs.ecx = (regs.ecx & 0xFFFF0000u) | 0x0607u;
      break;
    case 0x09:
      console_.WriteCell(static_cast<char>(regs.al()), regs.bl(), regs.cx());
      break;
    case 0x0E:
      console_.Write(std::string(1, static_cast<char>(regs.al())));
      break;
    default:
      break;
  }
}

void SimMachine::SystemServicesCall(platform::Registers& regs) {
  if (regs.ah() == 0x86) {
    // CX:DX is the wait in microseconds. Example: CX=0x000F, DX=0x4240 is 1,000,000 microseconds,
    // which advances the clock by 1 s.
    clock_.Advance((uint64_t{regs.cx()} << 16 | regs.dx()) * 1000u);
    regs.set_ah(0);
    regs.carry = false;
    return;
  }
  // Every other function fails with carry set and 0x86 in AH.
  regs.set_ah(0x86);
  regs.carry = true;
}

void SimMachine::PciBiosCall(platform::Registers& regs) {
  // Both a non-B1h function and an absent PCI BIOS answer 0x81 with carry set.
  if (regs.ah() != 0xB1 || pci_bios_ == PciBiosMode::Absent) {
    regs.set_ah(kPciFunctionNotSupported);
    regs.carry = true;
    return;
  }
  const uint8_t function = regs.al();
  if (function == 0x01) {  // installation check
    regs.edx = 0x20494350;  // "PCI "
    // AL=01 reports mechanism #1, BX=0x0210 is the version as BH.BL, and CL=0xFF is the last bus.
    // AH becomes 0, and the upper halves are kept.
    regs.eax = (regs.eax & 0xFFFF0000u) | 0x0001;
    regs.ebx = (regs.ebx & 0xFFFF0000u) | 0x0210;
    regs.ecx = (regs.ecx & 0xFFFFFF00u) | 0xFF;
    regs.carry = false;
    return;
  }
  // Functions 08h-0Ah read a byte, word or dword, and 0Bh-0Dh write one.
  static constexpr int kWidths[] = {1, 2, 4, 1, 2, 4};
  if (function < 0x08 || function > 0x0D) {
    regs.set_ah(kPciFunctionNotSupported);
    regs.carry = true;
    return;
  }
  const int width = kWidths[function - 0x08];
  const uint16_t reg = regs.di();
  // The register in DI must be at most 0xFF and aligned to the width. Example: a word at 0x03
  // fails with 0x87.
  if (reg > 0xFF || (reg & (width - 1)) != 0) {
    regs.set_ah(kPciBadRegisterNumber);
    regs.carry = true;
    return;
  }
  const uint8_t bus = regs.bh();
  const uint8_t devfn = regs.bl();
  if (function <= 0x0A) {
    uint32_t value = pci_.ConfigRead(bus, devfn, reg, width);
    // In this mode the BIOS reports all ones for bus 0 device 0 function 0, while the
    // configuration ports and ECAM still reach that device; the bus read is made anyway.
    if (pci_bios_ == PciBiosMode::OnesAtBus0Dev0 && bus == 0 && devfn == 0) value = Ones(width);
    // A byte or word read replaces only CL or CX. Example: ECX 0x12345678 with byte 0xAB becomes
    // 0x123456AB.
    const uint32_t keep = width == 4 ? 0 : ~Ones(width);
    regs.ecx = (regs.ecx & keep) | value;
  } else {
    pci_.ConfigWrite(bus, devfn, reg, regs.ecx & Ones(width), width);
  }
  regs.set_ah(kPciSuccessful);
  regs.carry = false;
}

}  // namespace sim
