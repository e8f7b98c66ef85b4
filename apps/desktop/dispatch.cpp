#include "apps/desktop/dispatch.h"

#include <algorithm>

#include "apps/desktop/args.h"
#include "apps/desktop/commands.h"
#include "apps/desktop/library_problem.h"
#include "apps/desktop/runtime.h"
#include "core/error.h"

namespace larkspool_lib {
using larkspool::shell::AppHandle;
using larkspool::shell::InvokeRequest;

namespace {

constexpr std::array<Command, kCommandCount> kTable = {{
      {"library_problem", Mode::Inline, cmd_library_problem},
      {"set_library_aside", Mode::Inline, cmd_set_library_aside},
      {"show_library", Mode::Inline, cmd_show_library},
      {"quit_app", Mode::Inline, cmd_quit_app},
      {"add_vod", Mode::Spawned, nullptr},
      {"cancel_add", Mode::Spawned, nullptr},
      {"refresh_details", Mode::Spawned, nullptr},
      {"list_vods", Mode::Spawned, nullptr},
      {"add_files", Mode::Spawned, nullptr},
      {"media_extensions", Mode::Spawned, nullptr},
      {"show_file", Mode::Spawned, nullptr},
      {"open_file", Mode::Spawned, nullptr},
      {"media_url", Mode::Spawned, nullptr},
      {"peaks", Mode::Spawned, nullptr},
      {"frame_rate", Mode::Spawned, nullptr},
      {"frame", Mode::Spawned, nullptr},
      {"captions", Mode::Spawned, nullptr},
      {"library_order", Mode::Spawned, nullptr},
      {"reorder_library", Mode::Spawned, nullptr},
      {"delete_vod", Mode::Spawned, nullptr},
      {"retry_vod", Mode::Spawned, nullptr},
      {"pause_vod", Mode::Spawned, nullptr},
      {"retranscribe_vod", Mode::Spawned, nullptr},
      {"resume_vod", Mode::Spawned, nullptr},
      {"cancel_vod", Mode::Spawned, nullptr},
      {"cancel_stretch", Mode::Spawned, nullptr},
      {"search", Mode::Spawned, nullptr},
      {"author_suggestions", Mode::Spawned, nullptr},
      {"transcript", Mode::Spawned, nullptr},
      {"transcript_stretches", Mode::Spawned, nullptr},
      {"transcribe_stretch", Mode::Spawned, nullptr},
      {"kick_stream", Mode::Spawned, nullptr},
      {"twitch_clip_video", Mode::Spawned, nullptr},
      {"delete_video", Mode::Spawned, nullptr},
      {"storyboard_frame", Mode::Spawned, nullptr},
      {"vod_frame", Mode::Spawned, nullptr},
      {"footage_bytes", Mode::Spawned, nullptr},
      {"clear_footage", Mode::Spawned, nullptr},
      {"keep_video", Mode::Spawned, nullptr},
      {"stop_video", Mode::Spawned, nullptr},
      {"video_downloads", Mode::Spawned, nullptr},
      {"delete_all_videos", Mode::Spawned, nullptr},
      {"open_videos_dir", Mode::Spawned, nullptr},
      {"thumbnail", Mode::Spawned, nullptr},
      {"edit_chat_overview", Mode::Spawned, nullptr},
      {"edit_chat_windows", Mode::Spawned, nullptr},
      {"chat_overview", Mode::Spawned, nullptr},
      {"chat_windows", Mode::Spawned, nullptr},
      {"chat_emotes", Mode::Spawned, nullptr},
      {"chat_word_emotes", Mode::Spawned, nullptr},
      {"retry_chat", Mode::Spawned, nullptr},
      {"emote", Mode::Spawned, nullptr},
      {"get_timeline", Mode::Spawned, nullptr},
      {"set_timeline", Mode::Spawned, nullptr},
      {"chat_matches", Mode::Spawned, nullptr},
      {"list_clips", Mode::Spawned, nullptr},
      {"add_clip", Mode::Spawned, nullptr},
      {"add_piece_clip", Mode::Spawned, nullptr},
      {"add_piece_clips", Mode::Spawned, nullptr},
      {"add_clips", Mode::Spawned, nullptr},
      {"set_clip_range", Mode::Spawned, nullptr},
      {"rename_clip", Mode::Spawned, nullptr},
      {"keep_clip", Mode::Spawned, nullptr},
      {"delete_clip", Mode::Spawned, nullptr},
      {"delete_clips", Mode::Spawned, nullptr},
      {"cut_clips", Mode::Spawned, nullptr},
      {"forget_gone_clips", Mode::Spawned, nullptr},
      {"show_clip", Mode::Spawned, nullptr},
      {"list_marks", Mode::Spawned, nullptr},
      {"add_mark", Mode::Spawned, nullptr},
      {"move_mark", Mode::Spawned, nullptr},
      {"set_mark_text", Mode::Spawned, nullptr},
      {"edit_marks", Mode::Spawned, nullptr},
      {"add_edit_mark", Mode::Spawned, nullptr},
      {"edit_clips", Mode::Spawned, nullptr},
      {"add_edit_clip", Mode::Spawned, nullptr},
      {"add_edit_clips", Mode::Spawned, nullptr},
      {"copy_items", Mode::Spawned, nullptr},
      {"copied_text", Mode::Inline, nullptr},
      {"paste_items", Mode::Spawned, nullptr},
      {"set_view", Mode::Inline, nullptr},
      {"undo", Mode::Spawned, nullptr},
      {"redo", Mode::Spawned, nullptr},
      {"drag_edit", Mode::Spawned, nullptr},
      {"delete_mark", Mode::Spawned, nullptr},
      {"cancel_mark", Mode::Spawned, nullptr},
      {"list_edits", Mode::Spawned, nullptr},
      {"create_edit", Mode::Spawned, nullptr},
      {"get_edit", Mode::Spawned, nullptr},
      {"edit_captions", Mode::Spawned, nullptr},
      {"edit_lines", Mode::Spawned, nullptr},
      {"remove_stretch", Mode::Spawned, nullptr},
      {"rename_edit", Mode::Spawned, nullptr},
      {"delete_edit", Mode::Spawned, nullptr},
      {"add_to_edit", Mode::Spawned, nullptr},
      {"add_range_to_edit", Mode::Spawned, nullptr},
      {"put_in_edit", Mode::Spawned, nullptr},
      {"edit_thumb", Mode::Spawned, nullptr},
      {"move_piece", Mode::Spawned, nullptr},
      {"trim_piece", Mode::Spawned, nullptr},
      {"remove_piece", Mode::Spawned, nullptr},
      {"remove_from_edit", Mode::Spawned, nullptr},
      {"split_piece", Mode::Spawned, nullptr},
      {"render_edit_now", Mode::Spawned, nullptr},
      {"stop_render", Mode::Spawned, nullptr},
      {"list_jobs", Mode::Spawned, nullptr},
      {"reorder_jobs", Mode::Spawned, nullptr},
      {"cancel_job", Mode::Spawned, nullptr},
      {"show_edit", Mode::Spawned, nullptr},
      {"set_screen", Mode::Inline, nullptr},
      {"set_screen_overlay", Mode::Inline, nullptr},
      {"player_available", Mode::Inline, nullptr},
      {"player_open", Mode::Spawned, nullptr},
      {"player_open_edit", Mode::Spawned, nullptr},
      {"player_plan", Mode::Spawned, nullptr},
      {"player_close", Mode::Inline, nullptr},
      {"embed_takeover", Mode::Inline, nullptr},
      {"embed_open", Mode::Spawned, nullptr},
      {"embed_append", Mode::Spawned, nullptr},
      {"embed_close", Mode::Spawned, nullptr},
      {"player_still", Mode::Inline, nullptr},
      {"player_frame", Mode::Spawned, nullptr},
      {"player_preview", Mode::Spawned, nullptr},
      {"screen_under", Mode::Inline, nullptr},
      {"player_play", Mode::Inline, nullptr},
      {"player_pause", Mode::Inline, nullptr},
      {"player_seek", Mode::Inline, nullptr},
      {"player_step", Mode::Inline, nullptr},
      {"player_set_speed", Mode::Inline, nullptr},
      {"player_set_volume", Mode::Inline, nullptr},
      {"import_annotations_file", Mode::Spawned, nullptr},
      {"check_annotations", Mode::Spawned, nullptr},
      {"check_library_annotations", Mode::Spawned, nullptr},
      {"annotations_offer", Mode::Spawned, nullptr},
      {"fetch_annotations", Mode::Spawned, nullptr},
      {"vod_annotations", Mode::Spawned, nullptr},
      {"avatar_base", Mode::Inline, cmd_avatar_base},
      {"streamer_card", Mode::Spawned, nullptr},
      {"streamer_index", Mode::Spawned, nullptr},
      {"setup_status", Mode::Spawned, nullptr},
      {"self_updatable", Mode::Spawned, nullptr},
      {"data_dir", Mode::Spawned, nullptr},
      {"open_data_dir", Mode::Spawned, nullptr},
      {"run_setup", Mode::Spawned, nullptr},
      {"cancel_setup", Mode::Spawned, nullptr},
      {"update_yt_dlp", Mode::Spawned, nullptr},
      {"get_settings", Mode::Spawned, nullptr},
      {"kept_choices", Mode::Inline, nullptr},
      {"keep_choice", Mode::Spawned, nullptr},
      {"set_settings", Mode::Spawned, nullptr},
      {"missing_clip_codecs", Mode::Spawned, nullptr},
      {"reset_settings", Mode::Spawned, nullptr},
      {"gpu_status", Mode::Spawned, nullptr},
      {"install_gpu_pack", Mode::Spawned, nullptr},
      {"cancel_gpu_install", Mode::Spawned, nullptr},
      {"remove_gpu_pack", Mode::Spawned, nullptr},
      {"cache_size", Mode::Spawned, nullptr},
      {"media_size", Mode::Spawned, nullptr},
      {"set_playable", Mode::Spawned, nullptr},
      {"clear_cache", Mode::Spawned, nullptr},
      {"drag_clip", Mode::Spawned, nullptr},
      {"drag_before_made", Mode::Inline, nullptr},
}};

constexpr size_t kMinName = 4, kMaxName = 25;

// The table's positions ordered by name length, and where each length starts: matching
// compares only the names of the request's length.
struct ByLength {
  std::array<uint8_t, kCommandCount> order{};
  std::array<uint8_t, kMaxName + 2> start{};
};

constexpr ByLength make_by_length() {
  ByLength b;
  size_t k = 0;
  for (size_t len = 0; len <= kMaxName; ++len) {
    b.start[len] = uint8_t(k);
    for (size_t i = 0; i < kCommandCount; ++i)
      if (kTable[i].name.size() == len) b.order[k++] = uint8_t(i);
  }
  b.start[kMaxName + 1] = uint8_t(k);
  return b;
}

constexpr ByLength kByLength = make_by_length();
static_assert(kByLength.start[kMaxName + 1] == kCommandCount, "every name is 4 to 25 bytes");
static_assert(kByLength.start[kMinName] == 0, "no name is shorter than 4 bytes");

void run(const Command& c, AppHandle app, InvokeRequest& req) {
  try {
    if (!c.handler) {
      req.responder->reject(not_available_text(c.name));
      return;
    }
    c.handler(app, req);
  } catch (const std::exception& e) {
    req.responder->reject(larkspool::as_error(e).message());
  } catch (...) {
    req.responder->reject("Command " + std::string(c.name) + " failed.");
  }
}

}  // namespace

const std::array<Command, kCommandCount>& command_table() { return kTable; }

std::string not_available_text(std::string_view name) {
  return std::string(name) + " isn't available in this build yet.";
}

const Command* find_command(std::string_view name) {
  size_t n = name.size();
  if (n < kMinName || n > kMaxName) return nullptr;
  for (size_t k = kByLength.start[n]; k < kByLength.start[n + 1]; ++k) {
    const Command& c = kTable[kByLength.order[k]];
    if (std::equal(c.name.begin(), c.name.end(), name.begin())) return &c;
  }
  return nullptr;
}

bool dispatch_command(AppHandle app, InvokeRequest& req) {
  const Command* c = find_command(req.command);
  if (!c) return false;
  if (c->mode == Mode::Inline) {
    run(*c, app, req);
    return true;
  }
  auto owned = std::make_shared<InvokeRequest>(std::move(req));
  TaskRuntime::get().spawn([c, app, owned] { run(*c, app, *owned); });
  return true;
}

}  // namespace larkspool_lib
