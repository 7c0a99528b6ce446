/*
 * Starts the program with two pipes: the child reports each step as a line on one pipe and waits
 * for a byte on the other. Both descriptor numbers reach the child through VELMORAN_TEST_STEPS as
 * "report,go". Next reads a line, and Go writes one byte. Finish closes the go pipe and drains the
 * reports before waiting.
 */
#include "support/SteppedRun.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <stdexcept>

namespace testing_support {

SteppedRun::SteppedRun(const std::vector<std::string>& args, const std::filesystem::path& dir,
                       const std::filesystem::path& machine_file, const Environment& environment,
                       const std::filesystem::path& program) {
  int report[2];
  int go[2];
  // O_CLOEXEC keeps every pipe end out of the exec'd program; the child then clears the flag on
  // just the two ends it uses.
  if (pipe2(report, O_CLOEXEC) != 0 || pipe2(go, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  pid_ = fork();
  if (pid_ < 0) throw std::runtime_error("fork failed");
  if (pid_ == 0) {
    CaptureChildOutput(dir, capture_.path());
    fcntl(report[1], F_SETFD, 0);
    fcntl(go[0], F_SETFD, 0);
    const std::string steps = std::to_string(report[1]) + "," + std::to_string(go[0]);
    setenv("VELMORAN_TEST_STEPS", steps.c_str(), 1);
    setenv("VELMORAN_MACHINE", std::filesystem::absolute(machine_file).c_str(), 1);
    for (const auto& [name, value] : environment) setenv(name.c_str(), value.c_str(), 1);
    ExecProgram(program, args);
  }
  // Closing the child's ends here lets fgetc on steps_ see EOF once the child exits.
  close(report[1]);
  close(go[0]);
  steps_ = fdopen(report[0], "r");
  go_ = go[1];
}

SteppedRun::~SteppedRun() {
  if (pid_ > 0) Kill();
  if (steps_ != nullptr) std::fclose(steps_);
  if (go_ >= 0) close(go_);
}

std::string SteppedRun::Next() {
  std::string step;
  for (int c = std::fgetc(steps_); c != EOF && c != '\n'; c = std::fgetc(steps_)) step += static_cast<char>(c);
  return step;
}

void SteppedRun::Go() {
  const char go = 1;
  if (write(go_, &go, 1) != 1) throw std::runtime_error("the run is gone");
}

RunResult SteppedRun::Finish() {
  close(go_);
  go_ = -1;
  // With go closed the run no longer stops at later steps; draining the reports keeps the child
  // from blocking on a full pipe.
  while (std::fgetc(steps_) != EOF) {
  }
  return Wait();
}

void SteppedRun::Kill() {
  kill(pid_, SIGKILL);
  Wait();
}

RunResult SteppedRun::Wait() {
  const pid_t pid = pid_;
  // pid_ is cleared first so the destructor neither kills nor waits a second time.
  pid_ = -1;
  return WaitForChild(pid, capture_.path());
}

}  // namespace testing_support
