#pragma once
// Strict column readers: a NULL where a value is required, or a value of the wrong type,
// fails the row instead of reading as 0 or "".
#include <cstdint>
#include <optional>
#include <string>

#include "core/db/sqlite.h"

namespace larkspool::clip_columns {

int64_t i64(const db::Statement& row, int col);
std::optional<int64_t> opt_i64(const db::Statement& row, int col);
std::string text(const db::Statement& row, int col);
std::optional<std::string> opt_text(const db::Statement& row, int col);
bool flag(const db::Statement& row, int col);
// The index of a named column of the row; fails when it has none.
int index_of(const db::Statement& row, const char* name);

}  // namespace larkspool::clip_columns
