#pragma once
// The few table names written into SQL text are a closed list: the tables that hold rows per
// VOD behind a full-text index of their text. Every other table name is fixed in its query.
#include <string_view>

namespace larkspool::db {

enum class VodTable { Chat, Segments };

std::string_view table_name(VodTable t);      // "chat", "segments"
std::string_view fts_table_name(VodTable t);  // "chat_fts", "segments_fts"

}  // namespace larkspool::db
