#pragma once
// Process-wide access to the installed machine, and the runtime services the
// program uses on top of it (clocks, waits, console, ports).

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/Machine.h"

namespace platform {

namespace detail {
// The installed machine (owned by Install), read on every access.
extern Machine* installed_machine;
[[noreturn]] void NoMachineInstalled();
}  // namespace detail

// Installs the machine for the whole process and returns the one it replaces.
std::unique_ptr<Machine> Install(std::unique_ptr<Machine> machine);
// The installed machine; aborts when none is installed.
inline Machine& Current() {
  if (detail::installed_machine == nullptr) [[unlikely]] detail::NoMachineInstalled();
  return *detail::installed_machine;
}
inline bool Installed() { return detail::installed_machine != nullptr; }

// Installs a machine for the life of the object and restores the previous one
// afterwards; tests use it to run code on a machine of their own.
class ScopedMachine {
 public:
  explicit ScopedMachine(std::unique_ptr<Machine> machine);
  ~ScopedMachine();
  ScopedMachine(const ScopedMachine&) = delete;
  ScopedMachine& operator=(const ScopedMachine&) = delete;

 private:
  std::unique_ptr<Machine> previous_;
};

// Ports.
inline uint8_t In8(uint16_t port) { return static_cast<uint8_t>(Current().PortIn(port, 1)); }
inline uint16_t In16(uint16_t port) { return static_cast<uint16_t>(Current().PortIn(port, 2)); }
inline uint32_t In32(uint16_t port) { return Current().PortIn(port, 4); }
inline void Out8(uint16_t port, uint8_t value) { Current().PortOut(port, value, 1); }
inline void Out16(uint16_t port, uint16_t value) { Current().PortOut(port, value, 2); }
inline void Out32(uint16_t port, uint32_t value) { Current().PortOut(port, value, 4); }

void Int86(uint8_t vector, Registers& regs);

// Clocks: the runtime's clock() at 91 ticks per second, and uclock() at the
// timer's 1,193,180 Hz.
constexpr uint32_t kClockTicksPerSecond = 91;
constexpr uint64_t kTimerHz = 1193180;
uint32_t ClockTicks();
uint64_t TimerCount();
void DelayMilliseconds(uint32_t ms);
void DelayMicroseconds(uint32_t us);
TimeOfDay Now();

// Console.
void ConsoleWrite(std::string_view text);
bool KeyHit();
int ReadKey();

// Path of the running program file.
std::string OwnProgramFile();

}  // namespace platform
