#pragma once
// The `vod` event: every change of what a VOD's record shows is announced with the record
// read afresh, `partial` worked out from the library's folders. Every sender of the event
// goes through here, so no record reaches the page without `partial`. Any thread may send it.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <unordered_set>
#include <utility>

#include "core/db/library.h"
#include "core/events.h"
#include "core/guarded.h"
#include "core/paths/folder_stamp.h"
#include "core/rows/vod_rows.h"

namespace larkspool {

// A download of the VOD's file was cut short and lies in the library (only for a VOD
// without a file of its own whose transcription still wants it).
bool vod_partial(const Vod& v, const std::filesystem::path& storage);
// The VODs with a download cut short, as a listing last found them, with the stamps of the
// two folders such downloads lie in just before (core/paths/folder_stamp.h).
struct KeptPartFiles {
  FolderStamp media, work;
  std::unordered_set<int64_t> vods;
};
// The same for each record of a listing: the folders are looked at once, when the first
// record that could have such a download comes. Given `kept`, what was found is kept there,
// and a later listing whose folders have the same stamps takes it without reading them.
class ListingPartials {
public:
  explicit ListingPartials(std::filesystem::path storage, Guarded<std::shared_ptr<const KeptPartFiles>>* kept = nullptr)
      : storage_(std::move(storage)), kept_(kept) {}
  bool of(const Vod& v);

private:
  std::filesystem::path storage_;
  Guarded<std::shared_ptr<const KeptPartFiles>>* kept_;
  std::shared_ptr<const KeptPartFiles> found_;
};

// Sends the record as it is: for a record whose `partial` the caller has worked out.
void send_vod(const EventSink& events, const Vod& v);

// Reads the VOD through the caller's locked connection, works out `partial` and sends it.
// A VOD that is gone sends nothing. A failed read is thrown, so a command that changed the
// VOD fails with it.
void send_vod(const EventSink& events, const Library& lib, int64_t vod);

}  // namespace larkspool
