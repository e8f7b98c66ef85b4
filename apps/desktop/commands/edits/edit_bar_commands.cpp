#include "apps/desktop/commands/edits/edit_bar_commands.h"

#include "apps/desktop/commands/clips/clip_aftermath.h"
#include "apps/desktop/commands/clips/clip_encodings.h"
#include "apps/desktop/jobs/lanes.h"
#include "core/clips/clip_json.h"
#include "core/clips/messages.h"
#include "core/clips/put_pieces.h"
#include "core/clips/read.h"
#include "core/clips/render_rows.h"
#include "core/clips/render_state.h"
#include "core/clips/span_clips.h"
#include "core/clips/undo_history.h"
#include "core/error.h"

namespace larkspool::desktop {

namespace {

// An equal clip already on the bar is cut again only when what it has cannot stand.
bool needs_recut(const Clip& clip, const larkspool::ClipEncoding& wanted) {
  if (clip.status == ClipStatus::Error) return true;
  return clip.status == ClipStatus::Ready && clip.file_path &&
         !larkspool::render_file_ext(*clip.file_path, clip.encoding, wanted);
}

}  // namespace

std::vector<Clip> add_edit_range_clips(AppState& state, int64_t edit, const std::vector<TimeRange>& ranges,
                                       bool shown) {
  const auto wanted = current_clip_encoding(state.folders);
  const Doc doc{Doc::Kind::edit, edit};
  std::vector<int64_t> queue;
  auto clips = larkspool::run_unpoisoned(state.write_library, [&](Library& lib) {
    std::optional<larkspool::DocSnapshot> before = larkspool::snapshot_or_none(lib, doc);
    auto out = larkspool::in_transaction(lib, [&](Library& l) {
      std::vector<Clip> made;
      for (const auto& [from, to] : ranges) {
        std::string title = larkspool::edit_span_title(l, edit, from, to);
        auto equal = larkspool::same_span_clip(l, edit, from, to);
        Clip clip = larkspool::add_span_clip(l, edit, title, shown, from, to, *state.clock);
        if (!equal) {
          queue.push_back(clip.id);
        } else if (needs_recut(*equal, wanted)) {
          larkspool::set_render_status(l, equal->id, ClipStatus::Waiting, std::nullopt, std::nullopt, std::nullopt);
          auto again = larkspool::get_clip(l, equal->id);
          if (!again) throw Error(std::string(larkspool::clips_texts::clip_gone));
          clip = std::move(*again);
          queue.push_back(clip.id);
        }
        made.push_back(std::move(clip));
      }
      return made;
    });
    larkspool::push_undo_entry(state.undo_history, lib, doc, ranges.size() == 1 ? "Clip added" : "Clips added",
                               std::move(before));
    after_clip_change(state, lib, doc);
    return out;
  });
  if (shown) {
    for (int64_t id : queue) push_job(state.jobs->clips, id);
  } else {
    for (auto it = queue.rbegin(); it != queue.rend(); ++it) urge(state.jobs->clips, *it);
  }
  return clips;
}

JsonText cmd_add_edit_clips(AppState& state, int64_t edit_id, std::vector<TimeRange> ranges) {
  larkspool::Json out = larkspool::Json::array();
  for (const Clip& c : add_edit_range_clips(state, edit_id, ranges, true)) out.push_back(larkspool::clip_json(c));
  return JsonText{larkspool::write_json(out)};
}

JsonText cmd_add_edit_clip(AppState& state, int64_t edit_id, double from, double to, bool shown) {
  auto clips = add_edit_range_clips(state, edit_id, {{from, to}}, shown);
  return JsonText{larkspool::write_json(larkspool::clip_json(clips.at(0)))};
}

}  // namespace larkspool::desktop
