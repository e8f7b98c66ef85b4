/*
 * Works out what a clip plays now and whether its render still matches. read_render_row joins the
 * clip with its render row, then render_state adds the pieces' kept spans and decides current:
 * first by the file's encoding, then by the stored recipe, and by revision when no recipe is
 * stored. list_edits_rows repeats this for each edit, so a listing runs several queries per edit.
 */
#include "core/clips/render_state.h"

#include <algorithm>

#include "core/clips/read.h"
#include "core/clips/recipe.h"
#include "core/clips/spans.h"
#include "core/db/row.h"
#include "core/paths/components.h"
#include "core/text.h"

namespace larkspool {
namespace {

struct RenderRow {
  Edit edit;
  std::optional<int64_t> rendered_revision;
  std::optional<std::string> made_of;
};

std::optional<RenderRow> read_render_row(const Library& lib, int64_t clip) {
  return db::first_row(
      lib,
      "SELECT c.title, r.status, r.file_ext, r.error, c.revision, r.revision, c.bar_of, "
      "(SELECT whole_of FROM clips b WHERE b.id = c.bar_of), r.made_of, r.file_path, r.encoding, r.make "
      "FROM clips c JOIN renders r ON r.clip_id = c.id WHERE c.id = ?1",
      [&](const db::Row& r) {
        RenderRow out;
        Edit& e = out.edit;
        e.id = clip;
        e.title = r.text(0);
        e.status = clip_status_of(r.text(1));
        e.error = r.opt_text(3);
        e.revision = r.i64(4);
        out.rendered_revision = r.opt_i64(5);
        e.snippet_of = clip_bar_of(r.opt_i64(6), r.opt_i64(7));
        out.made_of = r.opt_text(8);
        e.encoding = read_render_encoding(r.opt_text(10));
        e.file_path = clip_file_of(lib, clip, r.opt_text(2), r.opt_text(9), r.opt_i64(11));
        return out;
      },
      clip);
}

// Extensions compare without ASCII case ("clip.MOV" is a mov file).
bool ext_is(std::string_view ext, std::string_view word) { return ascii_equal_nocase(ext, word); }

}  // namespace

std::optional<Edit> render_state(const Library& lib, int64_t clip, const ClipEncoding& wanted) {
  auto row = read_render_row(lib, clip);
  if (!row) return std::nullopt;
  Edit& e = row->edit;
  auto pieces = clip_pieces(lib, clip);
  // A file in the wrong encoding is out of date whatever its recipe says. Without a file path this
  // test is skipped and the recipe or revision alone decides.
  if (e.file_path && !render_file_ext(*e.file_path, e.encoding, wanted)) {
    e.current = false;
  } else if (row->made_of) {
    e.current = render_recipe_json(lib, clip, e.title, pieces) == *row->made_of;
  } else {
    // A render row with no revision holds an empty optional, which equals no number, so it is not
    // current.
    e.current = row->rendered_revision == e.revision;
  }
  e.pieces = static_cast<int64_t>(pieces.size());
  for (const auto& p : pieces) {
    e.vod_ids.push_back(p.vod_id);
    for (const auto& [s, t] : kept_spans(p.struck, p.start, p.end)) {
      e.ranges.push_back({p.vod_id, s, t});
      e.length += t - s;
    }
  }
  // std::unique drops only neighbouring duplicates, hence the sort: pieces from VODs 7, 3, 7 give
  // 3, 7. The ranges keep play order.
  std::sort(e.vod_ids.begin(), e.vod_ids.end());
  e.vod_ids.erase(std::unique(e.vod_ids.begin(), e.vod_ids.end()), e.vod_ids.end());
  // The edit is a member of a local, so without std::move it would be copied.
  return std::move(row->edit);
}

std::vector<Edit> list_edits_rows(const Library& lib, const ClipEncoding& wanted) {
  auto ids =
      db::all_rows(lib, "SELECT id FROM clips WHERE position IS NOT NULL AND whole_of IS NULL ORDER BY position, id",
                   [](const db::Row& r) { return r.i64(0); });
  std::vector<Edit> out;
  for (int64_t id : ids)
    if (auto e = render_state(lib, id, wanted)) out.push_back(std::move(*e));
  return out;
}

bool render_file_ext(std::string_view path, const std::optional<ClipEncoding>& stored, const ClipEncoding& wanted) {
  std::string ext = name_extension(file_name_of(path)).value_or("");
  // A missing or invalid extension becomes empty and is then judged like any other file that is
  // neither mov nor wav.
  if (!is_valid_utf8(ext)) ext.clear();
  bool editing_file = ext_is(ext, "mov") || ext_is(ext, "wav");
  // The container must suit the codec first: a mov or wav fits only an editing codec, and other
  // files only the rest.
  if (editing_file != is_editing_codec(wanted.codec)) return false;
  if (ext_is(ext, "m4a") || ext_is(ext, "wav")) return true;  // sound only
  return stored.value_or(default_clip_encoding(ext_is(ext, "mov"))) == wanted;
}

}  // namespace larkspool
