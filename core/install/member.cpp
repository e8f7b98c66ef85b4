/*
 * Both checks on entry names first turn each backslash into a slash, so a name written either way
 * gets the same answer.
 */
#include <algorithm>
#include <string>

#include "core/install/install.h"

namespace larkspool {
namespace {
std::string with_forward_slashes(std::string_view s) {
  std::string out(s);
  std::replace(out.begin(), out.end(), '\\', '/');
  return out;
}
}  // namespace

bool member_matches(std::string_view entry, std::string_view member) {
  const std::string path = with_forward_slashes(entry);
  std::string_view bare = member;
  while (!bare.empty() && bare.front() == '/') bare.remove_prefix(1);
  if (path == bare) return true;
  // The leading slash stays in the suffix: for "/bin/ffmpeg", "x/bin/ffmpeg" matches but
  // "x/mybin/ffmpeg" doesn't.
  return member.starts_with('/') && path.ends_with(member);
}

bool is_safe_entry_name(std::string_view entry) {
  if (entry.find('\0') != std::string_view::npos) return false;
  const std::string path = with_forward_slashes(entry);
  if (path.starts_with('/')) return false;
  size_t start = 0;
  for (;;) {
    const size_t end = std::min(path.find('/', start), path.size());
    // Whole components are compared: "a/../b" is refused, while "a..b" passes.
    if (std::string_view(path).substr(start, end - start) == "..") return false;
    if (end == path.size()) return true;
    start = end + 1;
  }
}

}  // namespace larkspool
