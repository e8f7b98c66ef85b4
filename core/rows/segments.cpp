/*
 * Reads transcript segments from the library, cuts them into caption lines and handles rows of
 * `stretches`. transcript_lines runs caption_groups on each segment in turn, then adjusts the end
 * times over the whole list, since a line's end depends on the line after it, even across
 * segments. The row readers take columns by position or name, so a changed SELECT must be matched
 * in them.
 */
#include "core/rows/segments.h"

#include <cmath>
#include <limits>

#include "core/paths/paths.h"

namespace larkspool {

std::vector<Segment> read_segments(const Library& lib, int64_t vod_id) {
  return db::all_rows(
      lib, "SELECT start, end, text, words, speaker FROM segments WHERE vod_id = ?1 ORDER BY start",
      [](const db::Row& r) {
        return Segment{r.f64(0), r.f64(1), r.text(2), read_words_json(r.text(3)), r.opt_text(4)};
      },
      vod_id);
}

// A segment is chosen by its start alone, in the half-open range from `from` to `to`: one that
// begins earlier and runs into the range is left out, and adjoining ranges share none. Without
// `to`, ?3 is NULL and there is no upper bound.
std::vector<SpanSegment> read_span_segments(const Library& lib, int64_t vod_id, double from, std::optional<double> to) {
  return db::all_rows(
      lib,
      "SELECT start, end, text, speaker FROM segments\n"
      "WHERE vod_id = ?1 AND start >= ?2 AND (?3 IS NULL OR start < ?3)\n"
      "ORDER BY start",
      [](const db::Row& r) {
        return SpanSegment{r.f64(0), r.f64(1), r.text(2), r.opt_text(3)};
      },
      vod_id, from, to);
}

namespace {
// Code points of a UTF-8 text.
size_t char_count(std::string_view s) {
  size_t n = 0;
  // Continuation bytes (10xxxxxx) are skipped, so a two-byte "é" counts once.
  for (unsigned char c : s)
    if ((c & 0xC0) != 0x80) ++n;
  return n;
}

// The last code point of a UTF-8 text, or none for an empty one.
std::string_view last_char(std::string_view s) {
  if (s.empty()) return {};
  size_t i = s.size() - 1;
  while (i > 0 && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80) --i;
  return s.substr(i);
}
}  // namespace

std::vector<TranscriptLine> caption_groups(const Segment& seg) {
  std::vector<TranscriptLine> lines;
  if (seg.words.empty()) {
    lines.push_back({seg.start, seg.end, seg.text});
    return lines;
  }
  std::vector<const Word*> pending;
  size_t len = 0;  // characters of the pending words joined by single spaces
  // Needs at least one pending word, since it takes front() and back(); both calls below make sure
  // of that.
  auto close = [&] {
    std::string text;
    for (size_t i = 0; i < pending.size(); ++i) {
      if (i) text += ' ';
      text += pending[i]->text;
    }
    lines.push_back({pending.front()->start, pending.back()->end, std::move(text)});
    pending.clear();
    len = 0;
  };
  for (const Word& w : seg.words) {
    size_t wlen = char_count(w.text);
    if (!pending.empty()) {
      const Word& first = *pending.front();
      const Word& last = *pending.back();
      std::string_view lc = last_char(last.text);
      bool clause = (lc == "," || lc == ":" || lc == ";") && len >= 42;
      // These limits are tested before the word joins. With len 80, a word of 3 characters fits
      // (80 + 1 + 3 = 84) and one of 4 starts a new line. A single word over a limit still gets a
      // line of its own, because an empty line is not tested.
      if (len + 1 + wlen > 84 || w.start - last.end > 1.0 || w.end - first.start > 6.0 || clause) close();
    }
    len += (pending.empty() ? 0 : 1) + wlen;
    pending.push_back(&w);
    std::string_view lc = last_char(w.text);
    // The ellipsis is three bytes in UTF-8, so a whole code point is compared, not the last byte.
    if (lc == "." || lc == "!" || lc == "?" || lc == "\u2026") close();
  }
  if (!pending.empty()) close();
  return lines;
}

std::vector<TranscriptLine> transcript_lines(const std::vector<Segment>& segments) {
  std::vector<TranscriptLine> lines;
  for (const Segment& seg : segments)
    for (TranscriptLine& line : caption_groups(seg)) lines.push_back(std::move(line));
  for (size_t i = 0; i < lines.size(); ++i) {
    double next = i + 1 < lines.size() ? lines[i + 1].start : std::numeric_limits<double>::infinity();
    // A line from 1.0 to 2.0 ends at 2.6 if the next starts at 5.0, but at 2.4 if it starts at
    // 2.4. The outer max keeps the end from falling before the line's own start when the next line
    // starts earlier.
    lines[i].end = std::max(lines[i].start, std::min(lines[i].end + 0.6, next));
  }
  return lines;
}

Json transcript_line_json(const TranscriptLine& line) {
  Json j = {{"start", line.start}, {"end", line.end}, {"text", line.text}};
  if (line.speaker) j["speaker"] = *line.speaker;
  return j;
}

int64_t insert_done_stretch(const Library& lib, int64_t vod_id, double start, std::optional<double> end,
                            const std::optional<std::string>& model) {
  auto st = lib.prepare(
      "INSERT INTO stretches (vod_id, start, end, status, progress, model) VALUES (?1, ?2, ?3, 'done', 1, ?4)");
  st.bind(1, vod_id).bind(2, start).bind(3, end).bind(4, model);
  st.run();
  // Must directly follow the insert: a later insert on the same connection would replace this id.
  return lib.last_insert_rowid();
}

Stretch read_stretch_row(const db::Row& row, const Library& lib) {
  Stretch s;
  s.id = row.i64("id");
  s.vod_id = row.i64("vod_id");
  s.start = row.f64("start");
  s.end = row.opt_f64("end");
  s.status = parse_stretch_status(row.text("status"));
  s.progress = row.f64("progress");
  s.reached = row.opt_f64("reached");
  s.error = row.opt_text("error");
  s.model = row.opt_text("model");
  if (auto ext = clean_ext(row.opt_text("audio_ext"))) {
    fs::path p = stretch_audio_path(lib.folders().storage, s.vod_id, s.id);
    // `+=` appends to the file name without a separator, where `/=` would add a directory level.
    // The path is only built, not checked for existence.
    p += "." + *ext;
    s.audio = std::move(p);
  }
  return s;
}

}  // namespace larkspool
