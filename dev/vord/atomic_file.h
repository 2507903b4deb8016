#pragma once

// Whole-file writes that a reader never sees half done: a temporary file, fsync, then rename.

#include <filesystem>
#include <optional>
#include <string>

namespace vord {

// False after a failure, which is also reported on standard error; the old file is left as it was.
bool write_file_atomically(const std::filesystem::path& path, const std::string& text);

// The whole file, or nothing when it cannot be read.
std::optional<std::string> read_file(const std::filesystem::path& path);

}  // namespace vord
