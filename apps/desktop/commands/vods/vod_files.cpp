// Adding files picked on this computer: each becomes a VOD that reads it where it lies. One
// file's failure travels in the answer and does not stop the others.
#include "apps/desktop/commands/videos/thumbnails.h"
#include "apps/desktop/commands/vods/received_files.h"
#include "apps/desktop/commands/vods/vods.h"
#include "apps/desktop/events/vod_event.h"
#include "apps/desktop/runtime.h"

namespace larkspool::desktop {

Json cmd_add_files(AppState& state, std::vector<std::string> paths) {
  const larkspool::Clock& clock = *state.clock;

  struct Outcome {
    std::vector<std::pair<larkspool::Vod, bool>> added;
    std::vector<std::string> errors;
  };
  Outcome out = TaskRuntime::get().blocking([&] {
    Outcome o;
    for (const auto& path : paths) {
      try {
        o.added.push_back(attach_received_source(state, path, false, clock));
      } catch (const std::exception& e) {
        o.errors.push_back(larkspool::as_error(e).message());
      }
    }
    return o;
  });

  Json vods = Json::array(), errors = Json::array();
  for (auto& [vod, created] : out.added) {
    vod.partial = vod_partial(vod, state.folders.storage);
    after_vod_added(state, vod, created);
    vods.push_back(larkspool::write_vod(vod));
  }
  for (const auto& e : out.errors) errors.push_back(e);
  return Json{{"vods", vods}, {"errors", errors}};
}

}  // namespace larkspool::desktop
