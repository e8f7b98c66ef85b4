#pragma once
// What the setup tests look at after a run: a folder's names and a fake's requests per path.
#include <filesystem>
#include <set>
#include <string>

#include "tests/support/https_fake.h"

namespace larkspool::testing {

inline std::set<std::string> names_in(const std::filesystem::path& folder) {
  std::set<std::string> out;
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator(folder, ec)) out.insert(e.path().filename().string());
  return out;
}

inline size_t requests_for(const HttpsFake& fake, const std::string& path) {
  size_t n = 0;
  for (const auto& r : fake.requests()) n += r.path == path;
  return n;
}

}  // namespace larkspool::testing
