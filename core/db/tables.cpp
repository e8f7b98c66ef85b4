/*
 * Turns a VodTable into fixed SQL names; anything but Chat yields the segments pair.
 */
#include "core/db/tables.h"

namespace larkspool::db {

std::string_view table_name(VodTable t) { return t == VodTable::Chat ? "chat" : "segments"; }

std::string_view fts_table_name(VodTable t) { return t == VodTable::Chat ? "chat_fts" : "segments_fts"; }

}  // namespace larkspool::db
