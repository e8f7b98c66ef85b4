#pragma once
// How the web views paint. WebKit paints layers through the GPU unless told otherwise. On a
// machine with no GPU the web process can reach, Mesa runs that GPU work in software: slower
// than WebKit's own CPU painting (zooming a long timeline drops many more frames), and its
// software driver now and then crashes the page when WebKit's painting threads share
// textures. So without a GPU the web views paint on the CPU. What it guarantees:
//   - A choice already made in the environment is kept, whichever way it goes.
//   - The choice is made once, before any thread starts, in the environment the web
//     processes inherit.
#include <filesystem>
#include <optional>
#include <string>

namespace larkspool::shell {

struct PaintingMachine {
  bool has_render_node = false;                      // a /dev/dri/renderD* the GPU answers on
  std::optional<std::string> libgl_always_software;  // Mesa's own switch to software drawing
  std::optional<std::string> cpu_rendering;          // WebKit's switch, if already set
};

// True when the web views should be told to paint on the CPU.
bool paint_on_cpu(const PaintingMachine& machine);

// Reads the machine (render nodes under `dri`) and sets WebKit's switch when painting on the
// CPU is the better choice. Call first thing in main: setting the environment races any
// thread that reads it.
void choose_painting(const std::filesystem::path& dri = "/dev/dri");

}  // namespace larkspool::shell
