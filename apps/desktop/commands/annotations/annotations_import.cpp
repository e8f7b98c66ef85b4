#include "apps/desktop/commands/annotations/annotations_import.h"

#include <chrono>
#include <cmath>
#include <span>

#include "apps/desktop/runtime.h"
#include "apps/desktop/vod_event.h"
#include "core/annotations/import.h"
#include "core/annotations/import_texts.h"
#include "core/chat/chat_worker.h"
#include "core/clips/undo_history.h"
#include "core/rows/vod_tables.h"

namespace larkspool_lib {

using larkspool::Error;
using larkspool::Json;
namespace texts = larkspool::annotations_texts;

namespace {

// The VOD the file describes, if the library has it: the one whose chat download must stop.
std::optional<int64_t> vod_of_file(AppState& state, const larkspool::Source& source) {
  auto lib = state.write_library.lock();
  return larkspool::vod_id_on_site(*lib, source.platform, source.id);
}

// Stops the VOD's chat download and waits until the worker has let go of it: a batch it
// had in hand is stored or dropped before the import replaces the chat.
void stop_chat_download(AppState& state, int64_t vod) {
  larkspool::cancel_chat_download(state.chat_current, vod);
  const bool stopped = larkspool::poll_until(*state.clock, std::chrono::seconds(60), std::chrono::milliseconds(10), [&] {
    auto running = state.chat_current.lock();
    return !running->cancel || running->vod_id != vod;
  });
  if (!stopped) throw Error(std::string(texts::chat_download_busy));
}

bool gives_length(double d) { return std::isfinite(d) && d > 0; }

}  // namespace

std::pair<larkspool::Vod, bool> import_annotations_locked(AppState& state, const AnnotationsImport& import) {
  const larkspool::Clock& clock = *state.clock;
  std::optional<larkspool::Guarded<larkspool::Library>::Handle> lib(state.write_library.lock());
  if (import.vod_id) {
    std::optional<larkspool::Vod> vod = larkspool::get_vod(**lib, *import.vod_id);
    if (!vod || !vod->listed) throw Error(std::string(texts::vod_gone));
  }
  if (!gives_length(import.file.source.duration)) throw Error(std::string(texts::no_length));

  std::span<const larkspool::ChatMessage> chat;
  if (import.chat) chat = *import.chat;
  std::optional<larkspool::ImportChat> first;
  if (import.chat) first = larkspool::ImportChat{chat.first(std::min(chat.size(), kImportChatBatch)), chat.size() > kImportChatBatch};
  larkspool::ImportedRows rows = larkspool::in_transaction(**lib, [&](larkspool::Library& l) {
    return larkspool::import_annotations_into_library(l, import.file, first, clock);
  });
  if (first) {
    // The rest of a long chat, one batch a transaction, letting the window's work in between.
    for (size_t at = first->messages.size(); at < chat.size(); at += kImportChatBatch) {
      lib.reset();
      lib.emplace(state.write_library.lock());
      auto batch = chat.subspan(at, std::min(kImportChatBatch, chat.size() - at));
      larkspool::in_transaction(**lib, [&](larkspool::Library& l) {
        larkspool::append_imported_chat(l, rows.vod, batch);
        if (at + batch.size() == chat.size()) larkspool::finish_imported_chat(l, rows.vod);
      });
    }
  }
  larkspool::optimize_fts_table(**lib, larkspool::VodTable::Segments);
  if (import.chat) larkspool::optimize_fts_table(**lib, larkspool::VodTable::Chat);
  std::optional<larkspool::Vod> vod = larkspool::get_vod(**lib, rows.vod);
  if (!vod) throw Error(std::string(texts::just_imported));
  return {std::move(*vod), rows.created};
}

Json import_annotations(AppState& state, AnnotationsImport import) {
  if (import.chat)
    if (std::optional<int64_t> known = TaskRuntime::get().blocking([&] { return vod_of_file(state, import.file.source); }))
      TaskRuntime::get().blocking([&] { stop_chat_download(state, *known); });

  auto [vod, created] = TaskRuntime::get().blocking([&] { return import_annotations_locked(state, import); });
  larkspool::forget_history(*state.undo_history.lock(), larkspool::Doc{larkspool::Doc::Kind::vod, vod.id});
  if (!import.chat && created && vod.chat == larkspool::ChatState::Pending) queue_chat(state, vod.id);
  TaskRuntime::get().blocking([&] {
    auto lib = state.write_library.lock();
    send_vod(state.events, *lib, vod.id);
  });
  state.events("annotations-imported", Json(vod.id));
  vod.partial = vod_partial(vod, state.folders.storage);
  return Json{{"vod", larkspool::write_vod(vod)}, {"created", created}};
}

}  // namespace larkspool_lib
