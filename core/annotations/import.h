#pragma once
// An annotations file into the library: the VOD it describes found or added, its transcript
// replaced by the file's usable lines and recorded as transcribed by import, its chapters
// and highlights as marks, the rest in its `vod_annotations` row and, with a chat, its chat
// replaced. Everything runs in the caller's transaction on the write connection under the
// library's lock, so a failure anywhere leaves the library as it was.
//
// A long chat need not go in that one transaction: the caller may give the first batch here
// (the VOD's chat then says it is unfinished) and store the rest with append_imported_chat,
// each batch in a transaction of its own, then finish_imported_chat.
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

// How much of a chat comes with the import: none (the VOD's chat stays as it is), all of it,
// or a first batch with more to follow.
struct ImportChat {
  std::span<const ChatMessage> messages;
  bool more_follow = false;
};

// The id of the VOD with that site and id, listed or not.
std::optional<int64_t> vod_id_on_site(const Library& lib, std::string_view platform, std::string_view platform_id);

ImportedRows import_annotations_into_library(Library& lib, const AnnotationsFile& file,
                                             const std::optional<ImportChat>& chat, const Clock& clock);

// A later batch of an imported chat, in the caller's transaction.
void append_imported_chat(const Library& lib, int64_t vod, std::span<const ChatMessage> messages);
// The imported chat is whole.
void finish_imported_chat(const Library& lib, int64_t vod);

// The VOD's published annotations are there and the given version (none when the service
// named none) is the one imported.
void record_fetched_annotations(const Library& lib, int64_t vod, const std::optional<std::string>& version);

}  // namespace larkspool
