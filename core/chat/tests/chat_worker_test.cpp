/*
 * Runs the chat worker on a real thread against the HTTPS fake and checks what it leaves in the
 * library and which events it sends. A test first sets up the VOD and the site's answers, then
 * calls start() and waits for the "vod" events. The library is read only after that wait, so the
 * tests count on an outcome being stored before its event goes out.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "core/chat/chat_worker.h"
#include "core/chat/tests/download_fixture.h"
#include "core/chat/tests/twitch_fake.h"
#include "core/thread.h"
#include "tests/support/recorded_events.h"

using namespace larkspool;
using namespace larkspool::testing;

namespace {

// The worker on a thread of the test's, ended by dropping the queue and joined.
struct Worker : ::testing::Test, ChatDownload {
  TwitchFake site{https};
  RecordedEvents events;
  Guarded<RunningChat> running;
  // Optional so that the destructor can drop the sender while the rest of the fixture still
  // exists.
  std::optional<Sender<int64_t>> queue;
  std::thread thread;

  // Call it once the VODs and answers are in place, since the worker begins at once. Nothing is
  // sent into the queue here: the worker finds the listed VODs by itself.
  void start() {
    auto [sender, receiver] = channel<int64_t>();
    queue = std::move(sender);
    ChatWorkerSetup setup{library, t.dir / "bin", t.dir / "work", events.sink(), net};
    // The thread uses this fixture's running member, so it must be joined before the fixture goes.
    // The lambda is mutable because it moves the receiver on to the worker.
    thread = start_thread("chat-test", [setup, r = std::move(receiver), this]() mutable {
      chat_download_worker(setup, std::move(r), running);
    });
  }
  // Saves and progress are recorded in the same list, so only the events named "vod" count.
  bool vod_events(size_t n) {
    return events.wait_for([&](const std::vector<RecordedEvent>& all) {
      return size_t(std::count_if(all.begin(), all.end(), [](const RecordedEvent& e) { return e.name == "vod"; })) >= n;
    });
  }
  // The sender goes first, as its end is what lets the worker return; joining before that could
  // wait forever. A test that never called start() has no thread to join.
  ~Worker() override {
    queue.reset();
    if (thread.joinable()) thread.join();
  }
};

TEST_F(Worker, ATwentyFiveMinuteTwitchVodIsReadInTwoSlicesAndMarkedDone) {
  set_vod("twitch", "42", "https://www.twitch.tv/videos/42", 1500);
  const int64_t local = t.add_listed_vod();  // listed before the Twitch VOD: taken first
  t.lib.prepare("UPDATE vods SET platform = 'local' WHERE id = ?1").bind(1, local).run();
  // The bulk notice announces 5 gifts but 6 single notices follow, so that the limit of the gift
  // rule shows.
  std::vector<Json>& c = site.comments;
  c.push_back(twitch_node("g0", 100, "X", "X is gifting 5 Tier 1 Subs to Y's community!"));
  for (int i = 1; i <= 6; ++i)
    c.push_back(
        twitch_node("g" + std::to_string(i), 100 + i, "X", "X gifted a Tier 1 sub to Z" + std::to_string(i) + "!"));
  c.push_back(twitch_node("s", 800, "Foo", "Foo subscribed at Tier 2. They've subscribed for 3 months!"));
  c.push_back(twitch_node("t", 900, "Bar", "Cheer100 nice"));

  start();
  ASSERT_TRUE(vod_events(2));
  const std::vector<int64_t> offsets = site.asked_offsets();
  // 1500 s make two slices of 750 s, so the second one starts asking at 750.
  EXPECT_EQ(std::set<int64_t>(offsets.begin(), offsets.end()).count(750), 1u);
  // The slices run at the same time, so either may ask first.
  EXPECT_EQ(offsets.front() == 0 || offsets.front() == 750, true);

  // g1 to g5 use up the 5 announced gifts and become messages, keeping their amount; g6 at 106 s
  // is one too many and stays a gift. The sub's amount is its tier, the tip's its cheered bits.
  EXPECT_EQ(t.dump("SELECT time, kind, amount FROM chat WHERE vod_id = " + std::to_string(vod_id) + " ORDER BY time"),
            "100.0|gift|5.0|\n101.0|message|1.0|\n102.0|message|1.0|\n103.0|message|1.0|\n104.0|message|1.0|\n"
            "105.0|message|1.0|\n106.0|gift|1.0|\n800.0|sub|2.0|\n900.0|tip|100.0|\n");
  EXPECT_EQ(t.text_of("SELECT chat FROM vods WHERE id = ?1", vod_id), "done");
  // A finished chat keeps no slice positions, as there is nothing left to resume.
  EXPECT_EQ(t.text_of("SELECT chat_slices FROM vods WHERE id = ?1", vod_id), "NULL");
  EXPECT_EQ(t.text_of("SELECT chat FROM vods WHERE id = ?1", local), "none");

  const std::vector<Json> vods = events.named("vod");
  EXPECT_EQ(vods[0]["id"], local);  // no request for it
  EXPECT_EQ(vods[0]["chat"], "none");
  EXPECT_EQ(vods[1]["id"], vod_id);
  EXPECT_EQ(vods[1]["chat"], "done");
  EXPECT_FALSE(events.named("chat-saved").empty());
  for (const Json& saved : events.named("chat-saved")) EXPECT_EQ(saved, vod_id);
  std::set<int64_t> percents;
  for (const Json& p : events.named("chat-progress")) {
    EXPECT_EQ(p[0], vod_id);
    EXPECT_TRUE(percents.insert(int64_t(100 * p[1].get<double>())).second) << p;  // each whole percent once
  }
  EXPECT_EQ(events.named("chat-progress").back()[1], 1.0);
  EXPECT_EQ(https.requests().size(), offsets.size() + 1);  // the pages and the cheer groups only
}

// The outcome's record is the whole one: a download of the VOD's file that was cut short
// still shows.
TEST_F(Worker, TheVodEventSaysWhenADownloadOfTheVodsFileWasCutShort) {
  set_vod("vimeo", "1", "https://vimeo.com/1", 100);
  t.add_stretch(vod_id, 0, std::nullopt, "queued");
  std::filesystem::create_directories(t.folders.storage / "work");
  // The unfinished file in the work folder, named after the VOD's id, stands for the download that
  // was cut short.
  std::ofstream(t.folders.storage / "work" / (std::to_string(vod_id) + ".mp4.part")) << "x";
  start();
  ASSERT_TRUE(vod_events(1));
  const Json sent = events.named("vod").at(0);
  EXPECT_EQ(sent["chat"], "none");
  EXPECT_EQ(sent["partial"], true);
}

TEST_F(Worker, AFailureIsStoredWithItsText) {
  set_vod("twitch", "42", "https://www.twitch.tv/videos/42", 100);
  site.video = nullptr;
  // The worker logs from its own thread, so the capture has to span the wait as well as the start.
  // A failed ASSERT in here leaves only the lambda; the checks below still run.
  std::string log = stderr_of([&] {
    start();
    ASSERT_TRUE(vod_events(1));
  });
  EXPECT_EQ(t.text_of("SELECT chat FROM vods WHERE id = ?1", vod_id), "failed");
  EXPECT_EQ(t.text_of("SELECT chat_error FROM vods WHERE id = ?1", vod_id),
            "Twitch says this VOD doesn't exist. It may have been deleted.");
  EXPECT_NE(log.find("chat for VOD " + std::to_string(vod_id) + ": Twitch says"), std::string::npos) << log;
}

}  // namespace
