#pragma once
// Runs the real velmoran program in a directory, on a machine file, and
// captures what it printed and its exit code.

#include <filesystem>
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
// default machine). Standard input is closed.
RunResult RunVelmoran(const std::vector<std::string>& args, const std::filesystem::path& dir,
                      const std::filesystem::path& machine_file = {});

// Runs any program file the same way (a packaged program, say).
RunResult RunProgram(const std::filesystem::path& program, const std::vector<std::string>& args,
                     const std::filesystem::path& dir, const std::filesystem::path& machine_file = {});

}  // namespace testing_support
