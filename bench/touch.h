#pragma once
// A bare read's row: every column read in its own storage class (numbers as numbers, texts
// and blobs with their bytes), the least any reader of the row does.
#include <sqlite3.h>

#include <cstddef>

namespace larkspool::bench {

inline size_t touch_row(sqlite3_stmt* st) {
  size_t bytes = 0;
  for (int c = 0, n = sqlite3_column_count(st); c < n; ++c) switch (sqlite3_column_type(st, c)) {
      case SQLITE_INTEGER:
        bytes += static_cast<size_t>(sqlite3_column_int64(st, c) & 1) + 8;
        break;
      case SQLITE_FLOAT:
        bytes += static_cast<size_t>(sqlite3_column_double(st, c) > 0) + 8;
        break;
      case SQLITE_TEXT:
        sqlite3_column_text(st, c);
        bytes += static_cast<size_t>(sqlite3_column_bytes(st, c));
        break;
      case SQLITE_BLOB:
        sqlite3_column_blob(st, c);
        bytes += static_cast<size_t>(sqlite3_column_bytes(st, c));
        break;
      default:
        bytes += 1;
    }
  return bytes;
}

}  // namespace larkspool::bench
