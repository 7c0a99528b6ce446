#pragma once
// Seeds of the interpreter's fuzz target (fuzz/qupa_interpreter.cpp), made
// with the command-table assembler.

#include <filesystem>

namespace velmoran_fuzz {

void QupaInterpreterSeeds(const std::filesystem::path& root);

}  // namespace velmoran_fuzz
