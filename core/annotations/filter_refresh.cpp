/*
 * Brings the kept filter up to date, then sorts the library's VODs into those with annotations to
 * fetch and those whose imported ones are outdated. The filter comes from the kept pair of files
 * or a fresh download, and each VOD row is weighed first against it and then against its own
 * columns; a HEAD request settles what is left and its answer is written back to the row. The
 * refresh lock is held from the download to the last row, while the library is entered anew for
 * each database step.
 */
#include "core/annotations/filter_refresh.h"

#include <mutex>

#include "core/annotations/filter.h"
#include "core/annotations/service.h"
#include "core/annotations/service_texts.h"
#include "core/annotations/vod_state.h"
#include "core/files.h"
#include "core/paths/layout.h"
#include "core/rows/settings_file.h"
#include "core/rows/vod_rows.h"
#include "core/sites/sites.h"
#include "core/text.h"

namespace larkspool {

namespace texts = annotations_texts;
using namespace std::chrono_literals;

namespace {

// Guards no data: two refreshes never overlap. Taken before the library's lock.
std::mutex refresh_lock;

constexpr auto kPause = 500ms;

struct KeptFilter {
  AnnotationsFilter filter;
  std::string etag;
};

// Gives the filter and its tag together or nothing. A missing, damaged or refused file of either
// kind counts as nothing kept, so the next request goes out without If-None-Match and fetches the
// whole filter.
std::optional<KeptFilter> kept_filter(const LibraryFolders& folders) {
  try {
    auto bytes = read_file_if_exists(annotations_filter_file(folders));
    auto tag = read_file_if_exists(annotations_filter_etag_file(folders));
    if (!bytes || !tag || !is_valid_utf8(*tag)) return std::nullopt;
    std::string etag(trim_space(*tag));
    if (etag.empty() || !is_filter_etag(etag)) return std::nullopt;
    return KeptFilter{read_annotations_filter(*bytes), std::move(etag)};
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

void remove_kept_files(const LibraryFolders& folders) {
  remove_quietly(annotations_filter_file(folders));
  remove_quietly(annotations_filter_etag_file(folders));
}

// Stores a filter that read, in an order that never leaves a tag beside another filter; a
// failure stops the storing and is dropped.
void store_filter(const LibraryFolders& folders, std::string_view body, const std::optional<std::string>& etag) {
  try {
    std::filesystem::create_directories(annotations_filter_file(folders).parent_path());
    remove_quietly(annotations_filter_etag_file(folders));
    write_file_atomic_via(annotations_filter_file(folders), body, annotations_filter_part_file(folders));
    // Without a usable tag the filter stays alone on disk; kept_filter then ignores it and the
    // next refresh downloads in full. The same holds if the process stops just before this write.
    if (etag) write_file_atomic(annotations_filter_etag_file(folders), *etag);
  } catch (const std::exception&) {
  }
}

// The filter to weigh the VODs with, downloaded when it changed; none when the service has
// none.
std::optional<AnnotationsFilter> current_filter(const FilterRefreshPlace& place, const std::string& base) {
  std::optional<KeptFilter> kept = kept_filter(place.folders);
  HttpRequest request = annotations_request("GET", annotations_filter_url(base));
  if (kept) request.headers.emplace_back("If-None-Match", kept->etag);
  std::optional<DownloadReader> answer;
  try {
    answer.emplace(open_request(*place.http, std::move(request), new_cancel_flag()));
  } catch (const std::exception& e) {
    if (is_not_there(e)) {
      remove_kept_files(place.folders);
      return std::nullopt;
    }
    // Other failures leave the kept files in place, so a passing network error does not cost the
    // next refresh its conditional request.
    throw as_error(e).context(std::string(texts::ask_for_filter));
  }
  if (answer->status() == 304) {
    if (!kept) throw format_error(texts::filter_unchanged_none_kept);
    return std::move(kept->filter);
  }
  if (answer->status() != 200) throw format_error(texts::filter_status, {std::to_string(answer->status())});

  std::optional<std::string> etag = answer->header("etag");
  // An unusable tag is dropped but the body is still read and used for this refresh.
  if (etag && !is_filter_etag(*etag)) etag.reset();
  std::string body = with_context(std::string(texts::get_filter), [&] {
    std::string out;
    char buffer[65536];
    for (;;) {
      const size_t n = answer->read(buffer, sizeof buffer);
      if (n == 0) return out;
      // Tested before the append, so the body held in memory never exceeds kFilterLimit; one of
      // exactly that size passes.
      if (out.size() + n > kFilterLimit)
        throw Error(url_without_query(annotations_filter_url(base)) + " is larger than expected");
      out.append(buffer, n);
    }
  });
  // Must come before the storing: a body that does not read throws here, and the earlier pair
  // stays on disk.
  AnnotationsFilter filter = read_annotations_filter(body);
  store_filter(place.folders, body, etag);
  return filter;
}

}  // namespace

bool ask_for_annotations_setting(const LibraryFolders& folders) {
  return load_settings(settings_file(folders)).ask_for_annotations;
}

bool is_filter_etag(std::string_view etag) {
  // The raw tag is tested, not just its normalized form, because the raw one is stored and sent as
  // the header value.
  for (unsigned char c : etag)
    if (!(c == '\t' || (c >= 32 && c <= 126))) return false;
  const std::string normal = normalize_etag(etag);
  if (normal.size() != 32) return false;
  for (char c : normal)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  return true;
}

FilterRefresh refresh_annotations_filter(const FilterRefreshPlace& place) {
  const std::string base = annotations_base_url();
  FilterRefresh out;
  if (!ask_for_annotations_setting(place.folders)) return out;
  std::lock_guard held(refresh_lock);
  // Asked again because the wait for another refresh may have been long and the user may have
  // turned the setting off meanwhile.
  if (!ask_for_annotations_setting(place.folders)) return out;
  out.asked = true;

  std::optional<AnnotationsFilter> filter = current_filter(place, base);
  if (!filter) return out;

  const std::vector<FilterVodRow> rows =
      run_unpoisoned(*place.library, [](Library& lib) { return list_filter_vods(lib); });
  for (const FilterVodRow& row : rows) {
    if (!has_annotations_service(row.platform)) continue;
    if (!filter_contains(*filter, filter_vod_text(row.platform, row.platform_id))) continue;
    if (!row.imported) {
      // The row already says there are annotations, so no request is spent; any other state needs
      // a HEAD, as the filter's yes may be false.
      if (row.annotations == AnnotationsState::Available) {
        out.found.push_back(row.id);
        continue;
      }
    } else {
      if (row.version && !same_etag(*row.version, *row.imported)) {
        out.newer.push_back(row.id);
        continue;
      }
      // The filter lists current versions, so an imported version found in it is taken as up to
      // date. One that is missing is asked about.
      if (filter_contains(*filter, filter_version_text(row.platform, row.platform_id, *row.imported))) continue;
    }

    // Nothing precedes the first request, so it does not wait. The setting is read after the
    // pause, so turning it off during the wait stops the next request; what was gathered is still
    // returned.
    if (out.confirmed > 0) place.clock->sleep_for(kPause);
    if (!ask_for_annotations_setting(place.folders)) break;
    // The row list was read once at the start, so the VOD may have been removed or unlisted during
    // the earlier requests and pauses.
    std::optional<Vod> vod = run_unpoisoned(*place.library, [&](Library& lib) { return get_vod(lib, row.id); });
    if (!vod || !vod->listed) continue;
    ++out.confirmed;
    const AnnotationsPresence presence = head_annotations(*place.http, base, row.platform, row.platform_id);
    run_unpoisoned(*place.library, [&](Library& lib) { set_vod_annotations(lib, row.id, presence); });
    try {
      run_unpoisoned(*place.library, [&](Library& lib) { place.announce(lib, row.id); });
    } catch (const std::exception&) {
    }
    // With annotations imported, an answer that has no version, or the same one, puts the VOD in
    // neither list.
    if (!presence.there) continue;
    if (!row.imported) out.found.push_back(row.id);
    else if (presence.version && !same_etag(*presence.version, *row.imported)) out.newer.push_back(row.id);
  }
  return out;
}

}  // namespace larkspool
