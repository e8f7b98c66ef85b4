#pragma once
// The one form in which the interface receives marks: compact JSON objects with the keys
// id, vod_id, kind, start, text, end, category, note, cast (only when there are people),
// icon and source, in that order; a time that is not a finite number is null.
#include <string>
#include <vector>

#include "core/clips/vod_marks.h"
#include "core/json.h"

namespace larkspool::desktop {

// `m.at` and `m.fields.end` are on the timeline the answer is for (the VOD's, or an edit's).
void write_mark_json(larkspool::JsonWriter& w, const larkspool::VodMark& m);
std::string write_mark_json(const larkspool::VodMark& m);
// The same from the mark's row as it is read.
void write_mark_json(larkspool::JsonWriter& w, const larkspool::VodMarkRow& m);
// A JSON array of the marks in the order given; "[]" when empty.
std::string write_mark_list_json(const std::vector<larkspool::VodMark>& marks);

}  // namespace larkspool::desktop
