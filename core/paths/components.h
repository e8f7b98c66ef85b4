#pragma once
// Path components as the library compares them: the root counts as "/", repeated
// separators, a trailing separator and "." inside a path are no components; a leading "."
// of a relative path is kept.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace larkspool {

std::vector<std::string> path_components(std::string_view path);
// The last normal component ("" when the path ends in ".." or has none).
std::string file_name_of(std::string_view path);
// Stem and extension of a file name: split at the last "." unless the name starts with
// its only dot or is "..".
std::string name_stem(std::string_view name);
std::optional<std::string> name_extension(std::string_view name);

}  // namespace larkspool
