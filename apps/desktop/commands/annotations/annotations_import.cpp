#include "apps/desktop/commands/annotations/annotations_import.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstddef>
#include <memory>

#include "apps/desktop/events/vod_event.h"
#include "apps/desktop/runtime.h"
#include "core/annotations/import.h"
#include "core/annotations/import_texts.h"
#include "core/chat/chat_worker.h"
#include "core/clips/undo_history.h"
#include "core/rows/vod_tables.h"

namespace larkspool::desktop {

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
  const bool stopped =
      larkspool::poll_until(*state.clock, std::chrono::seconds(60), std::chrono::milliseconds(10), [&] {
        auto running = state.chat_current.lock();
        return !running->cancel || running->vod_id != vod;
      });
  if (!stopped) throw Error(std::string(annotations_texts::chat_download_busy));
}

bool gives_length(double d) { return std::isfinite(d) && d > 0; }

// What a failed import staged goes; should that fail too, the connection's end takes it.
void forget_staged(const larkspool::Library& lib, int64_t staged) {
  try {
    larkspool::drop_staged_chat(lib, staged);
  } catch (const std::exception&) {
  }
}
void forget_staged(AppState& state, int64_t staged) {
  try {
    forget_staged(*state.write_library.lock(), staged);
  } catch (const std::exception&) {
    // a lock that answers an error: the staged lines stay until the program ends
  }
}

}  // namespace

ImportedChat chat_in_hand(std::vector<larkspool::ChatMessage> messages, size_t batch) {
  auto held = std::make_shared<std::vector<larkspool::ChatMessage>>(std::move(messages));
  return {
      held->size(), [held, batch](const larkspool::ChatBatchSink& sink) {
        for (size_t at = 0; at < held->size(); at += batch) {
          auto from = held->begin() + std::ptrdiff_t(at);
          sink(std::vector<larkspool::ChatMessage>(from, from + std::ptrdiff_t(std::min(batch, held->size() - at))));
        }
      }};
}

std::pair<larkspool::Vod, bool> import_annotations_locked(AppState& state, const AnnotationsImport& import) {
  const larkspool::Clock& clock = *state.clock;
  // The chat is staged first, a batch a hold of the lock: other work gets in between, and
  // nothing of the import shows until its one transaction at the end.
  std::optional<int64_t> staged;
  if (import.chat && import.chat->count > 0) {
    if (!gives_length(import.file.source.duration)) throw Error(std::string(annotations_texts::no_length));
    staged = larkspool::begin_chat_staging(*state.write_library.lock());
    try {
      import.chat->read([&](std::vector<larkspool::ChatMessage>&& batch) {
        auto held = state.write_library.lock();
      larkspool::in_transaction(*held,
                                [&](larkspool::Library& l) { larkspool::stage_imported_chat(l, *staged, batch); });
    });
  }
  catch (...) {
    forget_staged(state, *staged);
    throw;
  }
}

auto lib = state.write_library.lock();
larkspool::ImportedRows rows;
try {
  if (import.vod_id) {
    std::optional<larkspool::Vod> vod = larkspool::get_vod(*lib, *import.vod_id);
    if (!vod || !vod->listed) throw Error(std::string(annotations_texts::vod_gone));
  }
  if (!gives_length(import.file.source.duration)) throw Error(std::string(annotations_texts::no_length));
  std::optional<larkspool::ImportChat> chat;
  if (import.chat) chat = larkspool::ImportChat{{}, staged};
  rows = larkspool::in_transaction(*lib, [&](larkspool::Library& l) {
    return larkspool::import_annotations_into_library(l, import.file, chat, clock);
  });
} catch (...) {
  if (staged) forget_staged(*lib, *staged);
  throw;
}
larkspool::optimize_fts_table(*lib, larkspool::VodTable::Segments);
if (import.chat) larkspool::optimize_fts_table(*lib, larkspool::VodTable::Chat);
std::optional<larkspool::Vod> vod = larkspool::get_vod(*lib, rows.vod);
if (!vod) throw Error(std::string(annotations_texts::just_imported));
return {std::move(*vod), rows.created};
}  // namespace larkspool::desktop

Json import_annotations(AppState& state, AnnotationsImport import) {
  if (import.chat)
    if (std::optional<int64_t> known =
            TaskRuntime::get().blocking([&] { return vod_of_file(state, import.file.source); }))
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

}  // namespace larkspool::desktop
