#pragma once
// Saving a file so that a failure loses nothing: the new contents go to a
// fresh temporary file in the same folder (created exclusively, so no link
// or other file is followed or reused), are flushed to disk, and only then
// take the old file's name. A full disk, a file size limit or a killed run
// leaves the old file whole.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>

namespace sim {

// Replaces the file at `path` (a symbolic link there is replaced, not
// followed); throws MachineFileError("... cannot be written: reason").
void ReplaceFile(const std::filesystem::path& path, std::span<const uint8_t> bytes);

// Why ReplaceFile could not replace `path` (its folder missing or not
// writable, or something other than a regular file in its place), or nothing.
std::optional<std::string> ReplaceProblem(const std::filesystem::path& path);

}  // namespace sim
