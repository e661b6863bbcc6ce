// The pending-upload queue file: stored and returned as text, never parsed.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace halvesta::commands {

// `data_dir` is the application data folder (nullopt when it cannot be
// determined). Every function throws CommandError with the page's text.

// Creates the folder (every call) and gives its "flash-queue.json".
std::filesystem::path queue_file_path(const std::optional<std::filesystem::path>& data_dir);

// The file's whole text; "" when the file does not exist.
std::string queue_read(const std::optional<std::filesystem::path>& data_dir);

// Replaces the file with `text` through "flash-queue.json.tmp" and a rename,
// both synced to disk so a power cut leaves the old text or the new one.
void queue_write(const std::optional<std::filesystem::path>& data_dir, const std::string& text);

}  // namespace halvesta::commands
