/*
 * Lets tests pause a run at named steps and fail a chosen file write. The step channel is parsed
 * once from the environment. Step writes a name and blocks for one byte, and a write failure or
 * end of input turns reporting off for the rest of the process. Watch wraps the installed machine
 * only while reporting is on, and DiskFullNow counts calls against a fixed target.
 */
#include "sim/file/TestHooks.h"

#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <string>

namespace sim::test_hooks {
namespace {

struct StepChannel {
  int report = -1;
  int wait = -1;
};

StepChannel& Channel() {
  // Parsed on first use only; a later change to the environment is not seen.
  static StepChannel channel = [] {
    StepChannel parsed;
    const char* text = std::getenv("VELMORAN_TEST_STEPS");
    if (text == nullptr) return parsed;
    char* end = nullptr;
    // "5,6" yields report 5 and wait 6; "5", "5,x" or "-1,6" leave both at -1, which turns every
    // step hook off.
    const long report = std::strtol(text, &end, 10);
    if (*end != ',') return parsed;
    const long wait = std::strtol(end + 1, &end, 10);
    if (*end != '\0' || report < 0 || wait < 0) return parsed;
    // A test that stops listening must not end the run with SIGPIPE.
    std::signal(SIGPIPE, SIG_IGN);
    parsed.report = static_cast<int>(report);
    parsed.wait = static_cast<int>(wait);
    return parsed;
  }();
  return channel;
}

// Forwards every call; reports a step after each console write.
class WatchedMachine final : public platform::Machine {
 public:
  explicit WatchedMachine(std::unique_ptr<platform::Machine> machine) : machine_(std::move(machine)) {}

  uint32_t PortIn(uint16_t port, int width) override { return machine_->PortIn(port, width); }
  void PortOut(uint16_t port, uint32_t value, int width) override { machine_->PortOut(port, value, width); }
  void Interrupt(uint8_t vector, platform::Registers& regs) override { machine_->Interrupt(vector, regs); }
  uint32_t MemoryRead(uint64_t physical, int width) override { return machine_->MemoryRead(physical, width); }
  void MemoryWrite(uint64_t physical, uint32_t value, int width) override {
    machine_->MemoryWrite(physical, value, width);
  }
  std::optional<uint32_t> MapPhysical(uint64_t physical, uint32_t size) override {
    return machine_->MapPhysical(physical, size);
  }
  bool UnmapPhysical(uint32_t linear) override { return machine_->UnmapPhysical(linear); }
  uint64_t Nanoseconds() override { return machine_->Nanoseconds(); }
  void Sleep(uint64_t nanoseconds) override { machine_->Sleep(nanoseconds); }
  platform::TimeOfDay Now() override { return machine_->Now(); }
  void ConsoleWrite(std::string_view text) override {
    machine_->ConsoleWrite(text);
    Step("console");
  }
  bool KeyHit() override { return machine_->KeyHit(); }
  int ReadKey() override { return machine_->ReadKey(); }

 private:
  std::unique_ptr<platform::Machine> machine_;
};

}  // namespace

std::unique_ptr<platform::Machine> Watch(std::unique_ptr<platform::Machine> machine) {
  if (Channel().wait < 0) return machine;
  return std::make_unique<WatchedMachine>(std::move(machine));
}

void Step(std::string_view name) {
  StepChannel& channel = Channel();
  // Only wait is tested because every failure below clears wait, not report.
  if (channel.wait < 0) return;
  std::string line(name);
  line += '\n';
  // Loops over short writes and retries writes a signal interrupted.
  for (size_t done = 0; done < line.size();) {
    const ssize_t wrote = ::write(channel.report, line.data() + done, line.size() - done);
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote <= 0) {
      channel.wait = -1;  // the test stopped listening
      return;
    }
    done += static_cast<size_t>(wrote);
  }
  char go = 0;
  ssize_t got;
  do {
    got = ::read(channel.wait, &go, 1);
  } while (got < 0 && errno == EINTR);
  // The byte's value is ignored; end of file or an error stops all later waiting.
  if (got <= 0) channel.wait = -1;  // the test let go
}

bool DiskFullNow() {
  static const long failing = [] {
    const char* text = std::getenv("VELMORAN_TEST_FULL_DISK_AT");
    // Unset, or text strtol cannot read, gives 0, and no write is ever failed.
    return text != nullptr ? std::strtol(text, nullptr, 10) : 0L;
  }();
  static long written = 0;
  // With N=3, calls one and two return false, the third true, and every later one false; the &&
  // keeps the count at 0 while the hook is off.
  return failing > 0 && ++written == failing;
}

}  // namespace sim::test_hooks
