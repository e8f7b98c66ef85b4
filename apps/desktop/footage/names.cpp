// Footage names, and the file a name from the media server's address stands for.
#include <sys/stat.h>

#include "apps/desktop/footage/footage.h"
#include "core/paths/paths.h"
#include "core/text.h"

namespace larkspool::desktop {

namespace fs = std::filesystem;

namespace {

bool is_regular_file_at(const fs::path& p) {  // links not followed
  struct stat st {};
  return ::lstat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Links followed: a link here is still this section's file, and the media server refuses it
// rather than looking further.
bool names_regular_file(const fs::path& p) {
  struct stat st {};
  return ::stat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace

std::string footage_name(int64_t vod, double start, double end) { return larkspool::footage_key(vod, start, end); }

bool is_footage_name(std::string_view name) {
  int64_t parts[3];
  std::string_view rest = name;
  for (int k = 0; k < 3; ++k) {
    // A leading "-" is the sign; the part ends at the next hyphen (the last takes the rest).
    size_t dash = rest.find('-', rest.starts_with('-') ? 1 : 0);
    if ((k < 2) == (dash == std::string_view::npos)) return false;
    std::optional<int64_t> n = larkspool::parse_i64(rest.substr(0, dash));
    if (!n) return false;
    parts[k] = *n;
    rest = k < 2 ? rest.substr(dash + 1) : std::string_view();
  }
  // Only the form footage_name writes: no "+", no leading zeros, no "-0".
  using larkspool::id_text;
  return name == id_text(parts[0]) + "-" + id_text(parts[1]) + "-" + id_text(parts[2]);
}

bool is_section_work_entry(std::string_view entry, std::string_view name) {
  constexpr std::string_view head = "footage-";
  return entry.size() > head.size() + name.size() + 1 && entry.starts_with(head) &&
         entry.substr(head.size(), name.size()) == name && entry[head.size() + name.size()] == '.';
}

std::string footage_address(const AppState& state, std::string_view name) {
  return state.media_base + "/" + state.footage_token + "/footage/" + std::string(name);
}

std::optional<fs::path> resolve_footage_name(AppState& state, std::string_view name) {
  if (!is_footage_name(name)) return std::nullopt;
  std::optional<fs::path> growing;
  {
    auto fetch = state.jobs->footage.fetch.lock();
    if (*fetch && footage_name((*fetch)->vod_id, (*fetch)->start, (*fetch)->end) == name) growing = (*fetch)->path;
  }
  if (growing && names_regular_file(*growing)) return growing;

  std::error_code ec;
  for (fs::directory_iterator it(larkspool::work_folder(state.folders), ec), end; !ec && it != end; it.increment(ec)) {
    const std::string entry = it->path().filename().native();
    if (!larkspool::is_valid_utf8(entry) || !is_section_work_entry(entry, name)) continue;
    if (entry.ends_with(".part") || entry.ends_with(".json") || entry.ends_with(".ytdl")) continue;
    if (is_regular_file_at(it->path())) return it->path();
  }
  const fs::path footage = larkspool::footage_folder(state.folders);
  for (const std::string& file : {std::string(name) + ".part.mkv", std::string(name) + ".mkv"})
    if (names_regular_file(footage / file)) return footage / file;
  return std::nullopt;
}

}  // namespace larkspool::desktop
