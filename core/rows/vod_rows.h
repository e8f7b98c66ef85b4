#pragma once
// The library's rows: VODs, their transcripts, stretches, chat, renders and the storage
// audit, each read into a record and written by small store steps.
// - Row-level store functions take the caller's Library, open no transaction of their own
//   unless they say so (an open one is joined), and add no error context: their callers do.
// - Every value is read through the strict row reader (core/db/row.h): a column of the wrong
//   type fails the read instead of reading as 0 or "".
// - Derived state (a VOD's transcription summary) is worked out on every read, never stored.
//
// This header: the rows of `vods` read into the VOD record, with its transcription state
// derived from the VOD's stretches.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "core/db/library.h"
#include "core/db/row.h"
#include "core/json.h"
#include "core/rows/stretch.h"

namespace larkspool {

enum class ChatState { Pending, Done, None, Failed };
enum class AnnotationsState { Unknown, None, Available };
enum class TranscribedState { None, Some, All };

// What a new VOD is made from.
struct VodDescription {
  std::string platform;
  std::string platform_id;
  std::string url;
  std::string title;
  std::optional<std::string> channel = std::nullopt;
  std::optional<std::string> channel_login = std::nullopt;
  std::optional<std::string> channel_url = std::nullopt;
  std::optional<double> duration = std::nullopt;
  std::optional<std::string> thumbnail = std::nullopt;
  std::optional<std::string> published = std::nullopt;
  std::optional<std::string> started_at = std::nullopt;
};

// A VOD's transcription state, derived from its stretches.
struct StretchSummary {
  StretchStatus status = StretchStatus::None;
  double progress = 0;
  std::optional<std::string> error;
  std::optional<int64_t> stretch;
  TranscribedState transcribed = TranscribedState::None;
  uint64_t waiting = 0;
  bool outdated = false;
};

struct Vod : VodDescription, StretchSummary {
  int64_t id = 0;
  int64_t added_at = 0;
  std::optional<std::string> note;
  std::optional<std::string> thumb;
  std::optional<std::string> source_path;
  bool received = false;
  bool media = false;
  bool audio_only = false;
  ChatState chat = ChatState::Pending;
  std::optional<std::string> chat_error;
  bool listed = false;
  AnnotationsState annotations = AnnotationsState::Unknown;
  bool annotations_newer = false;
  bool partial = false;
};

// The column list every reader of a VOD selects, with `vods` under its own name.
extern const std::string_view VOD_COLUMNS;

// The speech models whose transcripts are not outdated.
bool is_current_model(std::string_view model);

std::string_view chat_state_word(ChatState s);
ChatState parse_chat_state(std::optional<std::string_view> word);
std::string_view annotations_state_word(AnnotationsState s);
AnnotationsState parse_annotations_state(std::optional<std::string_view> word);
std::string_view transcribed_state_word(TranscribedState s);

std::optional<Vod> get_vod(const Library& lib, int64_t id);
// Listed VODs by their place in the library, then the others, newest id first.
std::vector<Vod> list_vod_rows(const Library& lib);
// Only the listed VODs, in the same order, each handed to `each` as it is read (the listing
// streams them without keeping the records).
void each_listed_vod(const Library& lib, const std::function<void(Vod&)>& each);
// How many VODs that is, to size a listing's text before it is written.
int64_t count_listed_vods(const Library& lib);
Vod read_vod_row(const db::Row& row, const std::filesystem::path& storage);

// What the start-up sweep needs of each VOD, read without the states derived from its
// stretches and clips (a tenth of the cost on a large library): its own file as Vod gives it
// (the received name when it was received) and its channel identity. In id order.
struct VodFileFacts {
  int64_t id = 0;
  std::string platform, platform_id;
  std::optional<std::string> source_path, channel_login, channel_url;
};
std::vector<VodFileFacts> list_vod_file_facts(const Library& lib);

// The VOD record as the interface gets it: one JSON object appended to `out`, keys in the
// record's order, no white space; a list of records is "[" + records joined by "," + "]".
void append_vod_json(std::string& out, const Vod& v);
// The same record as a JSON value (an event carries it across to the main loop).
Json write_vod(const Vod& v);

// The stretches column: SQLite's JSON array of stretch rows, in id order.
std::vector<Stretch> read_stretches_json(std::string_view text);
// The same into `out`, whose records are read into again: for a listing of many rows.
void read_stretches_json_into(std::string_view text, std::vector<Stretch>& out);

StretchSummary summarize_stretches(const std::vector<Stretch>& stretches, std::optional<double> duration,
                                   bool has_segments);
std::vector<std::pair<double, double>> transcribed_ranges(const std::vector<Stretch>& stretches);

// The extension of a path's last component: the text after its last dot; none for a name
// without one, a name whose only dot leads, "..", or bytes that are not UTF-8.
std::optional<std::string> last_extension(const std::filesystem::path& file);
std::optional<std::string_view> media_type_of(const std::filesystem::path& file);
// The same for a path given as its text, without making the path.
std::optional<std::string_view> media_type_of_name(std::string_view file);
std::string normalize_etag(std::string_view text);
bool same_etag(std::string_view a, std::string_view b);

void set_vod_note(const Library& lib, int64_t id, const std::optional<std::string>& note);
void set_vod_thumb(const Library& lib, int64_t id, std::string_view file);
void fill_channel_identity(const Library& lib, int64_t id, const std::optional<std::string>& login,
                           const std::optional<std::string>& url);
// The site's answer wins: the login and address given replace the stored ones, a missing one
// keeps what is there.
void refresh_channel_identity(const Library& lib, int64_t id, const std::optional<std::string>& login,
                              const std::optional<std::string>& url);
// The frame rate as a fraction; none clears it.
void set_vod_frame_rate(const Library& lib, int64_t id, std::optional<std::pair<uint32_t, uint32_t>> rate);
// The VOD reads the received file kept at `path` (the extension as recorded).
void set_vod_received_file(const Library& lib, int64_t id, std::string_view ext, std::string_view path);
// The VOD reads a file outside the library: no received file of its own.
void set_vod_source_file(const Library& lib, int64_t id, std::string_view file);
void set_vod_chat_state(const Library& lib, int64_t id, ChatState state, const std::optional<std::string>& error);
// Record a VOD's extracted audio (work/{id}.{ext}) or downloaded video (media/{id}.{ext}).
// The extension is recorded lower-cased, and a file whose extension has capitals is renamed
// to the lower-case name, since readers build the name from the cleaned extension.
void set_vod_audio_file(const Library& lib, int64_t id, const std::optional<std::string>& file);
void set_vod_media_file(const Library& lib, int64_t id, const std::optional<std::string>& file);

}  // namespace larkspool
