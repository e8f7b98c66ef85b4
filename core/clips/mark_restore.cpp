#include "core/clips/mark_restore.h"

#include <string>
#include <vector>

#include "core/clips/read.h"
#include "core/clips/revision.h"
#include "core/clips/write.h"
#include "core/error.h"
#include "core/flicks.h"
#include "core/rows/messages.h"

namespace larkspool {
namespace {

bool same_mark(const VodMark& m, int64_t vod, const KeptMark& k) {
  return m.vod_id == vod && m.at == k.at && m.kind == k.kind && m.text == k.text && m.fields == k.fields;
}

}  // namespace

void vod_marks_restore_changed_txn(Library& lib, int64_t vod, const SharedRows<KeptMark>& marks, const Clock& clock) {
  auto whole = whole_clip_of(lib, vod);
  if (!whole) throw Error(std::string(rows_texts::vod_gone));
  change_clip(lib, *whole, std::nullopt, [&] {
    const std::vector<VodMark> now = vod_marks(lib, vod);
    std::vector<const KeptMark*> want;
    want.reserve(marks.size());
    for (const KeptMark& m : marks) want.push_back(&m);
    // Both lists go by time; within one time the rows read back by id, so the rows kept
    // there must be the first of the wanted ones, in order, and the new ones (higher ids)
    // follow them.
    std::vector<const KeptMark*> insert;
    std::vector<int64_t> remove;
    size_t i = 0, j = 0;
    while (i < now.size() || j < want.size()) {
      double at = i == now.size() ? want[j]->at : j == want.size() ? now[i].at : std::min(now[i].at, want[j]->at);
      size_t i_end = i, j_end = j;
      while (i_end < now.size() && now[i_end].at == at) ++i_end;
      while (j_end < want.size() && want[j_end]->at == at) ++j_end;
      if (i_end == i && j_end == j) (i < now.size() ? i_end : j_end) += 1;  // a time equal to nothing
      size_t next = i;
      for (; j < j_end; ++j) {
        size_t found = next;
        while (found < i_end && !same_mark(now[found], vod, *want[j])) ++found;
        if (found == i_end) break;
        for (size_t k = next; k < found; ++k) remove.push_back(now[k].id);
        next = found + 1;
      }
      for (size_t k = next; k < i_end; ++k) remove.push_back(now[k].id);
      for (; j < j_end; ++j) insert.push_back(want[j]);
      i = i_end;
    }
    // The new rows go in while the old ones still exist, so SQLite cannot hand out their ids
    // again; the old ones go afterwards.
    for (const KeptMark* m : insert)
      insert_mark_row(lib, *whole, MarkToInsert{vod, m->kind, flicks_from_seconds(m->at), m->text, m->fields}, clock);
    auto st = lib.prepare("DELETE FROM marks WHERE id = ?1");
    for (int64_t id : remove) {
      st.reset();
      st.bind(1, id).run();
    }
  });
}

}  // namespace larkspool
