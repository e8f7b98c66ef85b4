// The streamers' index and cards, passed on from the annotations service as it sent them.
#include "apps/desktop/commands/annotations/service_commands.h"
#include "apps/desktop/runtime.h"
#include "core/annotations/filter_refresh.h"
#include "core/annotations/service.h"
#include "core/text.h"

namespace larkspool::desktop {

namespace {
// A refused setting, a bad id and a fetch without a document all reach the page as the same null.
Json document_or_null(std::optional<Json> doc) { return doc ? std::move(*doc) : Json(nullptr); }
}  // namespace

Json cmd_streamer_index(AppState& state) {
  return TaskRuntime::get().blocking([&] {
    // The setting is asked on every call and before an address is built, so with it off nothing is
    // requested.
    if (!larkspool::ask_for_annotations_setting(state.folders)) return Json(nullptr);
    return document_or_null(larkspool::fetch_host_json(
        *state.http, larkspool::streamer_index_url(larkspool::annotations_base_url()), larkspool::kStreamerIndexLimit));
  });
}

Json cmd_streamer_card(AppState& state, std::string id) {
  return TaskRuntime::get().blocking([&] {
    if (!larkspool::ask_for_annotations_setting(state.folders)) return Json(nullptr);
    const std::string_view trimmed = larkspool::trim_space(id);
    // The check and the address both use the trimmed id, so spaces around it don't matter. The
    // view points into id, which lives until blocking has returned.
    if (!larkspool::is_streamer_id(trimmed)) return Json(nullptr);
    return document_or_null(larkspool::fetch_host_json(
        *state.http, larkspool::streamer_card_url(larkspool::annotations_base_url(), trimmed),
        larkspool::kStreamerCardLimit));
  });
}

}  // namespace larkspool::desktop
