#pragma once
// The graphics-card path's small checks: what nvidia-smi says of the first card, whether the
// GPU add-on is completely installed, and which of the add-on's files are libraries to keep.
// None of them fails: every problem reads as no card, or no add-on.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/clock.h"

namespace larkspool {

struct GpuInfo {
  std::string name;
  uint64_t total_mb = 0;
  uint64_t free_mb = 0;
  bool operator==(const GpuInfo&) const = default;
};

// nvidia-smi is found on PATH and asked for name, total and free memory of its first card.
std::optional<GpuInfo> gpu_info(const Clock& clock = *system_clock());
// The same with nvidia-smi at `program`.
std::optional<GpuInfo> gpu_info_from(const std::filesystem::path& program, const Clock& clock = *system_clock());
// The first line of nvidia-smi's answer: "name, total, free".
std::optional<GpuInfo> read_gpu_info(std::string_view output);
// nvidia-smi is given this long and keeps this much output: a card query that hangs must
// not hold the transcription thread for good.
inline constexpr std::chrono::seconds gpu_query_limit{60};
inline constexpr size_t gpu_query_output_cap = 64 << 10;

// The add-on folder's "installed" file holds "2" (white space around it allowed).
bool gpu_addon_installed(const std::filesystem::path& addon_folder);
// The file name when `path` names a shared library to keep (".so" at the end or ".so."
// inside, never one with "tensorrt" in it), else none.
std::optional<std::string> addon_library_name(const std::filesystem::path& path);

}  // namespace larkspool
