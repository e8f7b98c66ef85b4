/*
 * Asks nvidia-smi about the card and checks the add-on's files. The query goes from the PATH
 * lookup through a run with limits on time and output to a parser of the first line, and a problem
 * at any of these steps ends in an empty result.
 */
#include "core/process/gpu.h"

#include "core/files.h"
#include "core/process/spawn.h"
#include "core/process/tools.h"
#include "core/text.h"

namespace fs = std::filesystem;

namespace larkspool {

namespace {

// Decimal digits with at most one leading "+", within 64 bits.
std::optional<uint64_t> read_mib(std::string_view field) {
  field = trim_ascii_space(field);
  if (field.starts_with('+')) field.remove_prefix(1);
  if (field.empty()) return std::nullopt;
  uint64_t v = 0;
  for (char c : field) {
    if (c < '0' || c > '9') return std::nullopt;
    unsigned d = unsigned(c - '0');
    // Tested before multiplying, so the value cannot wrap: after 1844674407370955161 a final 5
    // still fits in 64 bits, a 6 is refused.
    if (v > (UINT64_MAX - d) / 10) return std::nullopt;
    v = v * 10 + d;
  }
  return v;
}

}  // namespace

std::optional<GpuInfo> read_gpu_info(std::string_view output) {
  // With no newline the whole output is the line. "Card, 24576, 20000" gives a total of 24576 and
  // 20000 free.
  std::string_view line = output.substr(0, output.find('\n'));
  if (line.ends_with('\r')) line.remove_suffix(1);
  size_t first = line.find(',');
  if (first == line.npos) return std::nullopt;
  size_t second = line.find(',', first + 1);
  if (second == line.npos) return std::nullopt;
  std::string_view free_field = line.substr(second + 1);
  // A further comma ends the free field, so extra columns are ignored.
  free_field = free_field.substr(0, free_field.find(','));
  auto total = read_mib(line.substr(first + 1, second - first - 1));
  auto free = read_mib(free_field);
  if (!total || !free) return std::nullopt;
  return GpuInfo{std::string(trim_ascii_space(line.substr(0, first))), *total, *free};
}

std::optional<GpuInfo> gpu_info_from(const fs::path& program, const Clock& clock) {
  Command cmd = tool_command(program);
  cmd.arg("--query-gpu=name,memory.total,memory.free").arg("--format=csv,noheader,nounits");
  cmd.stdin_mode = Stdio::Null;
  try {
    CapturedRun run = run_captured(std::move(cmd), {gpu_query_limit, gpu_query_output_cap}, clock);
    // Output of a run that timed out or failed is not parsed, even if it looks whole.
    if (run.timed_out || !run.status.success()) return std::nullopt;
    return read_gpu_info(utf8_lossy(run.out));
  } catch (const std::exception&) {
    return std::nullopt;  // it could not be started
  }
}

std::optional<GpuInfo> gpu_info(const Clock& clock) {
  auto program = find_on_path("nvidia-smi");
  if (!program) return std::nullopt;
  return gpu_info_from(*program, clock);
}

bool gpu_addon_installed(const fs::path& addon_folder) {
  try {
    auto text = read_file_if_exists(addon_folder / "installed");
    return text && is_valid_utf8(*text) && trim_ascii_space(*text) == "2";
  } catch (const std::exception&) {
    return false;
  }
}

std::optional<std::string> addon_library_name(const fs::path& path) {
  fs::path last = path.filename();
  // A path ending in a slash has an empty file name.
  if (last.empty() || last == "." || last == "..") return std::nullopt;
  const std::string& name = last.native();
  if (!is_valid_utf8(name)) return std::nullopt;
  // "libx.so" and "libx.so.1" pass, "libx.so1" does not.
  if (!name.ends_with(".so") && name.find(".so.") == std::string::npos) return std::nullopt;
  if (name.find("tensorrt") != std::string::npos) return std::nullopt;
  return name;
}

}  // namespace larkspool
