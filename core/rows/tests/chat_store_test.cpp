/*
 * Checks how a ChatStore saves downloaded chat lines together with the download's slice positions
 * for one VOD. Two connections to the same library are in play: the store writes through its own
 * guarded one, while most checks read through the TestLibrary's, which sees only committed data. A
 * batch is meant to take effect as a whole, so the tests compare the rows, the saved positions,
 * the in-memory offsets and the number of notifications after both successful and refused batches.
 */
#include "core/rows/chat_store.h"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "core/db/open.h"
#include "tests/support/library.h"

namespace larkspool {
namespace {

using testing::stderr_of;
using testing::TestLibrary;

// Member order matters: t must exist before vod, whose initialiser adds a row to it. The notify
// callback holds this, so a Store has to stay where it was built; the tests keep it as a local
// variable.
struct Store {
  TestLibrary t;
  int64_t vod = t.add_vod();
  std::shared_ptr<Guarded<Library>> library;
  ChatStore store;
  int notified = 0;

  Store() {
    library = std::make_shared<Guarded<Library>>(open_library(t.folders));
    store.library = library;
    store.vod_id = vod;
    store.notify = [this](ChatStore&) { ++notified; };
  }
  // Binds the VOD's id to ?1 and reads through t.lib, not through the store's connection. A NULL
  // result comes back as the text "NULL".
  std::string column(const char* sql) { return t.text_of(sql, vod); }
};

// The emote gives each line a second part, so a line made from "one" is stored with the plain text
// "one Kappa".
ChatMessage line_with_emote(double time, std::string text, std::optional<double> sent_at = std::nullopt) {
  ChatMessage m;
  m.time = time;
  m.author = "ann";
  m.color = "#123456";
  m.parts = {ChatText{std::move(text)}, ChatEmote{"Kappa", "https://e/k"}};
  m.sent_at = sent_at;
  return m;
}

TEST(ChatStore, StoresABatchWithItsSliceState) {
  Store s;
  double inf = std::numeric_limits<double>::infinity();
  // Only a line with a finite sent_at yields an offset, sent_at minus time: the first gives 101 -
  // 1 = 100, while the infinite and the absent one add nothing. The largest double checks that a
  // position survives being written as JSON and read back.
  store_chat_slice(s.store,
                   {line_with_emote(1, "one", 101), line_with_emote(2, "two", inf), line_with_emote(3, "three")},
                   {12, std::numeric_limits<double>::max()});
  EXPECT_EQ(s.column("SELECT chat_slices FROM vods WHERE id = ?1"), "[12.0,1.7976931348623157e308]");
  EXPECT_EQ(s.column("SELECT group_concat(text, '|') FROM (SELECT text FROM chat WHERE vod_id = ?1 ORDER BY id)"),
            "one Kappa|two Kappa|three Kappa");
  EXPECT_EQ(s.store.offsets, (std::vector<double>{100}));
  EXPECT_EQ(s.notified, 1);
  auto state = chat_resume_state(s.store);
  ASSERT_TRUE(state);
  EXPECT_EQ(*state, (std::vector<double>{12, std::numeric_limits<double>::max()}));

  // An empty batch still counts: it replaces the saved positions with an empty list and notifies.
  store_chat_slice(s.store, {}, {});
  EXPECT_EQ(s.column("SELECT chat_slices FROM vods WHERE id = ?1"), "[]");
  EXPECT_EQ(s.notified, 2);
}

TEST(ChatStore, AFailedBatchLeavesNothing) {
  Store s;
  store_chat_slice(s.store, {line_with_emote(0.5, "before", 10)}, {1});
  // The trigger refuses the third of five lines, so two have already been inserted when the batch
  // fails and must be rolled back.
  s.t.lib.exec(
      "CREATE TRIGGER refuse BEFORE INSERT ON chat WHEN new.text LIKE 'three%' "
      "BEGIN SELECT RAISE(ABORT, 'refused'); END");
  std::vector<ChatMessage> five;
  for (const char* w : {"one", "two", "three", "four", "five"}) five.push_back(line_with_emote(1, w, 50));
  try {
    store_chat_slice(s.store, five, {2});
    FAIL();
  } catch (const Error& e) {
    EXPECT_EQ(e.message(), "refused");
  }
  EXPECT_EQ(s.column("SELECT count(*) FROM chat WHERE vod_id = ?1"), "1");
  EXPECT_EQ(s.column("SELECT chat_slices FROM vods WHERE id = ?1"), "[1.0]");
  // 9.5 is 10 - 0.5 from the first batch. The refused lines would have added 50 - 1 = 49, so
  // offsets must change only after a successful write.
  EXPECT_EQ(s.store.offsets, (std::vector<double>{9.5}));
  EXPECT_EQ(s.notified, 1);
  EXPECT_FALSE(s.library->lock()->in_transaction());  // the lock is usable and no transaction hangs
}

// A batch stored while the library's owner has a transaction open becomes part of it: the
// owner's rollback takes the lines and the slice state away again.
TEST(ChatStore, ABatchJoinsATransactionAlreadyOpen) {
  Store s;
  // The lock is a temporary released at the end of this statement, so store_chat_slice can take it
  // later. The pointer stays valid because s.library keeps the object alive.
  Library* lib = &*s.library->lock();
  std::optional<Transaction> outer;
  outer.emplace(*lib);
  store_chat_slice(s.store, {line_with_emote(1, "joined", 10)}, {3});
  EXPECT_TRUE(lib->in_transaction());
  EXPECT_EQ(db::first_row(
                *lib, "SELECT count(*) FROM chat WHERE vod_id = ?1", [](const db::Row& r) { return r.i64(0); }, s.vod),
            1);
  EXPECT_EQ(s.column("SELECT count(*) FROM chat WHERE vod_id = ?1"), "0");  // not committed
  // Destroying the Transaction without a commit rolls it back.
  outer.reset();
  EXPECT_EQ(s.column("SELECT count(*) FROM chat WHERE vod_id = ?1"), "0");
  EXPECT_EQ(s.column("SELECT chat_slices FROM vods WHERE id = ?1"), "NULL");
  // The notification went out when the batch was stored and is not taken back by the outer
  // rollback.
  EXPECT_EQ(s.notified, 1);
}

// A download that replaces old rows deletes them in its first successful batch: a failing
// one keeps the old chat whole.
TEST(ChatStore, ReplacedRowsGoOnlyWithTheFirstStoredBatch) {
  Store s;
  store_chat_slice(s.store, {line_with_emote(1, "a"), line_with_emote(5, "b"), line_with_emote(9, "c")}, {7});
  s.t.lib.prepare("UPDATE vods SET chat_resume = 3 WHERE id = ?1").bind(1, s.vod).run();
  auto texts = [&] {
    return s.column("SELECT group_concat(text, '|') FROM (SELECT text FROM chat WHERE vod_id = ?1 ORDER BY time)");
  };
  s.store.replace_spans = {{4, 9}};
  s.t.lib.exec(
      "CREATE TRIGGER refuse BEFORE INSERT ON chat WHEN new.text LIKE 'new%' "
      "BEGIN SELECT RAISE(ABORT, 'refused'); END");
  // The deletion of "b" belongs to the same transaction as the refused insert, so it is undone.
  // The span also has to stay pending, because the retry below must still replace that row.
  EXPECT_EQ(testing::error_of([&] { store_chat_slice(s.store, {line_with_emote(6, "new")}, {8}); }), "refused");
  EXPECT_EQ(texts(), "a Kappa|b Kappa|c Kappa");
  s.t.lib.exec("DROP TRIGGER refuse");
  store_chat_slice(s.store, {line_with_emote(6, "new")}, {8});
  EXPECT_EQ(texts(), "a Kappa|new Kappa|c Kappa");  // 4 <= time < 9 went, 9 stayed
  // Time 7 lies in the replaced span, as does "new" at 6. "new" survives because the successful
  // batch used the span up.
  store_chat_slice(s.store, {line_with_emote(7, "more")}, {8});
  EXPECT_EQ(texts(), "a Kappa|new Kappa|more Kappa|c Kappa");  // only the first batch replaces

  // replace_all also clears chat_resume, and the flag resets itself after the batch so that the
  // next one appends.
  s.store.replace_all = true;
  store_chat_slice(s.store, {line_with_emote(2, "fresh")}, {1});
  EXPECT_EQ(texts(), "fresh Kappa");
  EXPECT_EQ(s.column("SELECT chat_resume FROM vods WHERE id = ?1"), "NULL");
  EXPECT_FALSE(s.store.replace_all);
}

TEST(ChatStore, ResumeState) {
  Store s;
  EXPECT_FALSE(chat_resume_state(s.store));  // nothing saved
  auto set = [&](const char* sql) { s.t.lib.prepare(sql).bind(1, s.vod).run(); };
  set("UPDATE vods SET chat_slices = '[1, 2.5]', chat_resume = 3 WHERE id = ?1");
  // The saved positions are readable here, but a chat_resume that is not NULL, number or text,
  // means there is no slice state to resume from.
  EXPECT_FALSE(chat_resume_state(s.store));
  set("UPDATE vods SET chat_resume = 'text' WHERE id = ?1");
  EXPECT_FALSE(chat_resume_state(s.store));
  set("UPDATE vods SET chat_resume = NULL WHERE id = ?1");
  EXPECT_EQ(chat_resume_state(s.store), (std::vector<double>{1, 2.5}));

  // What can't be read is no saved state, with one line saying so: never an error for good.
  for (const char* sql :
       {"UPDATE vods SET chat_slices = '[1, null]' WHERE id = ?1", "UPDATE vods SET chat_slices = '[1,' WHERE id = ?1",
        "UPDATE vods SET chat_slices = x'5b315d' WHERE id = ?1", "UPDATE vods SET chat_slices = 7 WHERE id = ?1"}) {
    set(sql);
    // Starts as an engaged, empty vector, so the check below proves that the call returned nothing
    // rather than that got was never assigned.
    std::optional<std::vector<double>> got{std::vector<double>{}};
    std::string err = stderr_of([&] { got = chat_resume_state(s.store); });
    EXPECT_FALSE(got) << sql;
    EXPECT_TRUE(err.starts_with("VOD " + std::to_string(s.vod) + ": the saved chat download positions are unreadable"))
        << err;
  }
  // JSON has no NaN, so it is written as null, a form that reads back as no saved state, like the
  // first case above.
  store_chat_slice(s.store, {}, {4, std::nan("")});
  EXPECT_EQ(s.column("SELECT chat_slices FROM vods WHERE id = ?1"), "[4.0,null]");
  ChatStore missing = s.store;
  missing.vod_id = 9999;
  EXPECT_FALSE(chat_resume_state(missing));
}

TEST(ChatStore, ClearRekindAndRowsOfKind) {
  Store s;
  std::vector<ChatMessage> many;
  for (int i = 0; i < 2100; ++i) many.push_back(line_with_emote(i, "m" + std::to_string(i), i + 0.5));
  ChatMessage tip = line_with_emote(5, "tip");
  tip.kind = ChatKind::Tip;
  tip.amount = 3;
  tip.event_time = 6;
  many.push_back(tip);
  store_chat_slice(s.store, many, {1});

  auto tips = chat_rows_of_kind(s.store, ChatKind::Tip);
  ASSERT_EQ(tips.size(), 1u);
  EXPECT_EQ(tips[0].second.parts, (std::vector<ChatPart>{ChatText{"tip Kappa"}}));
  // Rows read by kind come back reduced: the parts collapse to one plain text and the colour set
  // by line_with_emote is not filled in.
  EXPECT_FALSE(tips[0].second.color);
  EXPECT_EQ(tips[0].second.amount, 3.0);
  EXPECT_EQ(tips[0].second.event_time, 6.0);
  // An empty id list changes nothing, and an id without a row, such as -5 below, is ignored.
  rekind_as_messages(s.store, {});
  EXPECT_EQ(chat_rows_of_kind(s.store, ChatKind::Tip).size(), 1u);
  rekind_as_messages(s.store, {tips[0].first, -5});
  EXPECT_TRUE(chat_rows_of_kind(s.store, ChatKind::Tip).empty());

  delete_chat_span(s.store, 10, 20);
  // 2100 messages and one tip make 2101 rows. The span takes times 10 to 19, ten rows, and leaves
  // the one at 20.
  EXPECT_EQ(s.column("SELECT count(*) FROM chat WHERE vod_id = ?1"), "2091");

  s.t.lib.prepare("UPDATE vods SET chat_resume = 12 WHERE id = ?1").bind(1, s.vod).run();
  EXPECT_FALSE(s.store.offsets.empty());
  ManualClock clock;
  clear_chat(s.store, clock);
  EXPECT_TRUE(s.store.offsets.empty());
  EXPECT_EQ(s.column("SELECT count(*) FROM chat WHERE vod_id = ?1"), "0");
  EXPECT_EQ(s.column("SELECT coalesce(chat_slices, 'NULL') || coalesce(chat_resume, 'NULL') FROM vods WHERE id = ?1"),
            "NULLNULL");
  EXPECT_EQ(s.t.one("SELECT count(*) FROM chat_fts WHERE chat_fts MATCH 'm5'"), 0);  // the index forgot them too
}

}  // namespace
}  // namespace larkspool
