// Chooses CPU painting for the web views on machines without a GPU.
#include "shell/painting.h"

#include <glib.h>

#include <array>
#include <cstdlib>
#include <system_error>

namespace larkspool::shell {
namespace fs = std::filesystem;

namespace {

constexpr const char* kCpuRendering = "WEBKIT_SKIA_ENABLE_CPU_RENDERING";
constexpr const char* kAlwaysSoftware = "LIBGL_ALWAYS_SOFTWARE";

// Mesa reads its switch as a boolean: these words turn it on, anything else leaves it off.
bool mesa_true(const std::string& value) {
  constexpr std::array<const char*, 4> yes = {"1", "true", "yes", "y"};
  for (const char* word : yes)
    if (g_ascii_strcasecmp(value.c_str(), word) == 0) return true;
  return false;
}

bool has_render_node(const fs::path& dri) {
  std::error_code ec;
  for (fs::directory_iterator it(dri, ec), end; !ec && it != end; it.increment(ec))
    if (it->path().filename().string().starts_with("renderD")) return true;
  return false;
}

std::optional<std::string> env(const char* name) {
  if (const char* v = std::getenv(name)) return std::string(v);
  return std::nullopt;
}

}  // namespace

bool paint_on_cpu(const PaintingMachine& machine) {
  if (machine.cpu_rendering) return false;  // already chosen; nothing to set
  if (machine.libgl_always_software && mesa_true(*machine.libgl_always_software)) return true;
  return !machine.has_render_node;
}

void choose_painting(const fs::path& dri) {
  PaintingMachine machine{has_render_node(dri), env(kAlwaysSoftware), env(kCpuRendering)};
  if (paint_on_cpu(machine)) setenv(kCpuRendering, "1", 0);
}

}  // namespace larkspool::shell
