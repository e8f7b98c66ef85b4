#pragma once
// The VOD record written into a JSON writer: a listing of thousands of records is written
// into the writer's room, with none of a string's checks per piece.
#include "core/json.h"
#include "core/rows/vod_rows.h"

namespace larkspool {

// The record as append_vod_json spells it, as the writer's next value.
void write_vod_json(JsonWriter& w, const Vod& v);

}  // namespace larkspool
