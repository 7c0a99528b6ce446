#pragma once
// Runs the real velmoran program in a directory, on a machine file, and
// captures what it printed and its exit code.

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace testing_support {

struct RunResult {
  int exit_code = -1;
  std::string output;  // standard output
  std::string errors;  // standard error
};

// Runs velmoran with the arguments in dir. machine_file, when not empty, is
// passed as VELMORAN_MACHINE; otherwise the variable is unset (the built-in
// default machine). Standard input is closed. file_size_limit, when given,
// is the largest file the program may write (RLIMIT_FSIZE), in bytes.
RunResult RunVelmoran(const std::vector<std::string>& args, const std::filesystem::path& dir,
                      const std::filesystem::path& machine_file = {},
                      std::optional<uint64_t> file_size_limit = std::nullopt);

// Runs any program file the same way (a packaged program, say).
RunResult RunProgram(const std::filesystem::path& program, const std::vector<std::string>& args,
                     const std::filesystem::path& dir, const std::filesystem::path& machine_file = {},
                     std::optional<uint64_t> file_size_limit = std::nullopt);

// The pieces of a run in a child process, shared with SteppedRun. In the
// child: enters dir (or ends with 127), takes standard input from /dev/null
// and sends standard output and error to the files "stdout" and "stderr" of
// capture.
void CaptureChildOutput(const std::filesystem::path& dir, const std::filesystem::path& capture);
// In the child: becomes program with the arguments, or ends with 127.
[[noreturn]] void ExecProgram(const std::filesystem::path& program, const std::vector<std::string>& args);
// In the parent: waits for the child and gathers its exit code (128 + the
// signal that ended it) and what it printed into capture.
RunResult WaitForChild(pid_t pid, const std::filesystem::path& capture);

}  // namespace testing_support
