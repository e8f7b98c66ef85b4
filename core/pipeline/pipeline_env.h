#pragma once
// What the transcription pipeline needs of the program around it: where events go, the
// clock, where the worker programs are, and the window shell's resource folder.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "core/clock.h"
#include "core/db/library.h"
#include "core/events.h"
#include "core/process/tools.h"

namespace larkspool {

struct PipelineEnv {
  EventSink events;
  std::shared_ptr<Clock> clock = system_clock();
  // A program shipped beside this one, or Error ("{} is missing").
  std::function<std::filesystem::path(const std::string&)> find_program = sibling_program;
  // Where the installed program keeps its resources; none when the shell can't name it.
  std::optional<std::filesystem::path> resource_folder;
};

// Reads the VOD's record again and sends it as the `vod` event; failures are not reported.
void emit_vod(const PipelineEnv& env, const Library& lib, int64_t vod);

}  // namespace larkspool
