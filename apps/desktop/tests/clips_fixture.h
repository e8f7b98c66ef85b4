#pragma once
// A VOD of 100 s with its bar on a real library, clips placed on it by hand, their renders
// made ready with a real file, and the clip lane's queue read back (its thread is not run).
#include <filesystem>
#include <fstream>
#include <vector>

#include "apps/desktop/tests/app_state_fixture.h"
#include "core/clips/recipe.h"
#include "core/clips/render_state.h"
#include "core/clips/write.h"
#include "core/flicks.h"

namespace larkspool::desktop::testing {

struct ClipsTest : AppStateTest {
  larkspool::ManualClock clock;
  int64_t vod = add_listed_vod({.duration = 100.0});
  int64_t owner = whole_clip(vod);

  ClipsTest() { state->events = events.sink(); }

  Doc vod_doc() const { return Doc{Doc::Kind::vod, vod}; }
  // A clip on `bar` (the VOD's bar by default) playing [start, end), its render waiting.
  int64_t bar_clip(double start, double end, std::optional<int64_t> bar = std::nullopt) {
    int64_t clip = add_bar_clip(bar.value_or(owner));
    return with_piece(clip, start, end);
  }
  // A clip on no bar (an edit) with the same.
  int64_t edit_clip(double start, double end) {
    return with_piece(larkspool::insert_clip(lib, "Edit", std::nullopt, clock), start, end);
  }
  int64_t with_piece(int64_t clip, double start, double end) {
    larkspool::insert_root_piece(lib, clip, vod, larkspool::flicks_from_seconds(start),
                                 larkspool::flicks_from_seconds(end), "", {});
    lib.prepare("INSERT OR IGNORE INTO renders (clip_id, status) VALUES (?1, 'waiting')").bind_all(clip).run();
    return clip;
  }
  // The render ready as the lane leaves it: current recipe, the default encoding, its file on
  // disk. Answers the file.
  std::filesystem::path make_ready(int64_t clip) {
    lib.prepare(
           "UPDATE renders SET status = 'ready', file_ext = 'mp4', make = 1, made_of = ?2, "
           "encoding = '{\"codec\":\"h264\",\"quality\":\"standard\"}' WHERE clip_id = ?1")
        .bind_all(clip, larkspool::render_recipe(lib, clip))
        .run();
    std::filesystem::path file = *larkspool::render_state(lib, clip, {})->file_path;
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file) << "cut " << clip;
    return file;
  }
  std::string status(int64_t clip) { return text_of("SELECT status FROM renders WHERE clip_id = ?1", clip); }
  std::vector<int64_t> queue() {
    return state->jobs->clips.inspect(
        [](const auto& s) { return std::vector<int64_t>(s.queue.begin(), s.queue.end()); });
  }
  // Makes the clip the lane's running job, as the lane's thread would; answers its flag.
  larkspool::CancelFlag run_as_lane(int64_t clip) {
    auto flag = larkspool::new_cancel_flag();
    state->jobs->clips.lock()->current = RunningJob<int64_t>{clip, flag};
    return flag;
  }
  size_t undo_entries(const Doc& doc) {
    auto h = state->undo_history.lock();
    auto it = h->undo_side.find(doc);
    return it == h->undo_side.end() ? 0 : it->second.size();
  }
  std::string newest_label(const Doc& doc) {
    auto h = state->undo_history.lock();
    auto it = h->undo_side.find(doc);
    return it == h->undo_side.end() || it->second.empty() ? "" : it->second.back().label;
  }
};

}  // namespace larkspool::desktop::testing
