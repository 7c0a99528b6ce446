/*
 * Keeps the program's own path in a function-local static; empty until SetProgramPath runs.
 */
#include "flash/ui/ProgramPath.h"

namespace flash {
namespace {

std::string& Path() {
  static std::string path;
  return path;
}

}  // namespace

const char* ProgramPath() { return Path().c_str(); }

void SetProgramPath(std::string path) { Path() = std::move(path); }

}  // namespace flash
