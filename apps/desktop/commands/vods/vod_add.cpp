// Adding a VOD from a pasted link: the link check, the lookup (stopped by a cancel with the
// add's ticket), the find-or-insert, and the background work a new VOD starts.
#include <filesystem>

#include "apps/desktop/commands/videos/thumbnails.h"
#include "apps/desktop/commands/vods/probe_files.h"
#include "apps/desktop/commands/vods/vod_reclaim.h"
#include "apps/desktop/commands/vods/vods.h"
#include "apps/desktop/events/vod_event.h"
#include "apps/desktop/messages.h"
#include "apps/desktop/runtime.h"
#include "apps/desktop/server/http_text.h"
#include "core/files.h"
#include "core/net/link.h"
#include "core/paths/paths.h"
#include "core/process/tools.h"
#include "core/sites/lookup.h"
#include "core/sites/messages.h"
#include "core/text.h"

namespace larkspool::desktop {
namespace fs = std::filesystem;

namespace {
// Runs in a fixed order: link check, lookup into a probe file, find or insert the row, then the
// probe moved under the new VOD's id. The bool tells whether a VOD was created. Once the lookup
// has begun, each way out other than a successful move removes the probe.
std::pair<larkspool::Vod, bool> look_up_and_add(AppState& state, const std::string& link,
                                                const larkspool::CancelFlag& cancel, const larkspool::Clock& clock) {
  const larkspool::HttpClient& http = *state.http;
  std::string checked = larkspool::check_web_link(link, [&](const std::string& host) { return http.resolve(host); });
  larkspool::check_canceled(cancel);
  const fs::path& storage = state.folders.storage;
  auto ytdlp = larkspool::find_ytdlp(larkspool::tools_folder(state.folders));
  if (!ytdlp) throw larkspool::Error(std::string(larkspool::sites_texts::downloader_missing));

  const fs::path probe = new_probe_path(storage, clock);
  std::error_code ec;
  fs::create_directories(probe.parent_path(), ec);
  larkspool::VodInfo info;
  try {
    info = larkspool::lookup_link(*ytdlp, checked, probe, cancel, http, clock);
  } catch (...) {
    // A cancel in mid-lookup can surface as whatever error the lookup throws, so the flag decides:
    // once it is set, the caller gets the canceled error instead.
    larkspool::remove_quietly(probe);
    if (larkspool::is_set(cancel)) throw larkspool::canceled_error();
    throw;
  }
  // The lookup can also succeed just as a cancel comes in. This is the last look at the flag; from
  // here on the add goes through.
  if (larkspool::is_set(cancel)) {
    larkspool::remove_quietly(probe);
    throw larkspool::canceled_error();
  }
  std::pair<larkspool::Vod, bool> added;
  try {
    added = reclaim_removed_vod(state, info, std::nullopt, clock);
  } catch (...) {
    larkspool::remove_quietly(probe);
    throw;
  }
  // The final name needs the VOD's id, so the move waits for the row. A VOD that was already there
  // keeps the info file it has, and the new probe is dropped.
  if (added.second) {
    fs::rename(probe, larkspool::info_json_path(storage, added.first.id), ec);
    // A failed move does not undo the add; the VOD stays without this file.
    if (ec) larkspool::remove_quietly(probe);
  } else {
    larkspool::remove_quietly(probe);
  }
  return added;
}
}  // namespace

Json cmd_add_vod(AppState& state, std::string url, std::optional<uint64_t> number) {
  const larkspool::Clock& clock = *state.clock;
  const std::string link(larkspool::trim_space(url));
  if (link.empty()) throw larkspool::Error(std::string(larkspool::desktop_texts::paste_link_first));

  auto [vod, created] = TaskRuntime::get().blocking([&] {
    // The ticket lock is held only for this statement, so a cancel can take it while the lookup
    // runs. Without a number the flag is known to this add alone, and cmd_cancel_add cannot reach
    // it.
    larkspool::CancelFlag cancel =
        number ? state.add_tickets.lock()->begin(*number, clock) : larkspool::new_cancel_flag();
    // Ends the ticket on a normal return and on a throw alike.
    struct Release {
      AppState& state;
      std::optional<uint64_t> number;
      ~Release() {
        if (number) state.add_tickets.lock()->end(*number);
      }
    } release{state, number};
    return look_up_and_add(state, link, cancel, clock);
  });

  vod.partial = vod_partial(vod, state.folders.storage);
  after_vod_added(state, vod, created);
  return Json{{"vod", larkspool::write_vod(vod)}, {"created", created}};
}

void cmd_cancel_add(AppState& state, int64_t ticket) {
  const larkspool::Clock& clock = *state.clock;
  // Without this test the cast below would turn -1 into 18446744073709551615.
  if (ticket < 0) return;  // no add can have it
  state.add_tickets.lock()->cancel(uint64_t(ticket), clock);
}

}  // namespace larkspool::desktop
