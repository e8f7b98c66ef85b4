/*
 * Joins the command rows of all topics into one table at compile time and derives the name lists
 * and a length index from it, so they cannot drift apart. A lookup uses the index to compare only
 * names as long as the one asked for. Dispatching looks the name up first, then either answers the
 * request on the spot or moves it into a task.
 */
#include "apps/desktop/dispatch.h"

#include <algorithm>
#include <array>
#include <memory>

#include "apps/desktop/commands/annotations/annotations.h"
#include "apps/desktop/commands/chat/avatar.h"
#include "apps/desktop/commands/chat/chats.h"
#include "apps/desktop/commands/clips/clips.h"
#include "apps/desktop/commands/drag_out/drag_out.h"
#include "apps/desktop/commands/edits/edits.h"
#include "apps/desktop/commands/library/library_problem.h"
#include "apps/desktop/commands/media/media.h"
#include "apps/desktop/commands/player/player_commands.h"
#include "apps/desktop/commands/search/search.h"
#include "apps/desktop/commands/settings/settings.h"
#include "apps/desktop/commands/setup/setup_commands.h"
#include "apps/desktop/commands/transcription/transcription.h"
#include "apps/desktop/commands/videos/videos.h"
#include "apps/desktop/commands/vods/vods.h"
#include "apps/desktop/quit/quit.h"
#include "apps/desktop/runtime.h"

namespace larkspool::desktop {
using larkspool::shell::AppHandle;
using larkspool::shell::InvokeRequest;

namespace {

template <size_t... N>
consteval auto join(const CommandRow (&... topics)[N]) {
  std::array<CommandRow, (N + ...)> all{};
  size_t k = 0;
  ((std::copy(std::begin(topics), std::end(topics), all.begin() + k), k += N), ...);
  return all;
}

constexpr auto kTable =
    join(library_problem_commands, quit_commands, vod_commands, transcription_commands, search_commands, media_commands,
         video_commands, chat_commands, clip_commands, edit_commands, player_commands, annotation_commands,
         avatar_commands, settings_commands, setup_commands, drag_out_commands);
constexpr size_t kCount = kTable.size();

// Without this check a second row of the same name would never be reached, since find_command
// returns the first match.
consteval bool names_distinct() {
  for (size_t i = 0; i < kCount; ++i)
    for (size_t j = i + 1; j < kCount; ++j)
      if (kTable[i].name == kTable[j].name) return false;
  return true;
}
static_assert(names_distinct(), "a command name stands in two rows");

constexpr auto kNames = [] {
  std::array<std::string_view, kCount> names{};
  for (size_t i = 0; i < kCount; ++i) names[i] = kTable[i].name;
  return names;
}();

// Counted in its own pass because the array below needs a constant size; both loops must test
// on_page alike, or the sizes would not match.
constexpr size_t kPageCount = [] {
  size_t n = 0;
  for (const CommandRow& c : kTable) n += c.on_page ? 1 : 0;
  return n;
}();
constexpr auto kPageNames = [] {
  std::array<std::string_view, kPageCount> names{};
  size_t k = 0;
  for (const CommandRow& c : kTable)
    if (c.on_page) names[k++] = c.name;
  return names;
}();

// The table's positions ordered by name length, and where each length starts.
struct ByLength {
  std::array<uint16_t, kCount> order{};
  // One entry more than there are lengths, so that start[n + 1] also ends the range of the longest
  // names.
  std::array<uint16_t, kMaxCommandName + 2> start{};
};

// Rows 0, 1 and 2 with names of 4, 6 and 4 bytes give the order 0, 2, 1, with start[4] = 0,
// start[5] = start[6] = 2 and start[7] = 3; length 5 is then an empty range.
constexpr ByLength kByLength = [] {
  ByLength b;
  size_t k = 0;
  for (size_t len = 0; len <= kMaxCommandName; ++len) {
    b.start[len] = uint16_t(k);
    for (size_t i = 0; i < kCount; ++i)
      if (kTable[i].name.size() == len) b.order[k++] = uint16_t(i);
  }
  b.start[kMaxCommandName + 1] = uint16_t(k);
  return b;
}();

}  // namespace

std::span<const CommandRow> command_table() { return kTable; }
std::span<const std::string_view> command_names() { return kNames; }
std::span<const std::string_view> page_command_names() { return kPageNames; }

const CommandRow* find_command(std::string_view name) {
  size_t n = name.size();
  // start ends at index kMaxCommandName + 1, so longer names must be turned away before indexing.
  if (n < kMinCommandName || n > kMaxCommandName) return nullptr;
  for (size_t k = kByLength.start[n]; k < kByLength.start[n + 1]; ++k) {
    const CommandRow& c = kTable[kByLength.order[k]];
    if (std::equal(c.name.begin(), c.name.end(), name.begin())) return &c;
  }
  return nullptr;
}

bool dispatch_command(AppHandle app, InvokeRequest& req) {
  const CommandRow* c = find_command(req.command);
  if (!c) return false;
  if (c->mode == Mode::Inline) {
    answer_command(*c, app, req);
    return true;
  }
  // The task may outlive this call, so it shares ownership of the request, and the caller's req is
  // left moved-from. The row pointer needs no owner, as the table is static.
  auto owned = std::make_shared<InvokeRequest>(std::move(req));
  auto task = [c, app, owned] { answer_command(*c, app, *owned); };
  if (c->mode == Mode::Blocking) TaskRuntime::get().spawn_blocking(std::move(task));
  else TaskRuntime::get().spawn(std::move(task));
  return true;
}

}  // namespace larkspool::desktop
