#include "core/clips/revision.h"

#include <string>

#include "core/clips/columns.h"
#include "core/clips/messages.h"
#include "core/error.h"

namespace larkspool {

std::optional<int64_t> check_revision(Library& lib, int64_t clip, std::optional<int64_t> expected) {
  auto st = lib.prepare("SELECT revision, CASE WHEN shown THEN bar_of END FROM clips WHERE id = ?1");
  st.bind(1, clip);
  if (!st.step()) throw Error(std::string(clip_texts::clip_gone));
  int64_t now = clip_columns::i64(st, 0);
  auto owner = clip_columns::opt_i64(st, 1);
  if (expected && *expected != now) throw stale_error(clip, *expected, now);
  return owner;
}

void raise_revisions(Library& lib, int64_t clip, std::optional<int64_t> owner) {
  auto st = lib.prepare("UPDATE clips SET revision = revision + 1 WHERE id = ?1");
  st.bind(1, clip).run();
  if (owner) {
    st.reset();
    st.bind(1, *owner).run();
  }
}

bool is_whole_clip(const Library& lib, int64_t clip) {
  auto st = lib.prepare("SELECT whole_of IS NOT NULL FROM clips WHERE id = ?1");
  st.bind(1, clip);
  return st.step() && st.i64(0) != 0;
}

void refuse_whole_clip(const Library& lib, int64_t clip) {
  if (is_whole_clip(lib, clip)) throw Error(std::string(clip_texts::whole_clip_fixed));
}

}  // namespace larkspool
