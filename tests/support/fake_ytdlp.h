#pragma once
// The fake yt-dlp (tests/support/fake-yt-dlp) in a test's own folder: the test scripts its
// runs and reads back the arguments of every start. Only for test programs, which know the
// source folder (LARKSPOOL_SOURCE_DIR).
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/files.h"
#include "core/json.h"

namespace larkspool::testing {

class FakeYtDlp {
public:
  // The program is copied into `dir` as "yt-dlp".
  explicit FakeYtDlp(std::filesystem::path dir) : dir_(std::move(dir)) {
    std::filesystem::create_directories(dir_);
    std::filesystem::copy_file(std::filesystem::path(LARKSPOOL_SOURCE_DIR) / "tests/support/fake-yt-dlp", program(),
                               std::filesystem::copy_options::overwrite_existing);
    std::filesystem::permissions(program(), std::filesystem::perms(0755));
    runs(Json::array({Json::array()}));
  }

  std::filesystem::path program() const { return dir_ / "yt-dlp"; }
  const std::filesystem::path& dir() const { return dir_; }

  // The runs in order, each a list of steps (see the program's own description).
  void runs(const Json& runs) const {
    Json script = Json::object();
    script["runs"] = runs;
    write_file_atomic(dir_ / "fake-yt-dlp.json", write_json(script));
  }
  // One run for every start.
  void run(const Json& steps) const { runs(Json::array({steps})); }

  // The arguments of every start so far, in order.
  std::vector<std::vector<std::string>> calls() const {
    std::vector<std::vector<std::string>> out;
    auto text = read_file_if_exists(dir_ / "argv.jsonl");
    if (!text) return out;
    std::istringstream lines(*text);
    for (std::string line; std::getline(lines, line);)
      if (!line.empty()) out.push_back(parse_json(line).root.get<std::vector<std::string>>());
    return out;
  }

private:
  std::filesystem::path dir_;
};

}  // namespace larkspool::testing
