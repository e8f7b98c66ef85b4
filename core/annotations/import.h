#pragma once
// An annotations file into the library: the VOD it describes found or added, its transcript
// replaced by the file's usable lines and recorded as transcribed by import, its chapters
// and highlights as marks, the rest in its `vod_annotations` row and, with a chat, its chat
// replaced. Everything runs in the caller's transaction on the write connection under the
// library's lock, so a failure anywhere leaves the library as it was.
//
// A long chat need not be held whole, nor go in whole under one hold of the library's lock:
// the caller stages it on the importing connection first, a batch a transaction, and the
// import's one transaction then replaces the VOD's chat with what was staged. The staged
// lines sit in a table of that connection's own (TEMP), outside the library: until the import
// commits, nobody sees any of it, and a failed or interrupted import leaves the library as it
// was (the connection's end takes the staged lines along).
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "core/annotations/annotations_file.h"
#include "core/clock.h"
#include "core/db/library.h"
#include "core/rows/chat.h"

namespace larkspool {

struct ImportedRows {
  int64_t vod = 0;
  bool created = false;
};

// How much of a chat comes with the import: none (the VOD's chat stays as it is), or these
// messages followed by those staged under the key, when one is given.
struct ImportChat {
  std::span<const ChatMessage> messages;
  std::optional<int64_t> staged;
};

// The id of the VOD with that site and id, listed or not.
std::optional<int64_t> vod_id_on_site(const Library& lib, std::string_view platform, std::string_view platform_id);

ImportedRows import_annotations_into_library(Library& lib, const AnnotationsFile& file,
                                             const std::optional<ImportChat>& chat, const Clock& clock);

// A new staging of a chat on this connection; answers its key. Several may stage at once.
int64_t begin_chat_staging(const Library& lib);
// A batch more, after those staged before under the key (the caller's transaction, if any).
void stage_imported_chat(const Library& lib, int64_t key, std::span<const ChatMessage> messages);
// Forgets what was staged under the key; an import that took it in has forgotten it already.
void drop_staged_chat(const Library& lib, int64_t key);

// The VOD's published annotations are there and the given version (none when the service
// named none) is the one imported.
void record_fetched_annotations(const Library& lib, int64_t vod, const std::optional<std::string>& version);

}  // namespace larkspool
