// Fetching a VOD's published annotations from the annotations service and importing them.
#include "apps/desktop/commands/annotations/annotations.h"
#include "apps/desktop/commands/annotations/annotations_import.h"
#include "apps/desktop/events/vod_event.h"
#include "apps/desktop/runtime.h"
#include "core/annotations/import.h"
#include "core/annotations/import_texts.h"
#include "core/annotations/service.h"
#include "core/text.h"

namespace larkspool::desktop {

namespace {

struct Downloaded {
  larkspool::AnnotationsFile file;
  std::optional<std::string> version;
};

Downloaded download_annotations(AppState& state, int64_t vod_id) {
  std::optional<larkspool::Vod> vod;
  {
    auto lib = state.write_library.lock();
    vod = larkspool::get_vod(*lib, vod_id);
  }
  if (!vod) throw Error(std::string(annotations_texts::vod_gone));
  const std::string url =
      larkspool::annotations_file_url(larkspool::annotations_base_url(), vod->platform, vod->platform_id);
  larkspool::HttpResponse answer;
  try {
    answer = larkspool::send_request(*state.http, larkspool::annotations_request("GET", url),
                                     larkspool::kAnnotationsFileLimit, larkspool::new_cancel_flag(), *state.clock);
  } catch (const std::exception& e) {
    if (larkspool::is_not_there(e)) throw Error(std::string(annotations_texts::gone_from_service));
    throw larkspool::as_error(e).context(std::string(annotations_texts::couldnt_get));
  }
  if (answer.body_error) throw Error(*answer.body_error).context(std::string(annotations_texts::couldnt_get));
  if (!larkspool::is_valid_utf8(answer.body))
    throw Error(std::string(annotations_texts::not_utf8)).context(std::string(annotations_texts::couldnt_get));
  Downloaded d{larkspool::read_annotations_text(answer.body), larkspool::answer_version(answer.headers)};
  if (d.file.source.platform != vod->platform || d.file.source.id != vod->platform_id)
    throw Error(std::string(annotations_texts::another_vod));
  return d;
}

}  // namespace

Json cmd_fetch_annotations(AppState& state, int64_t vod_id) {
  Downloaded d = TaskRuntime::get().blocking([&] { return download_annotations(state, vod_id); });
  Json answer = import_annotations(state, AnnotationsImport{vod_id, std::move(d.file), std::nullopt});
  TaskRuntime::get().blocking([&] {
    auto lib = state.write_library.lock();
    larkspool::record_fetched_annotations(*lib, vod_id, d.version);
    send_vod(state.events, *lib, vod_id);
  });
  return answer;
}

}  // namespace larkspool::desktop
