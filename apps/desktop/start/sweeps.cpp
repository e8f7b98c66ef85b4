/*
 * Clears leftovers by name, file kind and the library's rows, and ignores what can't be removed.
 * The start-up sweep first applies the rules that need no rows, then reads the VODs' file facts
 * and builds from them the set of files to keep. If the rows can't be read, it stops before the
 * steps that would take missing rows for deleted VODs.
 */
#include "apps/desktop/start/sweeps.h"

#include <charconv>
#include <system_error>

#include "core/files.h"
#include "core/json.h"
#include "core/media/file_run.h"
#include "core/paths/paths.h"
#include "core/rows/vod_rows.h"
#include "core/sites/ytdlp_info.h"
#include "core/text.h"

namespace larkspool::desktop {

namespace {

// An entry that can't be examined counts as not regular, so it stays. A link to a file counts as
// regular, and removing it takes the link, not its target.
bool is_regular(const fs::path& p) {
  std::error_code ec;
  return fs::is_regular_file(p, ec);
}
bool is_folder(const fs::path& p) {
  std::error_code ec;
  return fs::is_directory(p, ec);
}
void remove_file(const fs::path& p) {
  std::error_code ec;
  fs::remove(p, ec);
}

// Every entry of a folder; nothing when it cannot be listed.
std::vector<fs::path> entries(const fs::path& folder) {
  // Listed in full before anything is deleted, so the callers can remove entries while they loop.
  std::vector<fs::path> out;
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) out.push_back(it->path());
  return out;
}

std::string name_of(const fs::path& p) { return larkspool::utf8_lossy(p.filename().native()); }

KeepSet keep_set(const std::vector<VodFileFacts>& vods) {
  KeepSet keep;
  for (const VodFileFacts& v : vods) {
    if (!v.source_path) continue;
    std::error_code ec;
    // Canonical paths let a row match its file even when one of them goes through a link. A path
    // that doesn't resolve adds nothing.
    fs::path c = fs::canonical(*v.source_path, ec);
    if (!ec) keep.insert(c);
  }
  return keep;
}

void fill_channel_identities(const larkspool::Library& lib, const std::vector<VodFileFacts>& vods) {
  const fs::path& storage = lib.folders().storage;
  for (const VodFileFacts& v : vods) {
    if (v.source_path || (v.channel_login && v.channel_url)) continue;
    try {
      auto text = larkspool::read_file(larkspool::info_json_path(storage, v.id));
      auto info = larkspool::read_ytdlp_info(larkspool::parse_json(text).root);
      // The info file is found by the VOD's id alone, so its platform and platform id must agree
      // before its channel is written to the row.
      if (info.platform != v.platform || info.platform_id != v.platform_id) continue;
      larkspool::fill_channel_identity(lib, v.id, info.channel_login, info.channel_url);
    } catch (const std::exception&) {
      // A missing or unreadable info file leaves the VOD as it is.
    }
  }
}

void sweep_peaks(const fs::path& folder, const std::set<int64_t>& ids) {
  for (const fs::path& p : entries(folder)) {
    std::string name = name_of(p);
    constexpr std::string_view ext = ".peaks";
    if (name.size() >= ext.size() && name.ends_with(ext)) {
      auto id = whole_id(std::string_view(name).substr(0, name.size() - ext.size()));
      // With ids {12}, "12.peaks" stays, while "13.peaks", "x.peaks" and "12.tmp" go. Folders are
      // left alone.
      if (id && ids.count(*id)) continue;
    }
    if (is_regular(p)) remove_file(p);
  }
}

}  // namespace

std::optional<int64_t> whole_id(std::string_view text) {
  bool negative = false;
  if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
    negative = text[0] == '-';
    text.remove_prefix(1);
  }
  // Only digits may follow the one sign: "+12" gives 12, while "-", "--5" and "12a" give none. The
  // plus is dropped because from_chars doesn't accept it; 9223372036854775808 passes here but
  // overflows there and gives none.
  if (text.empty() || text.find_first_not_of("0123456789") != std::string_view::npos) return std::nullopt;
  std::string digits = (negative ? "-" : "") + std::string(text);
  int64_t v = 0;
  auto [end, err] = std::from_chars(digits.data(), digits.data() + digits.size(), v);
  if (err != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
  return v;
}

void sweep_partials(const fs::path& folder, const std::optional<KeepSet>& keep) {
  for (const fs::path& p : entries(folder)) {
    std::string name = name_of(p);
    if (name.size() >= 5 && name.ends_with(".part") && is_regular(p)) {
      remove_file(p);
    } else if (name.size() >= 11 && name.starts_with(".dragndrop-") && is_folder(p)) {
      std::error_code ec;
      fs::remove_all(p, ec);
    } else if (keep && (name.empty() || name[0] != '.') && is_regular(p)) {
      std::error_code ec;
      fs::path c = fs::canonical(p, ec);
      // A file whose canonical path can't be found is left, as it can't be compared with the kept
      // ones.
      if (!ec && !keep->count(c)) remove_file(p);
    }
  }
}

void sweep_at_start(const larkspool::Library& lib) {
  const larkspool::LibraryFolders& folders = lib.folders();
  std::error_code ec;
  for (const fs::path& old : larkspool::old_folders(folders)) fs::remove_all(old, ec);

  for (const fs::path& p : entries(larkspool::work_folder(folders)))
    if (name_of(p).starts_with("footage-") && is_regular(p)) remove_file(p);

  std::optional<std::vector<VodFileFacts>> vods;
  try {
    vods = larkspool::list_vod_file_facts(lib);
  } catch (const std::exception&) {
    // Without the rows only the name rules apply.
  }
  std::optional<KeepSet> keep;
  if (vods) keep = keep_set(*vods);
  fs::path received = larkspool::received_folder(lib.folders());
  sweep_partials(received, keep);
  sweep_partials(larkspool::incoming_folder(folders.storage), keep);
  // No cut or render runs yet: every work file of one in the clips folder is stale.
  for (const fs::path& p : entries(larkspool::clips_folder(folders.storage)))
    if (larkspool::is_render_work_name(name_of(p)) && is_regular(p)) remove_file(p);
  // An empty id list would make every peaks file look orphaned.
  if (!vods) return;

  std::vector<int64_t> ids;
  for (const VodFileFacts& v : *vods) ids.push_back(v.id);
  larkspool::tidy_media_folder(folders.storage, ids);
  fill_channel_identities(lib, *vods);
  sweep_peaks(larkspool::peaks_folder(folders), std::set<int64_t>(ids.begin(), ids.end()));
}

}  // namespace larkspool::desktop
