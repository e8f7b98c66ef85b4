/*
 * Finds a picture for a VOD, when it is added or in the pass over the whole library, and records
 * the outcome in `thumb`. The library is locked only for the first read and the final write, so a
 * slow download never holds it. Failures are sorted into final ones, recorded as an empty name,
 * and passing ones, which leave a young VOD's `thumb` untouched for a later try.
 */
#include "apps/desktop/commands/videos/thumbnails.h"

#include <filesystem>
#include <memory>
#include <system_error>

#include "apps/desktop/commands/annotations/checks.h"
#include "apps/desktop/events/vod_event.h"
#include "apps/desktop/jobs/lanes.h"
#include "apps/desktop/messages.h"
#include "core/files.h"
#include "core/net/http.h"
#include "core/net/link.h"
#include "core/paths/paths.h"
#include "core/process/tools.h"

namespace larkspool::desktop {
namespace fs = std::filesystem;

namespace {
// What became of a download: a file name, a failure that ends the tries, or one that may pass.
struct Fetched {
  enum class Kind { stored, final_failure, passing_failure } kind;
  std::string name;
};

Fetched download_picture(AppState& state, int64_t vod, const std::string& link, const larkspool::Clock& clock) {
  using K = Fetched::Kind;
  const larkspool::HttpClient& http = *state.http;
  std::string checked;
  try {
    checked = larkspool::check_web_link(link, [&](const std::string& host) { return http.resolve(host); });
  } catch (const larkspool::Error& e) {
    // A host that isn't public ends the tries, while other failures of the check, such as a name
    // that doesn't resolve, may pass.
    return {e.has<larkspool::NotPublic>() ? K::final_failure : K::passing_failure, {}};
  }
  std::string body;
  try {
    auto reader = larkspool::open_download(http, checked, larkspool::new_cancel_flag(), clock);
    char piece[65536];
    // Reading goes on until the body exceeds the limit, so a too large picture is told apart from
    // one of exactly 8 MiB, and at most one piece beyond the limit is held.
    while (body.size() <= thumbnail_limit) {
      size_t n = reader.read(piece, sizeof piece);
      if (n == 0) break;
      body.append(piece, n);
    }
  } catch (const std::exception& e) {
    return {larkspool::is_client_error(e) ? K::final_failure : K::passing_failure, {}};
  }
  auto kind = larkspool::image_type(body);
  // The type comes from the bytes themselves, not from the link, and also gives the file its
  // extension.
  if (!kind || body.size() > thumbnail_limit) return {K::final_failure, {}};

  const fs::path thumbs = larkspool::thumbs_folder(state.folders);
  std::error_code ec;
  fs::create_directories(thumbs, ec);
  if (ec) return {K::passing_failure, {}};
  larkspool::remove_vod_thumbs(thumbs, vod);
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(clock.wall_now().time_since_epoch()).count();
  // VOD 7 at 1700000000000 ms gets the stem 7-1700000000000, so a later download has a new name. A
  // clock before 1970 counts as 0.
  const std::string stem = std::to_string(vod) + "-" + std::to_string(std::max<int64_t>(ms, 0));
  const std::string name = stem + "." + *kind;
  try {
    // The partial file lies in the same folder as the final one, so the finished picture can be
    // moved into place by a rename.
    larkspool::write_file_atomic_via(thumbs / name, body, thumbs / (stem + ".part"));
  } catch (const std::exception&) {
    return {K::passing_failure, {}};
  }
  return {K::stored, name};
}
}  // namespace

void fetch_thumbnail(AppState& state, int64_t vod) {
  const larkspool::Clock& clock = *state.clock;
  std::optional<larkspool::Vod> v;
  try {
    v = larkspool::run_unpoisoned(state.write_library, [&](Library& lib) { return larkspool::get_vod(lib, vod); });
  } catch (const std::exception&) {
    return;
  }
  if (!v) return;
  // A VOD read from a file has nothing to download; its `thumb` isn't touched here.
  if (v->source_path) {
    enqueue_job(state.jobs->storyboards, vod);
    return;
  }
  // Stays empty when the VOD has no thumbnail link, and an empty name is recorded as no picture to
  // fetch.
  std::string result;
  if (v->thumbnail && !v->thumbnail->empty()) {
    Fetched f = download_picture(state, vod, *v->thumbnail, clock);
    // For a VOD added three days ago a passing failure changes nothing; for one added eight days
    // ago it is recorded as empty, which ends the tries.
    if (f.kind == Fetched::Kind::passing_failure && larkspool::unix_seconds(clock) - v->added_at <= thumbnail_retry_age)
      return;
    result = f.name;
  }
  try {
    larkspool::run_unpoisoned(state.write_library, [&](Library& lib) {
      larkspool::set_vod_thumb(lib, vod, result);
      send_vod(state.events, lib, vod);
    });
  } catch (const std::exception&) {
    // a picture that cannot be recorded is tried again at the next start
  }
}

void fetch_missing_thumbnails(AppState& state) {
  std::vector<larkspool::Vod> vods;
  try {
    vods = larkspool::run_unpoisoned(state.write_library, [](Library& lib) { return larkspool::list_vod_rows(lib); });
  } catch (const std::exception&) {
    return;
  }
  for (const auto& v : vods) {
    // Empty means settled without a picture, so it is skipped. An unset name, or one whose file is
    // gone, leads to a fetch, one VOD after another on the calling thread.
    if (v.thumb && v.thumb->empty()) continue;
    std::error_code ec;
    if (v.thumb && fs::is_regular_file(larkspool::thumb_path(state.folders.storage, *v.thumb), ec)) continue;
    fetch_thumbnail(state, v.id);
  }
}

void after_vod_added(AppState& state, const larkspool::Vod& vod, bool created) {
  send_vod(state.events, vod);
  // A VOD that was already there gets only the event, with no second chat download, check or
  // picture.
  if (!created) return;
  queue_chat(state, vod.id);
  start_annotations_check(state, vod, CheckCause::added);
  // The task holds the state, so it may outlive the command; no thread to give is no
  // picture now, and the next start tries again.
  try {
    state.background.start("thumbnail", [held = state.shared_from_this(), id = vod.id] { fetch_thumbnail(*held, id); });
  } catch (const std::system_error&) {
  }
}

Bytes cmd_thumbnail(AppState& state, std::string name) {
  // The name comes from the caller, so it is checked before a path is built from it. A file that
  // can't be read is left to `read_file` to report.
  if (!larkspool::thumb_mime_type(name)) throw larkspool::Error(std::string(larkspool::desktop_texts::not_a_thumbnail));
  return Bytes{larkspool::read_file(larkspool::thumb_path(state.folders.storage, name))};
}

}  // namespace larkspool::desktop
