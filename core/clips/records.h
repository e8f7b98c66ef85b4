#pragma once
// The clips store: every VOD's whole clip, clips on a bar (a VOD's or an edit's), edits, their
// item trees of pieces and groups, marks and render rows.
// - Times in items and marks are integer flicks; records handed to readers use seconds
//   where a field says so.
// - Every change of a clip goes under the revision rule (revision.h): it may be checked
//   against the revision its caller last saw, and raises the clip's revision and its bar
//   owner's.
// - A VOD's whole clip holds exactly its VOD's one piece, from 0 to the open end; nothing is
//   added to it or cut from it.
//
// This header: the records of the store.
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/clip_encoding.h"

namespace larkspool {

using FlickPair = std::pair<int64_t, int64_t>;
using SecondsPair = std::pair<double, double>;

enum class ClipStatus { Waiting, Cutting, Ready, Error };

// Which clip bar a clip sits on.
struct ClipBar {
  enum class Kind { None, Vod, Edit };
  Kind kind = Kind::None;
  int64_t id = 0;  // the VOD id for a VOD's bar, the owner clip id for an edit's bar
  bool operator==(const ClipBar&) const = default;
};

struct Clip {
  int64_t id = 0;
  int64_t vod_id = 0;  // the first piece's VOD
  double start = 0;    // seconds, the first piece's
  double end = 0;      // seconds; 0 for an open end
  std::string title;
  ClipStatus status = ClipStatus::Waiting;
  std::optional<std::string> error;
  bool shown = true;
  int64_t revision = 0;
  ClipBar bar;
  std::optional<std::string> file_path;
  std::optional<ClipEncoding> encoding;
  bool plain = false;
  double length = 0;  // seconds
};

// One row of a clip's item tree; times in flicks.
struct Item {
  int64_t id = 0;
  std::optional<int64_t> parent;
  int64_t position = 0;
  std::optional<int64_t> vod_id;  // none for a group
  std::optional<int64_t> start;
  std::optional<int64_t> end;  // none: to the VOD's end
  std::vector<FlickPair> struck;
  std::string title;
  std::optional<int64_t> origin;
  bool operator==(const Item&) const = default;
};

struct PieceGroup {
  int64_t id = 0;
  std::string title;
  bool operator==(const PieceGroup&) const = default;
};

// A playing piece in seconds, open ends closed.
struct Piece {
  int64_t id = 0;
  int64_t edit_id = 0;
  int64_t vod_id = 0;
  double start = 0;
  double end = 0;
  std::string title;
  std::vector<SecondsPair> struck;
  std::optional<std::string> vod_title;
  std::optional<PieceGroup> group;
  bool hole = false;
};

// One items row of kind 'piece', in flicks.
struct PieceRow {
  int64_t id = 0;
  int64_t clip_id = 0;
  int64_t vod_id = 0;
  int64_t start = 0;
  std::optional<int64_t> end;
  std::vector<FlickPair> struck;
  std::string title;
  std::optional<int64_t> origin;
};

// The fields of a mark after its time and text, shared by reading and inserting.
struct MarkFields {
  std::optional<double> end;  // seconds
  std::optional<std::string> category;
  std::optional<std::string> note;
  std::string source = "user";
  std::vector<std::string> people;
  std::optional<std::string> icon;
  std::optional<std::string> imported_as;
  bool operator==(const MarkFields&) const = default;
};

struct Mark {
  int64_t id = 0;
  int64_t vod_id = 0;
  std::string kind;
  int64_t at = 0;  // flicks
  std::optional<std::string> text;
  MarkFields fields;
};

struct MarkToInsert {
  int64_t vod_id = 0;
  std::string kind;
  int64_t at = 0;  // flicks
  std::optional<std::string> text;
  MarkFields fields;
  bool operator==(const MarkToInsert&) const = default;
};

// A mark as a new row would take it: everything but its id.
inline MarkToInsert mark_to_insert(Mark m) {
  return MarkToInsert{m.vod_id, std::move(m.kind), m.at, std::move(m.text), std::move(m.fields)};
}

// One item to create; a record with no VOD is a group.
struct PieceToInsert {
  std::optional<size_t> parent;  // index of an earlier record in the same list
  std::optional<int64_t> vod_id;
  std::optional<int64_t> start;
  std::optional<int64_t> end;
  std::optional<int64_t> origin;
  std::string title;
  std::vector<FlickPair> struck;
  bool operator==(const PieceToInsert&) const = default;
};

// A clip's content without row ids: items depth first (parents before children), marks in
// time order. The same shape inserts a whole group into a clip.
struct ClipSnapshot {
  std::string title;
  std::vector<PieceToInsert> items;
  std::vector<MarkToInsert> marks;
  bool operator==(const ClipSnapshot&) const = default;
};
using GroupToInsert = ClipSnapshot;

}  // namespace larkspool
