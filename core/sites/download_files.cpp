/*
 * Finds the files a download left behind by listing the output base's folder and matching names
 * against its stem. Both public functions hand a callback to for_stem_entries, which settles the
 * folder and the name match; they differ in the endings they accept and in whether links count. A
 * listing or status error is treated as no match, so an empty result can also mean an unreadable
 * folder.
 */
#include "core/sites/download_files.h"

#include <string>

#include "core/text.h"

namespace fs = std::filesystem;

namespace larkspool {

namespace {

// Calls `each(entry, name)` for the entries of the base's folder whose names begin with the
// stem and "."; nothing when the base has no folder or no UTF-8 name.
template <class Each>
void for_stem_entries(const fs::path& output_base, Each&& each) {
  fs::path folder = output_base.parent_path();
  std::string stem = output_base.filename().string();
  if (folder.empty() || stem.empty() || !is_valid_utf8(stem)) return;
  std::error_code ec;
  fs::directory_iterator it(folder, ec), end;
  for (; !ec && it != end; it.increment(ec)) {
    std::string name = it->path().filename().string();
    // The size test comes first so that name[stem.size()] exists. For the stem "clip", "clip.mp4"
    // passes with the ending "mp4"; "clip" and "clip2.mp4" don't.
    if (name.size() > stem.size() && name.starts_with(stem) && name[stem.size()] == '.')
      each(*it, name, std::string_view(name).substr(stem.size() + 1));
  }
}

}  // namespace

std::vector<PartFile> part_files_of(const fs::path& output_base) {
  std::vector<PartFile> parts;
  for_stem_entries(output_base, [&](const fs::directory_entry& entry, const std::string& name, std::string_view) {
    if (!name.ends_with(".part")) return;
    std::error_code ec;
    // is_regular_file follows links, so links have to be ruled out separately.
    if (!entry.is_symlink(ec) && entry.is_regular_file(ec)) {
      uint64_t size = entry.file_size(ec);
      if (!ec) parts.push_back({entry.path(), size});
    }
  });
  return parts;
}

std::optional<fs::path> finished_download_file(const fs::path& output_base) {
  std::optional<fs::path> found;
  size_t count = 0;
  for_stem_entries(output_base, [&](const fs::directory_entry& entry, const std::string& name, std::string_view ext) {
    // A further dot marks a separate stream: beside "clip.mp4", "clip.f137.mp4" is passed over.
    if (ext.find('.') != std::string_view::npos || name.ends_with(".part") || name.ends_with(".ytdl")) return;
    std::error_code ec;
    if (!fs::is_regular_file(entry.path(), ec)) return;  // links followed
    found = entry.path();
    ++count;
  });
  if (count != 1) return std::nullopt;
  return found;
}

}  // namespace larkspool
