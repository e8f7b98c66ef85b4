/*
 * Turns a reading connection into a callable that looks up one VOD's file path under a lock.
 */
#include "apps/desktop/server/vod_files.h"

#include <memory>

#include "core/guarded.h"
#include "core/paths/paths.h"

namespace larkspool {

std::function<std::optional<std::filesystem::path>(int64_t vod)> vod_files_reader(Library reading) {
  // Shared, so copies of the returned function use one connection and one lock.
  auto connection = std::make_shared<Guarded<Library>>(LockRank::media_files, std::move(reading));
  return [connection](int64_t vod) -> std::optional<std::filesystem::path> {
    auto file = vod_source_file(*connection->lock(), vod);
    if (!file) return std::nullopt;
    return std::filesystem::path(*file);
  };
}

}  // namespace larkspool
