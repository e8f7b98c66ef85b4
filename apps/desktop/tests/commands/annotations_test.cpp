// The annotations commands through the dispatch: what an import stored, answered from the
// read-only connection, and the disk import kept off the page's capability list.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <future>
#include <span>
#include <thread>

#include "apps/desktop/commands/annotations/annotations_import.h"
#include "apps/desktop/context/permissions.h"
#include "apps/desktop/dispatch.h"
#include "apps/desktop/tests/app_state_fixture.h"
#include "core/annotations/stored.h"
#include "core/db/row.h"
#include "core/rows/chat_store.h"
#include "core/thread.h"

namespace larkspool::desktop::testing {
namespace {

using larkspool::Json;

struct AnnotationsCommands : AppStateTest {};

// A VOD with nothing stored answers null, which the page can tell from stored annotations whose
// lists are empty.
TEST_F(AnnotationsCommands, VodAnnotationsAnswersWhatWasStoredOrNull) {
  int64_t vod = add_listed_vod();
  EXPECT_EQ(call("vod_annotations", {{"vodId", vod}}).body, "null");
  // The stored text is not handed out as it is. The streamer is dropped because "Not A Slug" is no
  // valid id, the missing aliases become an empty list, and the whole-number times come back as
  // 1.0 and 2.0.
  larkspool::store_vod_annotations(lib, vod, "[{\"name\":\"A\",\"role\":\"host\",\"streamer\":\"Not A Slug\"}]",
                                   "[{\"start\":1,\"end\":2,\"kind\":\"game\"}]", std::nullopt, 0, "[]", "[\"c\"]");
  // A null column has to read as an empty list; the answer below still has povs as [].
  lib.prepare("UPDATE vod_annotations SET povs = NULL").run();
  // The library's lock held by a writer does not hold the answer up.
  auto held = state->write_library.lock();
  Answered a = call("vod_annotations", {{"vodId", vod}});
  EXPECT_EQ(a.body,
            "{\"cast\":[{\"name\":\"A\",\"aliases\":[],\"role\":\"host\"}],\"activity\":[{\"start\":1.0,\"end\":2.0,"
            "\"kind\":\"game\"}],\"povs\":[],\"contexts\":[\"c\"]}");
  // An id must be a JSON integer: a string of digits and a fraction are both refused. Finding the
  // text at position 0 means the error begins with it.
  for (Json bad : {Json("12"), Json(12.5)})
    EXPECT_EQ(call("vod_annotations", {{"vodId", bad}}).body.find("invalid args `vodId` for command `vod_annotations`"),
              0u)
        << bad;
}

TEST_F(AnnotationsCommands, TheDiskImportIsNotOnThePagesCapabilityList) {
  std::span<const std::string_view> page = page_command_names();
  EXPECT_EQ(std::count(page.begin(), page.end(), "import_annotations_file"), 0);
  EXPECT_EQ(std::count(page.begin(), page.end(), "vod_annotations"), 1);
  // The disk import is the single command outside the page's list. A new command that is kept from
  // the page as well makes this count fail and has to be allowed for here.
  EXPECT_EQ(page.size() + 1, command_names().size());
  larkspool::CommandAcl acl = larkspool::default_command_acl(page);
  // The check gives back a refusal, so true means the command is barred and false that it may run.
  EXPECT_TRUE(acl.check("main", "larkspool://localhost/index.html", "import_annotations_file"));
  EXPECT_FALSE(acl.check("main", "larkspool://localhost/index.html", "vod_annotations"));
}

// The smallest file the tests need: one line, one chapter and a length of 600 seconds. The
// platform and id are what an import goes by when no VOD is named, so a test that wants an
// existing VOD updated gives that VOD's platform id here.
larkspool::AnnotationsFile file_for(std::string id) {
  larkspool::AnnotationsFile f;
  f.format = "larkspool-annotations";
  f.source = {"twitch", std::move(id), std::string("chan"), std::string("A title"), 600, std::nullopt};
  f.transcript.segments = {{1, 2, "imported line", {}, std::nullopt}};
  f.chapters = {{0, "Start", std::nullopt}};
  return f;
}

// Message i stands at second i. The author marks where a message came from, so a test can tell
// old, downloaded and imported chat apart in the table.
std::vector<larkspool::ChatMessage> chat_of(size_t n, const std::string& author) {
  std::vector<larkspool::ChatMessage> out(n);
  for (size_t i = 0; i < n; ++i) {
    out[i].time = double(i);
    out[i].author = author;
    out[i].parts = {larkspool::ChatText{"line " + std::to_string(i)}};
  }
  return out;
}

struct SharedImport : AnnotationsCommands {
  SharedImport() { state->events = events.sink(); }
};

TEST_F(SharedImport, AnImportTellsThePageAndQueuesTheChatOfANewVod) {
  // The test keeps the receiving end, and the state gets the sending one, so whatever the import
  // queues for download can be read here.
  auto [queue, queued] = larkspool::channel<int64_t>();
  *state->chat_queue.lock() = std::move(queue);
  // No VOD is named and no chat is in hand: the import has to make the VOD, and its chat is left
  // to be downloaded.
  Json answer = import_annotations(*state, {std::nullopt, file_for("v100"), std::nullopt});
  EXPECT_TRUE(answer["created"].get<bool>());
  const int64_t vod = answer["vod"]["id"].get<int64_t>();
  EXPECT_EQ(queued.try_recv(), std::optional<int64_t>(vod));
  std::vector<std::string> names;
  for (const auto& e : events.all()) names.push_back(e.name);
  // The order counts: the VOD's record goes out before the event that names it, so the page knows
  // the VOD by then.
  EXPECT_EQ(names, (std::vector<std::string>{"vod", "annotations-imported"}));
  EXPECT_EQ(events.named("annotations-imported").at(0), Json(vod));

  // The same file into the VOD it made: nothing is created, and its chat is not queued a second
  // time.
  Json again = import_annotations(*state, {vod, file_for("v100"), std::nullopt});
  EXPECT_FALSE(again["created"].get<bool>());
  EXPECT_FALSE(queued.try_recv());
  // Without the clip that stands for the whole VOD, the import treats the VOD as gone, even though
  // it is named by its id.
  lib.prepare("DELETE FROM clips WHERE whole_of = ?1").bind(1, vod).run();
  EXPECT_EQ(larkspool::testing::error_of([&] {
              import_annotations(*state, {vod, file_for("v100"), std::nullopt});
            }),
            "That VOD is gone.");
  larkspool::AnnotationsFile no_length = file_for("v101");
  no_length.source.duration = 0;
  EXPECT_EQ(larkspool::testing::error_of([&] {
              import_annotations(*state, {std::nullopt, no_length, std::nullopt});
            }),
            "The annotations file gives no length for its VOD.");
  // The refusal must come before anything is written, so no VOD of that id is left behind.
  EXPECT_EQ(one("SELECT count(*) FROM vods WHERE platform_id = 'v101'"), 0);
}

// A long chat is staged a batch at a time with the library free between batches, and nothing
// of the import shows until all of it goes in at once: had the program ended between two
// batches, the library would hold the old transcript and chat, whole.
TEST_F(SharedImport, ALongChatGoesInBatchesWithTheLibraryFreeBetweenThem) {
  const int64_t vod = add_listed_vod({.platform_id = "v200"});
  add_segment(vod, 0, 1, "old line");
  add_chat(vod, 1, "old", "downloaded");
  lib.prepare("UPDATE vods SET chat = 'failed'").run();
  // Two full batches and a rest of seven messages make three calls of the sink, which is why three
  // looks at the library are expected below.
  const size_t n = 2 * larkspool::chat_file_batch + 7;
  ImportedChat chat = chat_in_hand(chat_of(n, "file"));
  std::vector<std::string> between;
  // The original reader is copied out first, since the wrapper takes its place and calls it. The
  // wrapper holds the copy by reference, which works because the import ends before the test does.
  auto read = chat.read;
  chat.read = [&](const larkspool::ChatBatchSink& sink) {
    read([&](std::vector<larkspool::ChatMessage>&& batch) {
      sink(std::move(batch));
      // Another user of the library gets in before the next batch.
      auto other = std::async(std::launch::async, [&] {
        auto held = state->write_library.lock();
        return larkspool::db::first_row(*held,
                                        "SELECT chat || ' ' || (SELECT count(*) FROM chat) || ' ' || "
                                        "(SELECT group_concat(text) FROM segments) FROM vods",
                                        [](const larkspool::db::Row& r) { return r.text(0); })
            .value_or("");
      });
      ASSERT_EQ(other.wait_for(std::chrono::seconds(60)), std::future_status::ready);
      between.push_back(other.get());
    });
  };
  Json answer = import_annotations(*state, {std::nullopt, file_for("v200"), std::move(chat)});
  // After each batch the old state is still whole: chat failed, one message, the old line. The
  // staged messages are not yet in the chat table, or the count would have grown.
  EXPECT_EQ(between, std::vector<std::string>(3, "failed 1 old line"));
  // The count is exactly that of the file, so the old downloaded message was replaced and not
  // added to; the state is done and there is no error.
  EXPECT_EQ(rows("SELECT count(*), (SELECT chat || '|' || coalesce(chat_error, '~') FROM vods) FROM chat"),
            std::to_string(n) + "|done|~\n");
  EXPECT_EQ(rows("SELECT text FROM segments"), "imported line\n");
  EXPECT_EQ(answer["vod"]["chat"], "done");
}

// A chat that fails midway fails the whole import: the transcript, marks and chat stay as the
// last import left them, and nothing it staged is kept.
TEST_F(SharedImport, AChatThatFailsMidwayLeavesTheOldTranscriptMarksAndChat) {
  import_annotations(*state, {std::nullopt, file_for("v400"), chat_in_hand(chat_of(3, "old"))});
  // Transcript, marks, chat and chat state in a single row, so one comparison before and after
  // covers the four of them.
  const std::string everything =
      "SELECT (SELECT group_concat(text) FROM segments), (SELECT group_concat(kind || ' ' || at || ' ' || text) FROM "
      "marks), (SELECT group_concat(author) FROM chat), chat, coalesce(chat_error, '~') FROM vods";
  const std::string before = rows(everything);
  EXPECT_EQ(before, "imported line|chapter 0 Start|old,old,old|done|~\n");

  larkspool::AnnotationsFile changed = file_for("v400");
  changed.transcript.segments = {{5, 6, "new line", {}, std::nullopt}};
  changed.chapters = {{3, "Later", std::nullopt}};
  // Five messages in batches of two give 2, 2 and 1.
  ImportedChat chat = chat_in_hand(chat_of(5, "new"), 2);
  auto read = chat.read;
  chat.read = [&, batches = 0](const larkspool::ChatBatchSink& sink) mutable {
    read([&](std::vector<larkspool::ChatMessage>&& batch) {
      sink(std::move(batch));
      // Thrown after the second batch has been passed on, so four messages are already staged and
      // the import has something to clear away.
      if (++batches == 2) throw larkspool::Error("the chat file went away");
    });
  };
  EXPECT_EQ(larkspool::testing::error_of([&] {
              import_annotations(*state, {std::nullopt, changed, std::move(chat)});
            }),
            "the chat file went away");
  EXPECT_EQ(rows(everything), before);
  // A temporary table belongs to the connection that made it, so it has to be read through the
  // writer's connection; the test's own would not see it. The count also needs the table itself to
  // be still there, just empty.
  auto held = state->write_library.lock();
  EXPECT_EQ(larkspool::db::first_row(*held, "SELECT count(*) FROM temp.imported_chat",
                                     [](const larkspool::db::Row& r) { return r.i64(0); }),
            0);
}

// Stands in for the chat worker on the terms it keeps: it names the VOD while it runs,
// stores what it has in hand once its flag is up, then lets go of the VOD.
struct RunningDownload {
  AppState& state;
  int64_t vod;
  larkspool::CancelFlag flag = larkspool::new_cancel_flag();
  // Written by the worker thread and polled by the test, hence atomic.
  std::atomic<int> stored{0};
  std::thread thread;
  RunningDownload(AppState& s, int64_t v) : state(s), vod(v) {
    *state.chat_current.lock() = larkspool::RunningChat{vod, flag};
    thread = larkspool::start_thread("fake-chat", [this] {
      larkspool::ChatStore store;
      // Shares ownership of the whole state while pointing at its library, so the state can't go
      // away under the thread.
      store.library =
          std::shared_ptr<larkspool::Guarded<larkspool::Library>>(state.shared_from_this(), &state.write_library);
      store.vod_id = vod;
      for (bool last = false; !last;) {
        // The flag is read before the slice is stored, so one more slice goes in after the flag is
        // up. That late write is what an import must wait out; clearing the chat at once would let
        // it land among the imported messages.
        last = larkspool::is_set(flag);
        larkspool::store_chat_slice(store, chat_of(1, "download"), {double(stored)});
        ++stored;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
      }
      // Dropping the flag, under the lock, is how the worker says it is done with the VOD. It
      // comes after the last slice, so whoever sees it gone can rely on no more writes.
      state.chat_current.lock()->cancel.reset();
    });
  }
  ~RunningDownload() {
    if (thread.joinable()) thread.join();
  }
};

TEST_F(SharedImport, AChatDownloadRunningWhenTheImportStartsAddsNothingAfterIt) {
  int64_t vod = add_listed_vod({.platform_id = "v300"});
  RunningDownload download(*state, vod);
  // Waits for a first slice, so there really is downloaded chat in the table for the import to
  // replace.
  ASSERT_TRUE(larkspool::poll_until(*larkspool::system_clock(), std::chrono::seconds(60), std::chrono::milliseconds(5),
                                    [&] { return download.stored > 0; }));
  import_annotations(*state, {std::nullopt, file_for("v300"), chat_in_hand(chat_of(2, "file"))});
  // Joined before the table is read: a slice stored after the import would then be there and show
  // up as a second author.
  download.thread.join();
  EXPECT_EQ(rows("SELECT author, count(*) FROM chat GROUP BY author"), "file|2\n");
  // The download's progress has to be cleared along with its messages, so chat_slices is null
  // again.
  EXPECT_EQ(rows("SELECT chat, chat_slices FROM vods"), "done|~\n");
}

}  // namespace
}  // namespace larkspool::desktop::testing
