#pragma once
// An application state for the footage tests: the VODs fixture with the media server's
// address filled in and the footage and work folders in place.
#include <filesystem>
#include <fstream>
#include <string>

#include "apps/desktop/footage/footage.h"
#include "apps/desktop/tests/vods_fixture.h"
#include "core/paths/paths.h"

namespace larkspool::desktop::testing {

struct FootageFixture : VodsFixture {
  FootageFixture() {
    state->media_base = "http://127.0.0.1:4321";
    state->footage_token = std::string(32, 'f');
    std::filesystem::create_directories(footage());
    std::filesystem::create_directories(work());
  }
  std::filesystem::path footage() const { return larkspool::footage_folder(folders); }
  std::filesystem::path work() const { return larkspool::work_folder(folders); }
  std::string address(const std::string& name) const {
    return state->media_base + "/" + std::string(32, 'f') + "/footage/" + name;
  }
  static std::filesystem::path put(const std::filesystem::path& p, const std::string& bytes = "x") {
    std::ofstream(p, std::ios::binary | std::ios::trunc) << bytes;
    return p;
  }
  // Sets the file's last use `ago` before the state's clock.
  void used_ago(const std::filesystem::path& p, std::chrono::seconds ago) const {
    larkspool::touch_access_time(p, state->clock->wall_now() - ago);
  }
  std::vector<larkspool::Json> progress() const { return events.named("footage-progress"); }
};

}  // namespace larkspool::desktop::testing
