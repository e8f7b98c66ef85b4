// The answers of the commands whose records the page reads, on a small seeded library, against
// the answers kept in answers/ beside this file. The interface's records_fixtures test checks
// every file there against its record type, so a field renamed here fails this test until the
// kept answer changes, and then the interface's check until its record follows.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "apps/desktop/jobs/lanes.h"
#include "apps/desktop/tests/clips_fixture.h"
#include "core/paths/paths.h"

namespace larkspool::desktop::testing {
namespace {
namespace fs = std::filesystem;

std::string replaced(std::string text, const std::string& from, const std::string& to) {
  for (size_t at = 0; (at = text.find(from, at)) != std::string::npos; at += to.size())
    text.replace(at, from.size(), to);
  return text;
}

struct AnswerRecords : ClipsTest {
  std::string failed;

  // The command's answer, folder names taken out, against answers/{command}.json.
  void kept(const std::string& command, larkspool::Json args = larkspool::Json::object()) {
    Answered a = call(command, std::move(args));
    ASSERT_EQ(a.status, 200) << command << ": " << a.body;
    std::string actual = replaced(a.body, larkspool::path_text(folders.storage), "{storage}") + "\n";
    const std::string name = command + ".json";
    std::ifstream in(LARKSPOOL_SOURCE_DIR "/apps/desktop/tests/answers/" + name, std::ios::binary);
    std::stringstream expected;
    expected << in.rdbuf();
    if (actual == expected.str()) return;
    fs::create_directories(LARKSPOOL_BINARY_DIR "/answers");
    std::ofstream(LARKSPOOL_BINARY_DIR "/answers/" + name, std::ios::binary) << actual;
    failed += " " + name;
  }
};

TEST_F(AnswerRecords, AnswersKeepTheirFields) {
  add_stretch(vod, 0, 40, "done", "cpu-model");
  add_stretch(vod, 40, std::nullopt, "error", std::nullopt, 52.5, "the worker stopped");
  int64_t clip = bar_clip(1, 2);
  int64_t edit = edit_clip(10, 20);
  lib.prepare("UPDATE clips SET title = 'An edit' WHERE id = ?1").bind_all(edit).run();
  enqueue_job(state->jobs->clips, clip);
  enqueue_job(state->jobs->clips, edit);

  kept("list_vods");
  kept("library_order");
  kept("transcript_stretches", {{"vodId", vod}});
  kept("list_edits");
  kept("get_edit", {{"id", edit}});
  kept("list_jobs");
  kept("get_settings");
  EXPECT_TRUE(failed.empty()) << "answers changed; the new ones are in " LARKSPOOL_BINARY_DIR "/answers:" << failed;
}

}  // namespace
}  // namespace larkspool::desktop::testing
