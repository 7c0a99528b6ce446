#pragma once
// Runs the real velmoran program in a directory, on a machine file, and
// captures what it printed and its exit code.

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

}  // namespace testing_support
