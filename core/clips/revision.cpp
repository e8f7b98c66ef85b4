/*
 * Checks and raises the revision numbers of clips. A change calls check_revision first and hands
 * the owner it returns to raise_revisions afterwards, as change_clip does; both belong in one
 * transaction, or another write could slip in between.
 */
#include "core/clips/revision.h"

#include <string>

#include "core/clips/messages.h"
#include "core/db/row.h"
#include "core/error.h"

namespace larkspool {

std::optional<int64_t> check_revision(const Library& lib, int64_t clip, std::optional<int64_t> expected) {
  // A clip that is not shown yields no owner, so changing it leaves the bar owner's revision
  // alone.
  auto found = db::first_row(
      lib, "SELECT revision, CASE WHEN shown THEN bar_of END FROM clips WHERE id = ?1",
      [](const db::Row& r) { return std::pair(r.i64(0), r.opt_i64(1)); }, clip);
  if (!found) throw Error(std::string(clips_texts::clip_gone));
  auto [now, owner] = *found;
  if (expected && *expected != now) throw stale_error(clip, *expected, now);
  return owner;
}

void raise_revisions(const Library& lib, int64_t clip, std::optional<int64_t> owner) {
  auto st = lib.prepare("UPDATE clips SET revision = revision + 1 WHERE id = ?1");
  st.bind(1, clip).run();
  if (owner) {
    // SQLite refuses new bindings on a statement that has been stepped until it is reset.
    st.reset();
    st.bind(1, *owner).run();
  }
}

bool is_whole_clip(const Library& lib, int64_t clip) {
  return db::first_row(
             lib, "SELECT whole_of IS NOT NULL FROM clips WHERE id = ?1", [](const db::Row& r) { return r.flag(0); },
             clip)
      .value_or(false);
}

void refuse_whole_clip(const Library& lib, int64_t clip) {
  if (is_whole_clip(lib, clip)) throw Error(std::string(clips_texts::whole_clip_fixed));
}

}  // namespace larkspool
