#pragma once
// A VOD's transcript: segments with their timed words, caption lines cut from them, and the
// rows of `stretches` that record which ranges were transcribed.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/db/library.h"
#include "core/db/row.h"
#include "core/rows/stretch.h"
#include "core/rows/words.h"

namespace larkspool {

struct Segment {
  double start = 0;
  double end = 0;
  std::string text;
  std::vector<Word> words;
  std::optional<std::string> speaker;
};

struct SpanSegment {
  double start = 0;
  double end = 0;
  std::string text;
  std::optional<std::string> speaker;
};

struct TranscriptLine {
  double start = 0;
  double end = 0;
  std::string text;
  std::optional<std::string> speaker;  // only where a line names one; captions name none
  bool operator==(const TranscriptLine&) const = default;
};

std::vector<Segment> read_segments(const Library& lib, int64_t vod_id);
std::vector<SpanSegment> read_span_segments(const Library& lib, int64_t vod_id, double from, std::optional<double> to);

// Caption lines of one segment by its words (at most 84 characters, 6 s, no pause over 1 s,
// closed after a sentence's end or a long clause), each from its first word to its last;
// a segment without words is one line.
std::vector<TranscriptLine> caption_groups(const Segment& seg);
// The caption lines of every segment, each lengthened by 0.6 s up to the next one's start.
std::vector<TranscriptLine> transcript_lines(const std::vector<Segment>& segments);
// {start, end, text} and the speaker when the line names one.
Json transcript_line_json(const TranscriptLine& line);

int64_t insert_done_stretch(const Library& lib, int64_t vod_id, double start, std::optional<double> end,
                            const std::optional<std::string>& model);

// The ten columns id, vod_id, start, end, status, progress, reached, error, model, audio_ext,
// read by name.
Stretch read_stretch_row(const db::Row& row, const Library& lib);

}  // namespace larkspool
