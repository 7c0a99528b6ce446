#pragma once
// The machine the program runs on, as one interface. Everything the original
// DOS program took from the runtime, the DPMI host and the BIOS comes through
// here: I/O ports, real-mode interrupts, physical memory, clocks, the console
// and reset. One machine is installed per process (see Platform.h); the
// simulated PC in sim/ is the implementation the program and the tests use.

#include <cstdint>
#include <optional>
#include <string_view>

namespace platform {

// Register set of a real-mode interrupt call.
struct Registers {
  uint32_t eax = 0, ebx = 0, ecx = 0, edx = 0, esi = 0, edi = 0;
  bool carry = false;

  uint8_t ah() const { return static_cast<uint8_t>(eax >> 8); }
  uint8_t al() const { return static_cast<uint8_t>(eax); }
  uint8_t bh() const { return static_cast<uint8_t>(ebx >> 8); }
  uint8_t bl() const { return static_cast<uint8_t>(ebx); }
  uint8_t ch() const { return static_cast<uint8_t>(ecx >> 8); }
  uint8_t cl() const { return static_cast<uint8_t>(ecx); }
  uint8_t dh() const { return static_cast<uint8_t>(edx >> 8); }
  uint8_t dl() const { return static_cast<uint8_t>(edx); }
  uint16_t ax() const { return static_cast<uint16_t>(eax); }
  uint16_t bx() const { return static_cast<uint16_t>(ebx); }
  uint16_t cx() const { return static_cast<uint16_t>(ecx); }
  uint16_t dx() const { return static_cast<uint16_t>(edx); }
  uint16_t di() const { return static_cast<uint16_t>(edi); }
  void set_ah(uint8_t v) { eax = (eax & ~0xFF00u) | (uint32_t{v} << 8); }
  void set_al(uint8_t v) { eax = (eax & ~0xFFu) | v; }
};

// Wall-clock time of day, for log headers and time stamps.
struct TimeOfDay {
  int year = 1980, month = 1, day = 1;
  int hour = 0, minute = 0, second = 0, millisecond = 0;
};

class Machine {
 public:
  virtual ~Machine() = default;

  // I/O ports; width is 1, 2 or 4 bytes.
  virtual uint32_t PortIn(uint16_t port, int width) = 0;
  virtual void PortOut(uint16_t port, uint32_t value, int width) = 0;

  // Software interrupt into the real-mode BIOS (10h, 15h, 1Ah).
  virtual void Interrupt(uint8_t vector, Registers& regs) = 0;

  // Physical memory; width is 1, 2 or 4 bytes. Nothing there reads all ones.
  virtual uint32_t MemoryRead(uint64_t physical, int width) = 0;
  virtual void MemoryWrite(uint64_t physical, uint32_t value, int width) = 0;

  // The DPMI host's physical address mapping (functions 0800h and 0801h):
  // a linear address for the range, or nothing when the host refuses.
  virtual std::optional<uint32_t> MapPhysical(uint64_t physical, uint32_t size) = 0;
  virtual bool UnmapPhysical(uint32_t linear) = 0;

  // Monotonic time since the machine started. Reading it takes time.
  virtual uint64_t Nanoseconds() = 0;
  // Sleeps for the given time (the runtime's delay and the BIOS wait).
  virtual void Sleep(uint64_t nanoseconds) = 0;
  virtual TimeOfDay Now() = 0;

  // Console: text out, keyboard in. ReadKey answers -1 when no key can come
  // (standard input closed, at its end, or not a terminal, and no queued key).
  virtual void ConsoleWrite(std::string_view text) = 0;
  virtual bool KeyHit() = 0;
  virtual int ReadKey() = 0;
};

}  // namespace platform
