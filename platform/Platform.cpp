#include "platform/Platform.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>

namespace platform {
namespace {

// The holder is never destroyed: objects with static storage that installed a
// machine (a program's machine session) hand it back when they are destroyed
// at exit, whichever order the statics go in.
std::unique_ptr<Machine>& Slot() {
  static auto* const machine = new std::unique_ptr<Machine>();
  return *machine;
}

}  // namespace

namespace detail {

Machine* installed_machine = nullptr;

void NoMachineInstalled() {
  std::fputs("velmoran: no machine installed\n", stderr);
  std::abort();
}

}  // namespace detail

std::unique_ptr<Machine> Install(std::unique_ptr<Machine> machine) {
  std::swap(Slot(), machine);
  detail::installed_machine = Slot().get();
  return machine;
}

ScopedMachine::ScopedMachine(std::unique_ptr<Machine> machine)
    : previous_(Install(std::move(machine))) {}

ScopedMachine::~ScopedMachine() { Install(std::move(previous_)); }

void Int86(uint8_t vector, Registers& regs) { Current().Interrupt(vector, regs); }

uint32_t ClockTicks() {
  return static_cast<uint32_t>(Current().Nanoseconds() * kClockTicksPerSecond / 1000000000u);
}

uint64_t TimerCount() {
  const uint64_t ns = Current().Nanoseconds();
  return ns / 1000000000u * kTimerHz + ns % 1000000000u * kTimerHz / 1000000000u;
}

void DelayMilliseconds(uint32_t ms) { Current().Sleep(uint64_t{ms} * 1000000u); }
void DelayMicroseconds(uint32_t us) { Current().Sleep(uint64_t{us} * 1000u); }
TimeOfDay Now() { return Current().Now(); }

void ConsoleWrite(std::string_view text) { Current().ConsoleWrite(text); }
bool KeyHit() { return Current().KeyHit(); }
int ReadKey() { return Current().ReadKey(); }

std::string OwnProgramFile() {
  std::error_code ec;
  auto path = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::string() : path.string();
}

}  // namespace platform
