#pragma once
// The path of the running program's own file, kept by the program entry
// before anything reads it; packages reopen the program through it. Empty
// until it is set.

#include <string>

namespace flash {

const char* ProgramPath();
void SetProgramPath(std::string path);

}  // namespace flash
