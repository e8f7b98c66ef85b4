// What the interface shows of a VOD's transcription, read through the readers' connection on
// the blocking pool, never under the library's lock. A VOD that doesn't exist reads as [].
#include <limits>

#include "apps/desktop/commands/transcription/transcription.h"
#include "apps/desktop/runtime.h"
#include "core/pipeline/stretches.h"
#include "core/rows/segments.h"

namespace larkspool::desktop {

namespace {

template <class F>
Json read_for(AppState& state, F&& read) {
  return TaskRuntime::get().blocking([&] { return larkspool::run_unpoisoned(state.read_library, read); });
}

// A transcript line: start, end, text, and the speaker only when the line names one.
Json segment_json(const larkspool::SpanSegment& s) {
  Json j{{"start", s.start}, {"end", s.end}, {"text", s.text}};
  if (s.speaker) j["speaker"] = *s.speaker;
  return j;
}

}  // namespace

Json cmd_transcript_stretches(AppState& state, int64_t vod_id) {
  return read_for(state, [&](Library& lib) {
    Json out = Json::array();
    for (const auto& s : larkspool::vod_stretches(lib, vod_id)) out.push_back(larkspool::stretch_json(s));
    return out;
  });
}

Json cmd_transcript(AppState& state, int64_t vod_id, std::optional<double> from, std::optional<double> to) {
  return read_for(state, [&](Library& lib) {
    // Without `from` the whole transcript, whatever `to` says.
    auto lines =
        from ? larkspool::read_span_segments(lib, vod_id, *from, to)
             : larkspool::read_span_segments(lib, vod_id, -std::numeric_limits<double>::infinity(), std::nullopt);
    Json out = Json::array();
    for (const auto& s : lines) out.push_back(segment_json(s));
    return out;
  });
}

Json cmd_captions(AppState& state, int64_t vod_id) {
  return read_for(state, [&](Library& lib) {
    Json out = Json::array();
    for (const auto& line : larkspool::transcript_lines(larkspool::read_segments(lib, vod_id)))
      out.push_back(larkspool::transcript_line_json(line));
    return out;
  });
}

}  // namespace larkspool::desktop
