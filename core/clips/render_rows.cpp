#include "core/clips/render_rows.h"

#include "core/clips/renders.h"
#include "core/flicks.h"
#include "core/paths/paths.h"
#include "core/rows/enum_words.h"

namespace larkspool {
namespace {

constexpr std::string_view status_words[] = {"waiting", "cutting", "ready", "error"};

// ?1 clip, ?2 status, ?3 extension, ?4 error, ?5 path, ?6 make.
constexpr std::string_view SET_OUTCOME =
    "UPDATE renders SET status = ?2, file_ext = coalesce(?3, file_ext), file_path = coalesce(?5, file_path), "
    "error = ?4, make = CASE WHEN ?3 IS NULL THEN make ELSE ?6 END";

// Binds ?1 to ?6 of SET_OUTCOME; a file is first checked to be the clip's render path.
db::Statement outcome_statement(const Library& lib, std::string sql, int64_t clip, ClipStatus status,
                                const std::optional<std::string>& file, const std::optional<std::string>& error) {
  std::optional<RenderName> name;
  if (file) name = check_inside_library(lib.folders().storage, clip, *file);
  auto st = lib.prepare(sql);
  st.bind(1, clip).bind(2, clip_status_word(status)).bind(4, error).bind(5, file);
  if (name) {
    st.bind(3, name->ext).bind(6, name->make);
  } else {
    st.bind(3, std::nullopt).bind(6, std::nullopt);
  }
  return st;
}

}  // namespace

std::string_view clip_status_word(ClipStatus status) { return enum_word(status, status_words); }

void set_render_status(const Library& lib, int64_t clip, ClipStatus status, const std::optional<std::string>& file,
                       const std::optional<std::string>& error, std::optional<int64_t> revision) {
  auto st = outcome_statement(lib, std::string(SET_OUTCOME) + ", revision = coalesce(?7, revision) WHERE clip_id = ?1",
                              clip, status, file, error);
  st.bind(7, revision).run();
}

bool finish_clip_render(const Library& lib, int64_t clip, ClipStatus status, const std::optional<std::string>& file,
                        double start, double end, const std::optional<std::string>& error) {
  // The clip's range is its first top-level item's alone: another top-level item of the
  // same span does not make the cut belong to the clip.
  auto st =
      outcome_statement(lib,
                        std::string(SET_OUTCOME) + " WHERE clip_id = ?1 AND EXISTS (SELECT 1 FROM items WHERE id = " +
                            std::string(clip_root_item) + " AND start = ?7 AND end = ?8)",
                        clip, status, file, error);
  st.bind(7, flicks_from_seconds(start)).bind(8, flicks_from_seconds(end)).run();
  return lib.changes() > 0;
}

bool reset_handed_out(const Library& lib, int64_t clip, bool reset) {
  bool was = render_is_handed_out(lib, clip);
  if (reset) reset_render_handed_out(lib, clip);
  return was;
}

}  // namespace larkspool
