// The clip and mark answers as the streaming writer makes them carry the very bytes the
// value-built answers carried, on records with awkward text and numbers.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "apps/desktop/commands/clips/mark_json.h"
#include "core/clips/clip_json.h"
#include "core/clips/render_rows.h"

namespace larkspool::desktop::testing {
namespace {

using larkspool::Clip;
using larkspool::ClipBar;
using larkspool::Json;
using larkspool::VodMark;

// Holds each kind of character a JSON writer can get wrong: quote and backslash, control bytes
// below 0x20 that must be escaped, 0x7f, and letters of two to four UTF-8 bytes. The NUL is
// appended as a string of length one because a literal passed as a C string ends at its first NUL.
const std::string awkward = std::string("\"Best\" bit \\ of\x01\x1f\x7f\n\t") + "é — 日本 🎬" + std::string(1, '\0');

// How the answers were built before: a JSON value, then write_json.
Json value_clip(const Clip& c) {
  // A missing optional keeps its key with a null value, so a writer that left the key out would
  // fail the comparison.
  auto or_null = [](const std::optional<std::string>& s) { return s ? Json(*s) : Json(nullptr); };
  Json j = Json::object();
  // Json keeps keys in the order they are set, so the order of these assignments is part of the
  // expected bytes.
  j["id"] = c.id;
  j["vod_id"] = c.vod_id;
  j["start"] = c.start;
  j["end"] = c.end;
  j["title"] = c.title;
  j["status"] = std::string(larkspool::clip_status_word(c.status));
  j["file_path"] = or_null(c.file_path);
  j["error"] = or_null(c.error);
  j["shown"] = c.shown;
  j["revision"] = c.revision;
  if (c.bar.kind == ClipBar::Kind::None) j["bar"] = nullptr;
  else j["bar"] = {{"kind", c.bar.kind == ClipBar::Kind::Vod ? "vod" : "edit"}, {"id", c.bar.id}};
  j["length"] = c.length;
  j["encoding"] = c.encoding ? larkspool::clip_encoding_json(*c.encoding) : Json(nullptr);
  j["plain"] = c.plain;
  return j;
}

Json value_mark(const VodMark& m) {
  auto or_null = [](const std::optional<std::string>& s) { return s ? Json(*s) : Json(nullptr); };
  Json j = Json::object();
  j["id"] = m.id;
  j["vod_id"] = m.vod_id;
  j["kind"] = m.kind;
  // The field is `at` but the answer calls it `start`.
  j["start"] = m.at;
  j["text"] = or_null(m.text);
  j["end"] = m.fields.end ? Json(*m.fields.end) : Json(nullptr);
  j["category"] = or_null(m.fields.category);
  j["note"] = or_null(m.fields.note);
  // The one key that can be absent: no people means no `cast` at all, where the other empty fields
  // are written as null.
  if (!m.fields.people.empty()) j["cast"] = m.fields.people;
  j["icon"] = or_null(m.fields.icon);
  j["source"] = m.fields.source;
  return j;
}

TEST(ListJson, ClipsCarryTheBytesOfTheValueBuiltAnswer) {
  std::vector<Clip> clips(4);
  // Everything left unset here covers the defaults: nulls for the optionals and an empty title.
  clips[0] = {.id = 1, .vod_id = 2, .start = 0, .end = 0, .title = ""};
  // The largest int64 shows whether the id is written as an integer, since a double would round
  // 9223372036854775807 to ...808. The values 1e16 and 1e-7 are of sizes where number formatting
  // tends to change to exponents.
  clips[1] = {.id = std::numeric_limits<int64_t>::max(),
              .vod_id = 9,
              .start = 1e16,
              .end = 1e-7,
              .title = awkward,
              .status = larkspool::ClipStatus::Error,
              .error = awkward,
              .shown = false,
              .revision = 12,
              .bar = {ClipBar::Kind::Vod, 9},
              .file_path = "/clips/é \"1\".mp4",
              .encoding = larkspool::ClipEncoding{larkspool::ClipCodec::Prores, larkspool::ClipQuality::High},
              .plain = true,
              .length = 123456789012345.6};
  // JSON has no number for NaN or infinity, so both ways must agree on what they write in its
  // place. A third needs all the digits of a double.
  clips[2] = {.id = -3,
              .start = 1.0 / 3,
              .end = std::nan(""),
              .title = "t",
              .status = larkspool::ClipStatus::Ready,
              .bar = {ClipBar::Kind::Edit, 4},
              .length = std::numeric_limits<double>::infinity()};
  // Negative zero must keep or lose its sign alike in both, and 12.0 must not turn into 12 in only
  // one of them. The encoding is present with its default fields, which differs from null.
  clips[3] = {.id = 5,
              .start = -0.0,
              .end = 2.5e-300,
              .title = "x",
              .status = larkspool::ClipStatus::Cutting,
              .encoding = larkspool::ClipEncoding{},
              .length = 12.0};
  Json values = Json::array();
  larkspool::JsonWriter w;
  w.open_array();
  for (const Clip& c : clips) {
    values.push_back(value_clip(c));
    // One writer goes through the whole array and nothing here adds a comma, so the separators
    // between records are tested too.
    larkspool::write_clip_json(w, c);
    EXPECT_EQ(larkspool::write_json(larkspool::clip_json(c)), larkspool::write_json(value_clip(c))) << c.id;
  }
  w.close_array();
  EXPECT_EQ(w.text(), larkspool::write_json(values));
}

TEST(ListJson, MarksCarryTheBytesOfTheValueBuiltAnswer) {
  std::vector<VodMark> marks(3);
  marks[0] = {.id = 1, .vod_id = 2, .kind = "cut", .at = 0};
  marks[1] = {.id = 7,
              .vod_id = 3,
              .kind = "chapter",
              .at = 1.0000000001,
              .text = awkward,
              .fields = {.end = 1e16,
                         .category = awkward,
                         .note = "n\x02te",
                         .source = "import",
                         .people = {"Ann", awkward},
                         .icon = "🎬"}};
  marks[2] = {.id = -1,
              .vod_id = 0,
              .kind = "highlight",
              .at = std::nan(""),
              .fields = {.end = 123456789012345.6, .source = "user"}};
  Json values = Json::array();
  for (const VodMark& m : marks) {
    values.push_back(value_mark(m));
    // Comparing mark by mark first names the id that differs; the list comparison below then adds
    // brackets and commas.
    EXPECT_EQ(write_mark_json(m), larkspool::write_json(value_mark(m))) << m.id;
  }
  EXPECT_EQ(write_mark_list_json(marks), larkspool::write_json(values));
  EXPECT_EQ(write_mark_list_json({}), "[]");
}

}  // namespace
}  // namespace larkspool::desktop::testing
