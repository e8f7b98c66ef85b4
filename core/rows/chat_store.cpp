/*
 * Keeps one VOD's chat rows in step with the chat_slices and chat_resume columns of its vods row.
 * The database work goes through locked, which holds the library for one step at a time.
 * store_chat_slice writes lines and positions together, and chat_resume_state reads the positions
 * back so that a download can go on from them. The ChatStore carries state between calls: the rows
 * still to be replaced and the offsets gathered from stored lines.
 */
#include "core/rows/chat_store.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <exception>

#include "core/db/row.h"
#include "core/log.h"
#include "core/rows/vod_tables.h"

namespace larkspool {

namespace {
// Runs f with the library locked.
template <class F>
auto locked(ChatStore& store, F&& f) -> decltype(f(std::declval<Library&>())) {
  // The lock is held until f returns. Its result is used after that, so it must own its data and
  // not refer to rows or statements of the library.
  auto lib = store.library->lock();
  return f(*lib);
}
}  // namespace

std::string write_chat_slices(const std::vector<double>& slices) { return write_json(Json(slices)); }

namespace {
// Takes a library that is already locked, so it can also run inside the transaction of
// store_chat_slice. The range is half open: for 10 to 20 a line at 20 stays, and neighbouring
// spans never share a line.
void delete_span(Library& lib, int64_t vod_id, double start, double end) {
  lib.prepare("DELETE FROM chat WHERE vod_id = ?1 AND time >= ?2 AND time < ?3")
      .bind(1, vod_id)
      .bind(2, start)
      .bind(3, end)
      .run();
}
}  // namespace

void delete_chat_span(ChatStore& store, double start, double end) {
  locked(store, [&](Library& lib) { delete_span(lib, store.vod_id, start, end); });
}

void store_chat_slice(ChatStore& store, const std::vector<ChatMessage>& messages, const std::vector<double>& slices) {
  locked(store, [&](Library& lib) {
    in_transaction(lib, [&](Library& l) {
      // The old rows go before the insert, since the new lines may lie in the same spans and would
      // be deleted with them.
      if (store.replace_all) {
        l.prepare("DELETE FROM chat WHERE vod_id = ?1").bind(1, store.vod_id).run();
        l.prepare("UPDATE vods SET chat_resume = NULL WHERE id = ?1").bind(1, store.vod_id).run();
      }
      for (const auto& [from, to] : store.replace_spans) delete_span(l, store.vod_id, from, to);
      insert_chat_messages(l, store.vod_id, messages);
      l.prepare("UPDATE vods SET chat_slices = ?2 WHERE id = ?1")
          .bind(1, store.vod_id)
          .bind(2, write_chat_slices(slices))
          .run();
    });
  });
  // Reached only when the transaction did not throw. After a failure the marks still stand, so the
  // next call replaces the same rows, and the failed batch has added no offsets.
  store.replace_all = false;
  store.replace_spans.clear();
  for (const ChatMessage& m : messages) {
    if (!m.sent_at) continue;
    // A line at 40 seconds sent at 1000.5 gives the offset 960.5. Offsets that are not finite are
    // left out.
    double d = *m.sent_at - m.time;
    if (std::isfinite(d)) store.offsets.push_back(d);
  }
  // The lock taken above is released by now, so the callback can use operations that take it
  // themselves.
  if (store.notify) store.notify(store);
}

void clear_chat(ChatStore& store, const Clock& clock) {
  for (;;) {
    int64_t n =
        locked(store, [&](Library& lib) { return delete_vod_rows_batch(lib, VodTable::Chat, store.vod_id, 1000); });
    if (n == 0) break;
    clock.sleep_for(std::chrono::milliseconds(1));  // lets the library's other users in between
  }
  store.offsets.clear();
  locked(store, [&](Library& lib) {
    // The library was free between the batches, so lines may have come in after the last one. This
    // delete catches them under the same lock that clears the saved positions.
    lib.prepare("DELETE FROM chat WHERE vod_id = ?1").bind(1, store.vod_id).run();
    lib.prepare("UPDATE vods SET chat_resume = NULL, chat_slices = NULL WHERE id = ?1").bind(1, store.vod_id).run();
    optimize_fts_table(lib, VodTable::Chat);
  });
}

void rekind_as_messages(ChatStore& store, const std::vector<int64_t>& ids) {
  // The ids travel as one JSON array in a single parameter, however many there are. An empty list
  // becomes "[]" and changes no row.
  const std::string arr = write_json(Json(ids));
  locked(store, [&](Library& lib) {
    lib.prepare("UPDATE chat SET kind = 'message' WHERE id IN (SELECT value FROM json_each(?1))").bind(1, arr).run();
  });
}

std::optional<std::vector<double>> chat_resume_state(ChatStore& store) {
  struct Saved {
    bool row = false;
    bool resume = false;
    bool slices_null = true;
    std::optional<std::string> slices;  // none when not text
  };
  // Only the raw column values are taken under the lock. Parsing and logging come after it is
  // released.
  Saved saved = locked(store, [&](Library& lib) {
    Saved s;
    auto st = lib.prepare("SELECT chat_slices, chat_resume FROM vods WHERE id = ?1");
    st.bind(1, store.vod_id);
    if (!st.step()) return s;
    db::Row row(st);
    s.row = true;
    s.resume = !row.is_null(1);
    s.slices_null = row.is_null(0);
    if (!s.slices_null) {
      try {
        s.slices = row.text(0);
      } catch (const Error&) {
        s.slices.reset();  // a number or bytes where text belongs: unreadable like bad JSON
      }
    }
    return s;
  });
  // A missing row or empty positions are ordinary and give none without a log line. So does a set
  // chat_resume, even when positions are saved beside it.
  if (!saved.row || saved.slices_null || saved.resume) return std::nullopt;
  auto unreadable = [&](const std::string& why) {
    log_line("VOD " + std::to_string(store.vod_id) +
             ": the saved chat download positions are unreadable, starting over: " + why);
  };
  if (!saved.slices) {
    unreadable("not a text");
    return std::nullopt;
  }
  try {
    JsonDoc doc = parse_json(*saved.slices);
    JsonReader r(&doc);
    std::vector<double> out;
    for (const Json& v : r.array(doc.root)) out.push_back(r.f64(v));
    return out;
  } catch (const JsonError& e) {
    unreadable(e.message());
    return std::nullopt;
  }
}

std::vector<std::pair<int64_t, ChatMessage>> chat_rows_of_kind(ChatStore& store, ChatKind kind) {
  return locked(store, [&](Library& lib) {
    return db::all_rows(
        lib,
        "SELECT id, time, author, text, amount, event_time FROM chat WHERE vod_id = ?1 AND kind = ?2 ORDER BY time, id",
        [&](const db::Row& r) {
          // The stored plain text becomes a single text part and the color is left empty, so
          // emotes and color of the row are not carried over.
          ChatMessage m{{r.f64(1), r.text(2), std::nullopt, {ChatText{r.text(3)}}, kind, r.opt_f64(4)},
                        r.opt_f64(5),
                        std::nullopt};
          return std::pair(r.i64(0), std::move(m));
        },
        store.vod_id, chat_kind_name(kind));
  });
}

}  // namespace larkspool
