#pragma once
// An edit render from its layout to its file: one ffmpeg run over one graph, or, for an edit
// of more than `max_parts` stretches, one run per run of stretches and then their join
// (render_graph.h). What holds:
// - the output appears only by the final rename; every work file (graphs, chapters, the
//   runs' files and their list, the parts ffmpeg writes) is gone when the render returns,
//   however it ends;
// - every run's work files carry a fresh token of their own;
// - progress goes once from 0 to 1 over the whole render: the runs in proportion to their
//   length, then the join; the cancel flag is seen within every run and between them.
#include <chrono>
#include <filesystem>
#include <functional>
#include <vector>

#include "core/cancel.h"
#include "core/clip_encoding.h"
#include "core/clock.h"
#include "core/media/render_graph.h"

namespace larkspool {

// Renders `layout` onto `output` (its folder exists), with the chapters when there are
// any. Throws what run_to_file throws.
void render_to_file(const std::filesystem::path& ffmpeg, const RenderLayout& layout, const ClipEncoding& encoding,
                    const std::vector<RenderChapter>& chapters, const std::filesystem::path& output,
                    const CancelFlag& cancel, const std::function<void(double)>& progress,
                    std::chrono::nanoseconds limit, const Clock& clock, size_t max_parts = max_graph_parts);

}  // namespace larkspool
