/*
 * Runs a program in a forked child whose standard streams are redirected to files in a fresh
 * capture directory, then waits for it in the parent and reads those files back. RunProgram calls
 * the pieces in the order the child needs: CaptureChildOutput, then the optional file-size limit
 * and the VELMORAN_MACHINE setting, then ExecProgram. All of that runs after fork, so only the
 * child's state changes, while WaitForChild runs in the parent. SteppedRun reuses the same pieces.
 */
#include "support/RunVelmoran.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "support/TempDir.h"

namespace testing_support {
namespace {

// Reads the whole file as bytes; a file that cannot be opened gives an empty string.
std::string Slurp(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream contents;
  contents << in.rdbuf();
  return contents.str();
}

}  // namespace

void CaptureChildOutput(const std::filesystem::path& dir, const std::filesystem::path& capture) {
  // 127 is also the code ExecProgram ends with when exec fails, so the parent sees any setup
  // failure the same way.
  if (chdir(dir.c_str()) != 0) _exit(127);
  const int in = open("/dev/null", O_RDONLY);
  const int out = open((capture / "stdout").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  const int err = open((capture / "stderr").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  dup2(in, 0);
  dup2(out, 1);
  dup2(err, 2);
}

void ExecProgram(const std::filesystem::path& program, const std::vector<std::string>& args) {
  // execv takes non-const char pointers, hence the copies; argv[0] is the program path and the
  // list ends with the null pointer execv requires.
  std::vector<std::string> copies = args;
  std::string name = program.string();
  std::vector<char*> argv{name.data()};
  for (auto& arg : copies) argv.push_back(arg.data());
  argv.push_back(nullptr);
  execv(name.c_str(), argv.data());
  _exit(127);
}

RunResult WaitForChild(pid_t pid, const std::filesystem::path& capture) {
  int status = 0;
  waitpid(pid, &status, 0);
  RunResult result;
  // A run ended by a signal reports 128 plus the signal number: SIGKILL (9) gives 137.
  result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  result.output = Slurp(capture / "stdout");
  result.errors = Slurp(capture / "stderr");
  return result;
}

RunResult RunProgram(const std::filesystem::path& program, const std::vector<std::string>& args,
                     const std::filesystem::path& dir, const std::filesystem::path& machine_file,
                     std::optional<uint64_t> file_size_limit) {
  // The directory must outlive WaitForChild, which reads the files; the child's inherited copy
  // never removes it because TempDir removes only in the process that made it.
  TempDir capture;
  const pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    CaptureChildOutput(dir, capture.path());
    if (file_size_limit) {
      // Soft and hard limits are equal, so the program cannot raise its own limit.
      const rlimit limit{*file_size_limit, *file_size_limit};
      if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(127);
    }
    if (machine_file.empty()) {
      unsetenv("VELMORAN_MACHINE");
    } else {
      setenv("VELMORAN_MACHINE", std::filesystem::absolute(machine_file).c_str(), 1);
    }
    ExecProgram(program, args);
  }
  return WaitForChild(pid, capture.path());
}

RunResult RunVelmoran(const std::vector<std::string>& args, const std::filesystem::path& dir,
                      const std::filesystem::path& machine_file, std::optional<uint64_t> file_size_limit) {
  return RunProgram(VELMORAN_BINARY, args, dir, machine_file, file_size_limit);
}

}  // namespace testing_support
