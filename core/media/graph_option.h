#pragma once
// How a filter graph file reaches ffmpeg. ffmpeg 7.0 brought "-/filter_complex FILE" and later
// releases dropped "-filter_complex_script FILE"; releases before 7.0 know only the second.
// Which one an ffmpeg takes is learnt from its refusal of the other, once per ffmpeg file
// version, and remembered for the life of the process.
#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "core/cancel.h"
#include "core/clock.h"
#include "core/media/file_run.h"

namespace larkspool {

enum class GraphOption {
  Slash,   // "-/filter_complex FILE"
  Script,  // "-filter_complex_script FILE"
};

// The option word of each form.
std::string_view graph_option_flag(GraphOption option);

// The form to try first with this ffmpeg: the one it took last, else Slash.
GraphOption graph_option_for(const std::filesystem::path& ffmpeg);
void remember_graph_option(const std::filesystem::path& ffmpeg, GraphOption option);

// The other form when `errors`, ffmpeg's error output, holds its refusal of `tried`'s option
// ("Unrecognized option '/filter_complex'" or "Unrecognized option 'filter_complex_script'").
std::optional<GraphOption> other_graph_option(std::string_view errors, GraphOption tried);

// run_to_file with the arguments `make_run` gives for a form: first the form this ffmpeg is
// known to take, and once more with the other when ffmpeg refused the option itself.
void run_graph_to_file(const std::filesystem::path& ffmpeg, const std::function<FileRun(GraphOption)>& make_run,
                       const std::filesystem::path& output, const CancelFlag& cancel,
                       const std::function<void(double)>& progress, std::chrono::nanoseconds limit, const Clock& clock);

}  // namespace larkspool
