#include "platform/Platform.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>

namespace platform {
namespace {

std::unique_ptr<Machine>& Slot() {
  static std::unique_ptr<Machine> machine;
  return machine;
}

}  // namespace

std::unique_ptr<Machine> Install(std::unique_ptr<Machine> machine) {
  std::swap(Slot(), machine);
  return machine;
}

Machine& Current() {
  if (!Slot()) {
    std::fputs("velmoran: no machine installed\n", stderr);
    std::abort();
  }
  return *Slot();
}

bool Installed() { return Slot() != nullptr; }

ScopedMachine::ScopedMachine(std::unique_ptr<Machine> machine)
    : previous_(Install(std::move(machine))) {}

ScopedMachine::~ScopedMachine() { Install(std::move(previous_)); }

uint8_t In8(uint16_t port) { return static_cast<uint8_t>(Current().PortIn(port, 1)); }
uint16_t In16(uint16_t port) { return static_cast<uint16_t>(Current().PortIn(port, 2)); }
uint32_t In32(uint16_t port) { return Current().PortIn(port, 4); }
void Out8(uint16_t port, uint8_t value) { Current().PortOut(port, value, 1); }
void Out16(uint16_t port, uint16_t value) { Current().PortOut(port, value, 2); }
void Out32(uint16_t port, uint32_t value) { Current().PortOut(port, value, 4); }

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
