#pragma once
// A run of the real velmoran that the test holds at every step it reports
// (the test-only VELMORAN_TEST_STEPS seam, docs/machine-file.md): the test
// reads the step the run waits at, lets it go on, kills it there, or lets it
// run to its end. Races and kills at chosen points without sleeps.

#include <sys/types.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "support/RunVelmoran.h"
#include "support/TempDir.h"

namespace testing_support {

class SteppedRun {
 public:
  using Environment = std::vector<std::pair<std::string, std::string>>;

  // Starts velmoran (or program) with the arguments in dir on the machine file.
  SteppedRun(const std::vector<std::string>& args, const std::filesystem::path& dir,
             const std::filesystem::path& machine_file, const Environment& environment = {},
             const std::filesystem::path& program = VELMORAN_BINARY);
  ~SteppedRun();
  SteppedRun(const SteppedRun&) = delete;
  SteppedRun& operator=(const SteppedRun&) = delete;

  // The step the run waits at, or "" when it ended without another.
  std::string Next();
  // Lets it go on from the step it waits at.
  void Go();
  // Lets it run to its end without stopping again; what it printed and its
  // exit code.
  RunResult Finish();
  // Kills it where it waits.
  void Kill();

 private:
  RunResult Wait();

  TempDir capture_;
  pid_t pid_ = -1;
  std::FILE* steps_ = nullptr;
  int go_ = -1;
};

}  // namespace testing_support
