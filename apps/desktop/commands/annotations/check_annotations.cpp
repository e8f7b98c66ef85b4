// Asking about one VOD, or the whole library, at the page's request.
#include "apps/desktop/commands/annotations/checks.h"
#include "apps/desktop/commands/annotations/service_commands.h"
#include "apps/desktop/runtime.h"
#include "core/annotations/service_texts.h"
#include "core/annotations/vod_state.h"
#include "core/rows/messages.h"
#include "core/sites/sites.h"

namespace larkspool::desktop {

namespace {
[[noreturn]] void check_failed(const std::exception& e) {
  throw larkspool::format_error(annotations_texts::check_failed, {larkspool::as_error(e).message()});
}
}  // namespace

Json cmd_check_annotations(AppState& state, int64_t vod_id) {
  return TaskRuntime::get().blocking([&] {
    std::optional<larkspool::Vod> vod =
        larkspool::run_unpoisoned(state.write_library, [&](Library& lib) { return larkspool::get_vod(lib, vod_id); });
    if (!vod) throw larkspool::Error(std::string(larkspool::rows_texts::vod_gone));
    const bool can_have = larkspool::has_annotations_service(vod->platform);
    bool asked = false;
    if (can_have && larkspool::ask_for_annotations_setting(state.folders)) {
      try {
        check_vod_annotations(state, vod->id, vod->platform, vod->platform_id);
      } catch (const std::exception& e) {
        check_failed(e);
      }
      asked = true;
    }
    const larkspool::VodAnnotationsState offer = larkspool::run_unpoisoned(
        state.write_library, [&](Library& lib) { return larkspool::annotations_state(lib, vod_id); });
    Json out = Json::object();
    out["asked"] = asked;
    out["can_have"] = can_have;
    out["offer"] = larkspool::annotations_offer_json(offer);
    return out;
  });
}

Json cmd_check_library_annotations(AppState& state) {
  larkspool::FilterRefresh refresh = TaskRuntime::get().blocking([&] {
    try {
      return larkspool::refresh_annotations_filter(filter_refresh_place(state));
    } catch (const std::exception& e) {
      check_failed(e);
    }
  });
  Json out = Json::object();
  out["asked"] = refresh.asked;
  out["confirmed"] = refresh.confirmed;
  out["found"] = refresh.found;
  out["newer"] = refresh.newer;
  return out;
}

}  // namespace larkspool::desktop
