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
    // Both lists go by time; within one time the rows read back by id, so the rows kept
    // there must be the first of the wanted ones, in order, and the new ones (higher ids)
    // follow them. The rows are compared as they are read, one time's run held at once in
    // records reused from run to run.
    std::vector<const KeptMark*> insert;
    std::vector<int64_t> remove;
    auto j = marks.begin();
    const auto j_last = marks.end();
    std::vector<VodMark> run;
    size_t held = 0;
    auto settle_run = [&] {
      if (held == 0) return;
      const double at = run.front().at;
      for (; j != j_last && j->at < at; ++j) insert.push_back(&*j);
      size_t next = 0;
      for (; j != j_last && j->at == at; ++j) {
        size_t found = next;
        while (found < held && !same_mark(run[found], vod, *j)) ++found;
        if (found == held) break;
        for (size_t k = next; k < found; ++k) remove.push_back(run[k].id);
        next = found + 1;
      }
      for (size_t k = next; k < held; ++k) remove.push_back(run[k].id);
      for (; j != j_last && j->at == at; ++j) insert.push_back(&*j);
      held = 0;
    };
    each_vod_mark(lib, vod, [&](const VodMark& m) {
      if (held > 0 && !(m.at == run.front().at)) settle_run();
      if (held == run.size()) run.push_back(m);
      else run[held] = m;
      ++held;
    });
    settle_run();
    for (; j != j_last; ++j) insert.push_back(&*j);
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
