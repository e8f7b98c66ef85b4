/*
 * Builds the text that render_state compares byte for byte with the stored made_of. render_recipe
 * reads the clip's title and pieces and hands them to render_recipe_json, which writes a
 * three-element array of title, spans and chapters. A change to that layout or its rounding makes
 * stored recipes stop matching, so their files count as out of date.
 */
#include "core/clips/recipe.h"

#include "core/clips/messages.h"
#include "core/clips/put_pieces.h"
#include "core/clips/read.h"
#include "core/clips/spans.h"
#include "core/error.h"
#include "core/flicks.h"
#include "core/json.h"

namespace larkspool {

int64_t recipe_microseconds(double seconds) { return round_to_i64(seconds * 1e6); }

std::string render_recipe(const Library& lib, int64_t clip) {
  auto title = clip_title(lib, clip);
  if (!title) throw Error(std::string(clips_texts::clip_gone));
  return render_recipe_json(lib, clip, *title, clip_pieces(lib, clip));
}

std::string render_recipe_json(const Library& lib, int64_t clip, std::string_view title,
                               const std::vector<Piece>& pieces) {
  Json spans = Json::array();
  for (const auto& p : pieces)
    for (const auto& [s, e] : kept_spans(p.struck, p.start, p.end))
      spans.push_back(Json::array({p.vod_id, recipe_microseconds(s), recipe_microseconds(e)}));
  bool on_bar = clip_on_bar(lib, clip).value_or(false);
  // Null in the chapters' place keeps this form apart from the full one, where a clip without
  // chapter marks still gets an empty array.
  if (on_bar && pieces.size() == 1 && pieces[0].struck.empty() && !pieces[0].group)
    return write_json(Json::array({"", std::move(spans), nullptr}));
  Json chapters = Json::array();
  for (const auto& c : chapters_from_marks(lib, clip, pieces))
    chapters.push_back(Json::array({recipe_microseconds(c.at), c.title}));
  return write_json(Json::array({std::string(title), std::move(spans), std::move(chapters)}));
}

std::vector<Chapter> chapters_from_marks(const Library& lib, int64_t clip, const std::vector<Piece>& pieces) {
  std::vector<Chapter> out;
  for (const auto& m : map_marks_to_pieces(pieces, clip_marks(lib, clip))) {
    if (m.mark.kind != "chapter") continue;
    // The number counts the chapters already collected, titled ones included: an untitled mark
    // after "Intro" becomes "Chapter 2".
    out.push_back({m.at, m.mark.text.value_or("Chapter " + std::to_string(out.size() + 1))});
  }
  return out;
}

void set_render_made_of(const Library& lib, int64_t clip, std::string_view recipe) {
  lib.prepare("UPDATE renders SET made_of = ?2 WHERE clip_id = ?1").bind_all(clip, recipe).run();
}

}  // namespace larkspool
