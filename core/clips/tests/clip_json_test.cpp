/*
 * Pins the JSON of clips, edits and progress as exact text, so a changed field order, null or
 * number format fails a test. Clips are written in two ways, straight into a `JsonWriter` and
 * through a `Json` value, and both must give the same text. Edits and progress go through the
 * value alone.
 */
#include "core/clips/clip_json.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

namespace larkspool {
namespace {

TEST(ClipRecord, FieldsInOrderWithNullsAndNames) {
  struct Case {
    Clip clip;
    std::string json;
  };
  // A clip with an encoding and a file. `error` is left unset and must appear as null rather than
  // be left out.
  Clip on_vod{.id = 7,
              .vod_id = 3,
              .start = 10,
              .end = 12.5,
              .title = "Goal",
              .status = ClipStatus::Ready,
              .shown = true,
              .revision = 4,
              .bar = {ClipBar::Kind::Vod, 3},
              .file_path = "/lib/clips/7-1.mp4",
              .encoding = ClipEncoding{ClipCodec::H265, ClipQuality::Standard},
              .plain = true,
              .length = 2.5};
  // A NaN end must come out as null, since JSON has no NaN. The unset file path and encoding are
  // null as well, while the empty title stays an empty string.
  Clip loose{.id = 8,
             .vod_id = 3,
             .start = 0,
             .end = NAN,
             .title = "",
             .status = ClipStatus::Error,
             .error = "Canceled",
             .shown = false,
             .revision = 1,
             .bar = {ClipBar::Kind::Edit, 20},
             .length = 0};
  // The longest words and numbers each value can have, and a title that needs escapes.
  Clip widest{.id = INT64_MIN,
              .vod_id = INT64_MAX,
              .start = -1.2345678901234567e-300,
              .end = 1.7976931348623157e308,
              .title = "a \"quote\"\n\x01",
              .status = ClipStatus::Cutting,
              .error = std::string(3, '\\'),
              .revision = INT64_MIN,
              .bar = {ClipBar::Kind::Edit, INT64_MIN},
              .file_path = "/p",
              .encoding = ClipEncoding{ClipCodec::Prores, ClipQuality::Standard},
              .length = -0.0};
  const Case cases[] = {
      {on_vod, R"({"id":7,"vod_id":3,"start":10.0,"end":12.5,"title":"Goal","status":"ready",)"
               R"("file_path":"/lib/clips/7-1.mp4","error":null,"shown":true,"revision":4,"bar":{"kind":"vod","id":3},)"
               R"("length":2.5,"encoding":{"codec":"h265","quality":"standard"},"plain":true})"},
      {loose, R"({"id":8,"vod_id":3,"start":0.0,"end":null,"title":"","status":"error","file_path":null,)"
              R"("error":"Canceled","shown":false,"revision":1,"bar":{"kind":"edit","id":20},"length":0.0,)"
              R"("encoding":null,"plain":false})"},
      {widest, R"({"id":-9223372036854775808,"vod_id":9223372036854775807,"start":-1.2345678901234568e-300,)"
               R"("end":1.7976931348623157e308,"title":"a \"quote\"\n\u0001","status":"cutting","file_path":"/p",)"
               R"("error":"\\\\\\","shown":true,"revision":-9223372036854775808,)"
               R"("bar":{"kind":"edit","id":-9223372036854775808},"length":-0.0,)"
               R"("encoding":{"codec":"prores","quality":"standard"},"plain":false})"},
  };
  for (const Case& c : cases) {
    // Written in place, as a listing writes it, and read back, as an event carries it.
    JsonWriter w;
    // The two forms are checked against the same text, so a field added or moved in just one of
    // them fails here.
    write_clip_json(w, c.clip);
    EXPECT_EQ(w.text(), c.json);
    EXPECT_EQ(write_json(clip_json(c.clip)), c.json);
  }
  // A default bar, meaning a clip on no bar, is null and not an object with empty fields.
  EXPECT_EQ(clip_bar_json({}), Json(nullptr));
}

TEST(EditRecord, NeverRenderedAndWithPieces) {
  // Just the id and title are set, so the rest of the text pins the defaults: status waiting,
  // revision 0, empty lists as [] and the unset file path, error, encoding and `snippet_of` as
  // null.
  Edit fresh{.id = 20, .title = "Edit 1"};
  EXPECT_EQ(write_json(edit_json(fresh)),
            R"({"id":20,"title":"Edit 1","status":"waiting","file_path":null,"error":null,"revision":0,)"
            R"("current":false,"encoding":null,"pieces":0,"length":0.0,"vod_ids":[],"ranges":[],"snippet_of":null})");
  // Fills in the fields that are empty above, apart from the error. The values fit together: the
  // ranges last 5 and 10 seconds, which makes the length of 15, and they name the VODs in
  // `vod_ids`. In the text the whole-numbered times gain a decimal point and the piece count does
  // not.
  Edit made{.id = 21,
            .title = "Cut",
            .status = ClipStatus::Ready,
            .file_path = "/c/21-2.mov",
            .revision = 9,
            .current = true,
            .encoding = ClipEncoding{ClipCodec::Dnxhr, ClipQuality::Proxy},
            .pieces = 2,
            .length = 15,
            .vod_ids = {3, 5},
            .ranges = {{3, 0, 5}, {5, 10, 20}},
            .snippet_of = {ClipBar::Kind::Vod, 3}};
  EXPECT_EQ(write_json(edit_json(made)),
            R"({"id":21,"title":"Cut","status":"ready","file_path":"/c/21-2.mov","error":null,"revision":9,)"
            R"("current":true,"encoding":{"codec":"dnxhr","quality":"proxy"},"pieces":2,"length":15.0,)"
            R"("vod_ids":[3,5],"ranges":[{"vod_id":3,"start":0.0,"end":5.0},{"vod_id":5,"start":10.0,"end":20.0}],)"
            R"("snippet_of":{"kind":"vod","id":3}})");
}

// 0.25 has an exact binary form, so the expected text does not hang on rounding.
TEST(ProgressPayload, IdAndFraction) { EXPECT_EQ(write_json(progress_json(7, 0.25)), R"({"id":7,"progress":0.25})"); }

}  // namespace
}  // namespace larkspool
