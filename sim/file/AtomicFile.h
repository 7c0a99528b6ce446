#pragma once
// Saving files so that a failure loses nothing: the new contents go to a
// fresh temporary file beside the old one (".NAME.XXXXXX", created
// exclusively, so no link or other file is followed or reused), are flushed
// to disk, and only then take the old file's name. A full disk, a file size
// limit or a killed run leaves the old file whole.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>

namespace sim {

// Replaces the file at `path` (a symbolic link there is replaced, not
// followed); throws MachineFileError("... cannot be written: reason").
void ReplaceFile(const std::filesystem::path& path, std::span<const uint8_t> bytes);

// The first half of ReplaceFile: the new contents in a temporary file beside
// `path`, flushed to disk; answers its path. Throws as ReplaceFile, leaving
// no temporary file.
std::filesystem::path WriteTemporary(const std::filesystem::path& path, std::span<const uint8_t> bytes);
// The second half: the temporary takes the name `path`; throws as
// ReplaceFile, leaving the temporary. The folder is not flushed (SyncFolder).
void RenameInto(const std::filesystem::path& temporary, const std::filesystem::path& path);
// Flushes a folder's entries (renames, removals) to disk.
void SyncFolder(const std::filesystem::path& folder);
// Whether `name` is the name of a temporary file of `target`'s.
bool IsTemporaryOf(const std::string& name, const std::filesystem::path& target);

// The folder of `path` ("." for a bare name).
std::filesystem::path FolderOf(const std::filesystem::path& path);

// Why ReplaceFile could not replace `path` (its folder missing or not
// writable, or something other than a regular file in its place), or nothing.
std::optional<std::string> ReplaceProblem(const std::filesystem::path& path);

}  // namespace sim
