#pragma once
// A small machine for the front end's tests: records what reaches the
// console and the screen, answers keys from a queue (-1 once it is empty, as
// a console whose input is closed), keeps a clock that moves with every
// read, and records the reset through the keyboard controller.

#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "platform/Machine.h"

namespace flash::test {

class FakeMachine : public platform::Machine {
 public:
  struct Cell {
    char character;
    uint8_t attribute;
    int row, column;
  };
  struct Call {
    uint8_t vector;
    platform::Registers regs;
  };

  // Console text with the characters written through the video BIOS
  // in place, so that the order of both shows.
  std::string screen;
  std::string console;  // console text only
  std::vector<Cell> cells;
  std::vector<Call> interrupts;
  std::deque<int> keys;
  int keysRead = 0;
  std::optional<uint64_t> resetAt;        // virtual time of the reset
  std::optional<uint64_t> rebootNoticeAt;  // when the reboot notice was printed
  platform::TimeOfDay time{2024, 3, 5, 9, 7, 3, 0};

  uint32_t PortIn(uint16_t, int) override { return 0xFFFFFFFFu; }
  void PortOut(uint16_t port, uint32_t value, int width) override;
  void Interrupt(uint8_t vector, platform::Registers& regs) override;
  uint32_t MemoryRead(uint64_t, int) override { return 0; }
  void MemoryWrite(uint64_t, uint32_t, int) override {}
  std::optional<uint32_t> MapPhysical(uint64_t, uint32_t) override { return std::nullopt; }
  bool UnmapPhysical(uint32_t) override { return false; }
  uint64_t Nanoseconds() override { return now_ += kReadCost; }
  void Sleep(uint64_t ns) override { now_ += ns; }
  platform::TimeOfDay Now() override { return time; }
  void ConsoleWrite(std::string_view text) override;
  bool KeyHit() override { return !keys.empty(); }
  int ReadKey() override;

 private:
  static constexpr uint64_t kReadCost = 1000;
  uint64_t now_ = 0;
  int row_ = 0, column_ = 0;
};

}  // namespace flash::test
