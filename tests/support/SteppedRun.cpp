#include "support/SteppedRun.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace testing_support {
namespace {

std::string Slurp(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream contents;
  contents << in.rdbuf();
  return contents.str();
}

}  // namespace

SteppedRun::SteppedRun(const std::vector<std::string>& args, const std::filesystem::path& dir,
                       const std::filesystem::path& machine_file, const Environment& environment,
                       const std::filesystem::path& program) {
  int report[2];
  int go[2];
  if (pipe2(report, O_CLOEXEC) != 0 || pipe2(go, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  const auto out_path = capture_ / "stdout";
  const auto err_path = capture_ / "stderr";
  pid_ = fork();
  if (pid_ < 0) throw std::runtime_error("fork failed");
  if (pid_ == 0) {
    if (chdir(dir.c_str()) != 0) _exit(127);
    const int in = open("/dev/null", O_RDONLY);
    const int out = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(in, 0);
    dup2(out, 1);
    dup2(err, 2);
    fcntl(report[1], F_SETFD, 0);
    fcntl(go[0], F_SETFD, 0);
    const std::string steps = std::to_string(report[1]) + "," + std::to_string(go[0]);
    setenv("VELMORAN_TEST_STEPS", steps.c_str(), 1);
    setenv("VELMORAN_MACHINE", std::filesystem::absolute(machine_file).c_str(), 1);
    for (const auto& [name, value] : environment) setenv(name.c_str(), value.c_str(), 1);
    std::vector<std::string> copies = args;
    std::string name = program.string();
    std::vector<char*> argv{name.data()};
    for (auto& arg : copies) argv.push_back(arg.data());
    argv.push_back(nullptr);
    execv(name.c_str(), argv.data());
    _exit(127);
  }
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
  while (std::fgetc(steps_) != EOF) {
  }
  return Wait();
}

void SteppedRun::Kill() {
  kill(pid_, SIGKILL);
  Wait();
}

RunResult SteppedRun::Wait() {
  int status = 0;
  waitpid(pid_, &status, 0);
  pid_ = -1;
  RunResult result;
  result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  result.output = Slurp(capture_ / "stdout");
  result.errors = Slurp(capture_ / "stderr");
  return result;
}

}  // namespace testing_support
