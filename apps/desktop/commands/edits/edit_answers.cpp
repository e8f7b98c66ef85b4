#include "apps/desktop/commands/edits/edit_answers.h"

#include "apps/desktop/commands/clips/clip_encodings.h"
#include "apps/desktop/events/clip_events.h"
#include "apps/desktop/footage/piece_footage.h"
#include "apps/desktop/messages.h"
#include "core/clips/clip_json.h"
#include "core/clips/messages.h"
#include "core/clips/read.h"
#include "core/error.h"

namespace larkspool::desktop {

int64_t edit_of_piece(AppState& state, int64_t piece) {
  auto clip =
      larkspool::run_unpoisoned(state.write_library, [&](Library& lib) { return larkspool::item_clip(lib, piece); });
  if (!clip) throw Error(std::string(larkspool::desktop_texts::piece_gone));
  return *clip;
}

EditView load_and_emit_edit(AppState& state, const Library& lib, int64_t edit) {
  auto record = larkspool::render_state(lib, edit, current_clip_encoding(state.folders));
  if (!record) throw Error(std::string(larkspool::clips_texts::edit_gone));
  EditView view{std::move(*record), pieces_with_holes(state, lib, edit)};
  emit_edit(state.events, view.edit);
  return view;
}

Json edit_view_value(const EditView& view) {
  Json pieces = Json::array();
  for (const larkspool::Piece& p : view.pieces) {
    Json struck = Json::array();
    for (const auto& [s, e] : p.struck) struck.push_back(Json::array({s, e}));
    Json group = nullptr;
    if (p.group) group = Json{{"id", p.group->id}, {"title", p.group->title}};
    Json j = Json::object();
    j["id"] = p.id;
    j["edit_id"] = p.edit_id;
    j["vod_id"] = p.vod_id;
    j["start"] = p.start;
    j["end"] = p.end;
    j["title"] = p.title;
    j["struck"] = std::move(struck);
    j["vod_title"] = p.vod_title.value_or("");
    j["hole"] = p.hole;
    j["group"] = std::move(group);
    pieces.push_back(std::move(j));
  }
  Json out = Json::object();
  out["edit"] = larkspool::edit_json(view.edit);
  out["pieces"] = std::move(pieces);
  return out;
}

JsonText edit_view_json(const EditView& view) { return JsonText{larkspool::write_json(edit_view_value(view))}; }

}  // namespace larkspool::desktop
