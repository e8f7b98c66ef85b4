#pragma once
// Opening the library database: read-write (upgrading it to the current format, keeping a
// copy first) or read-only.
#include <filesystem>
#include <string_view>

#include "core/clock.h"
#include "core/db/library.h"

namespace larkspool {

constexpr int library_format_version = 43;

// Opens library.sqlite of the data folder read-write, creating and upgrading it; the clock
// tells which kept copies are older than 30 days. Errors: "open the library at {path}" over
// the cause.
Library open_library(const LibraryFolders& folders, const Clock& clock = *system_clock());
// Opens it read-only: no pragmas, no upgrade. Errors: "open the library at {path} for reading".
Library open_library_for_reading(const LibraryFolders& folders);
// The program's reading connections (commands' reads, the search): read-only, with a page
// cache and memory mapping sized for a large library, which halves the cost of broad
// searches. The same errors.
Library open_reading_connection(const LibraryFolders& folders);
inline constexpr int64_t reading_cache_kib = 262144;       // 256 MiB of page cache
inline constexpr int64_t reading_mmap_bytes = 4294967296;  // up to 4 GiB mapped

// Opens any SQLite file read-write as it is: no pragmas, no upgrade, deferred transactions.
// For tools and tests that build library files of older formats, or files of their own.
Library open_database_file(const std::filesystem::path& file, const LibraryFolders& folders = {});

// "library-v{n}.sqlite" with n a signed 32-bit decimal (optional sign).
bool is_library_backup_name(std::string_view name);

}  // namespace larkspool
