/*
 * Starts a drag of clip files out of the window and reads the request headers that describe it.
 * The command first settles everything that can refuse the drag, then moves the clips' queued jobs
 * forward, works out the picture and the file names, and holds the files. One shared ClipDrag ties
 * the rest together: the state check reads it, the events receive it, and there is one file
 * provider per clip, in the order the ids were listed.
 */
#include "apps/desktop/commands/drag_out/clip_drag.h"

#include <charconv>
#include <cstdlib>

#include "apps/desktop/commands/clips/clip_encodings.h"
#include "apps/desktop/commands/drag_out/drag_begin.h"
#include "apps/desktop/commands/drag_out/drag_files.h"
#include "apps/desktop/commands/drag_out/drag_picture.h"
#include "apps/desktop/jobs/clip_holds.h"
#include "apps/desktop/messages.h"
#include "apps/desktop/runtime.h"
#include "core/clip_encoding.h"
#include "core/clips/handouts.h"
#include "core/files.h"
#include "core/paths/layout.h"
#include "core/paths/paths.h"
#include "core/rows/settings_file.h"
#include "core/text.h"

namespace larkspool::desktop {
namespace fs = std::filesystem;
namespace texts = larkspool::desktop_texts;

namespace {

// Printable ASCII and tab only; an empty text passes, and the number readers refuse it later.
bool printable(std::string_view s) {
  for (char c : s)
    if (!((c >= ' ' && c <= '~') || c == '\t')) return false;
  return true;
}

bool all_digits(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

// Takes one optional sign and then digits only: "+7" gives 7, "-7" gives -7, while "+-7", "7 " and
// an empty piece give none.
std::optional<int64_t> read_id(std::string_view piece) {
  std::string_view digits = piece;
  if (!digits.empty() && (digits[0] == '+' || digits[0] == '-')) digits.remove_prefix(1);
  if (!all_digits(digits)) return std::nullopt;
  // from_chars accepts a minus but not a plus, so the plus is dropped. The piece cannot be empty
  // here, since all_digits has found a digit in it.
  if (piece[0] == '+') piece.remove_prefix(1);
  int64_t v = 0;
  auto [end, ec] = std::from_chars(piece.data(), piece.data() + piece.size(), v);
  // A number too large for int64_t, such as 9223372036854775808, ends here as none.
  if (ec != std::errc() || end != piece.data() + piece.size()) return std::nullopt;
  return v;
}

// Compares without regard to ASCII case, so `a` and `b` must be given in lower case: "Clip.MP4"
// matches "mp4". Only the last path part counts, and a name like ".mp4" has no extension.
bool has_extension_of(const std::string& name, std::string_view a, std::string_view b) {
  std::string file = fs::path(name).filename().native();
  size_t dot = file.rfind('.');
  if (file == ".." || dot == std::string::npos || dot == 0) return false;
  std::string ext = file.substr(dot + 1);
  for (char& c : ext)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  return ext == a || ext == b;
}

}  // namespace

// One bad piece refuses the whole header: "12,+7" gives 12 and 7, but "12," and "12, 7" give none.
// Order and duplicates are kept. A list that is returned has at least one id, which cmd_drag_clip
// relies on when it takes the front.
std::optional<std::vector<int64_t>> read_clip_ids(const std::optional<std::string>& header) {
  if (!header || !printable(*header)) return std::nullopt;
  std::vector<int64_t> ids;
  std::string_view rest = *header;
  for (;;) {
    size_t comma = rest.find(',');
    auto id = read_id(rest.substr(0, comma));
    if (!id) return std::nullopt;
    ids.push_back(*id);
    if (comma == std::string_view::npos) return ids;
    rest.remove_prefix(comma + 1);
  }
}

// Unlike a clip id, a drag number may not be negative: "+5" gives 5 and "-5" gives none. None is
// no error to cmd_drag_clip, which passes it on as it is.
std::optional<uint64_t> read_drag_number(const std::optional<std::string>& header) {
  if (!header || !printable(*header)) return std::nullopt;
  std::string_view digits = *header;
  if (!digits.empty() && digits[0] == '+') digits.remove_prefix(1);
  if (!all_digits(digits)) return std::nullopt;
  uint64_t v = 0;
  auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), v);
  if (ec != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
  return v;
}

bool drags_wait_for_files() {
  const char* v = std::getenv("LARKSPOOL_DRAG_WAITS");
  return v && std::string_view(v) == "1";
}

// With the setting off the names are not looked at; otherwise one matching name among several is
// enough.
bool check_file_extensions(bool on, const std::vector<std::string>& names) {
  if (!on) return false;
  for (const std::string& n : names)
    if (has_extension_of(n, "mp4", "m4a")) return true;
  return false;
}

std::string choose_drag_picture(const std::optional<std::string>& body, const fs::path& thumbnail) {
  constexpr size_t most = 2'097'151;
  // Only the size and the first four bytes are checked, not whether the picture can be decoded.
  if (body && body->size() >= 4 && body->size() <= most && body->compare(0, 4, "\x89PNG") == 0) return *body;
  try {
    // A thumbnail that is missing or cannot be read must not stop the drag, so both cases fall
    // through to the built-in picture.
    if (auto thumb = larkspool::read_file_if_exists(thumbnail)) return *thumb;
  } catch (const std::exception&) {
  }
  return std::string(built_in_drag_picture());
}

bool cmd_drag_clip(AppState& state, const CallerRequest& request, larkspool::shell::AppHandle app) {
  return TaskRuntime::get().blocking([&] {
    auto ids = read_clip_ids(request.header("clip"));
    if (!ids) throw Error(std::string(texts::no_clip_named));
    std::optional<uint64_t> number = read_drag_number(request.header("drag"));
    std::optional<std::string> body;
    if (request.body() && !request.body()->empty()) body = request.body();

    // Runs before any job is moved or file held, so a refusal leaves nothing to take back. The
    // first clip in the list that is not ready decides the message.
    if (drags_wait_for_files()) {
      for (int64_t id : *ids) {
        larkspool::ClipFileState s = larkspool::clip_file_state(*state.write_library.lock(), id);
        if (s.kind == larkspool::ClipFileState::Kind::NotMade) throw Error(std::string(texts::clip_file_not_made));
        if (s.kind == larkspool::ClipFileState::Kind::Failed)
          throw Error(larkspool::fill_text(texts::clip_not_makeable, {s.message}));
      }
    }
    // Last first, so the first listed clip's job ends up at the very front.
    for (auto it = ids->rbegin(); it != ids->rend(); ++it) urge_queued(state.jobs->clips, *it);

    std::string picture = choose_drag_picture(body, larkspool::clip_thumb_path(state.folders.storage, ids->front()));
    larkspool::Settings settings = larkspool::load_settings(larkspool::settings_file(state.folders));
    const bool intermediate = larkspool::is_editing_codec(current_clip_encoding(state.folders).codec);

    auto drag = std::make_shared<ClipDrag>();
    drag->state = state.shared_from_this();
    std::vector<std::string> names;
    {
      // All names are read under one hold of the lock, which the block releases before the files
      // are held and the drag begins.
      auto lib = state.write_library.lock();
      for (int64_t id : *ids) names.push_back(larkspool::clip_handout_name(*lib, intermediate, id));
    }
    for (size_t i = 0; i < ids->size(); ++i) drag->handouts.push_back({(*ids)[i], names[i]});
    auto rule = std::make_shared<ReceiverRule>();
    // The rule looks at the names handed to the receiver, not at the paths in the library.
    rule->rule_on = check_file_extensions(settings.suggest_mov_for_resolve, names);
    // The hold is kept in the shared drag object, which the check below captures, so it does not
    // end when this function returns.
    drag->hold = hold_clip_files(state.jobs, *ids);

    StateCheck check = std::make_shared<const std::function<std::vector<dragndrop::FileStatus>()>>(
        [drag] { return clip_drag_states(*drag); });
    // One DragMaking serves all the providers, so whichever file is asked for first reports to the
    // same object.
    auto making = std::make_shared<DragMaking>(drag->state, number, *ids);
    MakingCallback on_making = std::make_shared<const std::function<void()>>([making] { (*making)(); });
    std::vector<std::shared_ptr<const dragndrop::FileProvider>> providers;
    // The index passed along is the clip's place in drag->handouts, so that list must not be
    // reordered afterwards.
    for (size_t i = 0; i < drag->handouts.size(); ++i)
      providers.push_back(std::make_shared<DragFileProvider>(drag->state, drag->handouts[i].clip,
                                                             drag->handouts[i].name, check, on_making, i));
    BeginDrag begin{request.window_label(),
                    drag_files(std::move(providers), check),
                    clip_drag_events(drag, number, rule),
                    std::move(picture),
                    rule,
                    {}};
    return begin_drag_and_wait(app, std::move(begin));
  });
}

// Lets the page know whether a drag may begin while files are still being made; it follows the
// same setting that cmd_drag_clip obeys.
bool cmd_drag_before_made() { return !drags_wait_for_files(); }

}  // namespace larkspool::desktop
