/*
 * Cuts path text into components by reading the text alone, without asking the file system. The
 * file name comes from the last component, and the stem and extension come from a name already cut
 * out. A ".." is kept as it stands, so "./a//b/../" gives ".", "a", "b", "..".
 */
#include "core/paths/components.h"

namespace larkspool {

std::vector<std::string> path_components(std::string_view p) {
  std::vector<std::string> out;
  size_t i = 0;
  if (!p.empty() && p[0] == '/') {
    out.emplace_back("/");
    while (i < p.size() && p[i] == '/') ++i;
  } else if (p == "." || p.substr(0, 2) == "./") {
    out.emplace_back(".");
    i = 1;
  }
  while (i < p.size()) {
    size_t j = p.find('/', i);
    if (j == std::string_view::npos) j = p.size();
    std::string_view part = p.substr(i, j - i);
    if (!part.empty() && part != ".") out.emplace_back(part);
    i = j + 1;
  }
  return out;
}

std::string file_name_of(std::string_view p) {
  auto parts = path_components(p);
  if (parts.empty()) return {};
  const std::string& last = parts.back();
  if (last == "/" || last == "." || last == "..") return {};
  return last;
}

std::string name_stem(std::string_view name) {
  // Its last dot is at 1, so the split below would give ".".
  if (name == "..") return std::string(name);
  size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return std::string(name);
  return std::string(name.substr(0, dot));
}

std::optional<std::string> name_extension(std::string_view name) {
  if (name == "..") return std::nullopt;
  // "a." has an empty extension, while ".a" has none.
  size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return std::nullopt;
  return std::string(name.substr(dot + 1));
}

}  // namespace larkspool
