/*
 * Lists a folder's regular files as JSON pairs of name and size in bytes, sorted because directory
 * iteration has no fixed order, so the same files give the same text.
 */
#include "tests/support/model_table.h"

#include <algorithm>
#include <vector>

#include "core/json.h"

namespace larkspool::testing {

std::string model_table_of(const std::filesystem::path& folder) {
  std::vector<std::filesystem::path> files;
  for (const auto& e : std::filesystem::directory_iterator(folder))
    if (e.is_regular_file()) files.push_back(e.path());
  std::sort(files.begin(), files.end());
  Json table = Json::array();
  for (const auto& f : files) table.push_back(Json::array({f.filename().string(), std::filesystem::file_size(f)}));
  return write_json(table);
}

}  // namespace larkspool::testing
