#pragma once
// What an import keeps of an annotations file beside the VOD's own tables: the cast, the
// stretches of activity, the other points of view, the contexts and the file's `produced`
// value, one `vod_annotations` row per VOD, each list a compact JSON text (keys in a fixed
// order, optional keys left out when absent, `produced` with its keys sorted). Also the
// three steps with which an import replaces a VOD's chat.
// - Writers work on the caller's connection inside its transaction and take no lock.
// - A stored text that does not read fails the whole load; the lenient cast fields never do.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/annotations/annotations_file.h"
#include "core/db/library.h"
#include "core/json.h"

namespace larkspool {

struct VodAnnotations {
  std::vector<CastMember> cast;
  std::vector<Activity> activity;
  std::vector<Pov> povs;
  std::vector<std::string> contexts;
};

Json account_json(const Account& a);
std::string write_account_json(const Account& a);
std::string write_cast_json(const std::vector<CastMember>& cast);
std::string write_activity_json(const std::vector<Activity>& activity);
std::string write_povs_json(const std::vector<Pov>& povs);
std::string write_contexts_json(const std::vector<std::string>& contexts);
// Compact, the members of every object in ascending byte order of their keys.
std::string write_produced_json(const Json& produced);

// The stored lists as the interface gets them: {cast, activity, povs, contexts}.
Json vod_annotations_json(const VodAnnotations& a);

// Replaces the VOD's row whole.
void store_vod_annotations(const Library& lib, int64_t vod, const std::string& cast, const std::string& activity,
                           const std::optional<std::string>& produced, int64_t imported_at, const std::string& povs,
                           const std::string& contexts);
// None when the VOD has no row.
std::optional<VodAnnotations> load_vod_annotations(const Library& lib, int64_t vod);

// The VOD's chat rows go, with its chat download's progress.
void clear_vod_chat(const Library& lib, int64_t vod);
// The VOD's chat is complete: nothing left to download, no error.
void mark_vod_chat_done(const Library& lib, int64_t vod);

}  // namespace larkspool
