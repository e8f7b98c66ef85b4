#pragma once
// The one reader of the commands' arguments that are not the shell's scalars (shell/args.h):
// lists, ranges, documents and the records a few commands take. What it guarantees:
//   - a missing, null or misshapen value fails its argument with the shell's
//     invalid-arguments text naming the argument's key, with the shell's reason for a missing
//     key and the JSON reader's (or one sentence for a document) for the rest (a search
//     filter's member names its own key, as the members are read like arguments);
//   - a list is read whole: one bad element fails the argument, and the command never runs;
//   - each type is read one way, whichever command takes it.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "core/clips/doc.h"
#include "core/clips/put_pieces.h"
#include "shell/app.h"

namespace larkspool {
struct SearchFilter;
struct Timeline;
struct Playable;
}  // namespace larkspool

namespace larkspool::desktop {

using larkspool::Doc;  // {"kind": "vod" | "edit", "id": a whole number}
struct ScreenRect;     // screen/screen.h: {x, y, width, height} or [x, y, width, height]
struct ViewSize;       // screen/screen.h: [width, height]
enum class JobKind;    // jobs/job_list.h: "clip", "edit", "erase" or "receive"

// Clipboard items are objects tagged by "kind": vod {id}, range {vodId, start, end, title?},
// clip {id}, span {clip, from, to}, highlight {vodId, start, end, title}.

// [start, end] in seconds, as the page sends a range.
using TimeRange = std::pair<double, double>;
// A list of things to copy or put into an edit: objects tagged by "kind" ("range", "vod",
// "clip", "span", "highlight"), read by `read_put_items`' rules.
using PutItems = std::vector<larkspool::Put>;

// A document as the page names it, for every command that takes one: {"kind": "vod" |
// "edit", "id": a whole number} (other keys skipped) or ["edit", 5]. Throws the reader's
// error.
Doc read_doc(const larkspool::Json& value);

template <class... T>
struct TypeList {};

// The types read here, each by its reader in arguments.cpp (`std::optional<Doc>`: a missing
// key or null is none, anything else is read as a Doc); a command parameter of another
// type does not compile (command.h).
using RecordArguments =
    TypeList<std::vector<std::string>, std::vector<std::vector<std::string>>, std::vector<TimeRange>, Doc,
             std::optional<Doc>, std::vector<Doc>, larkspool::SearchFilter, larkspool::Timeline, larkspool::Playable,
             std::vector<int64_t>, JobKind, std::vector<larkspool::Put>, std::optional<ScreenRect>,
             std::optional<ViewSize>>;

template <class T, class List>
inline constexpr bool listed = false;
template <class T, class... L>
inline constexpr bool listed<T, TypeList<L...>> = (std::is_same_v<T, L> || ...);

template <class T>
inline constexpr bool is_record_argument = listed<T, RecordArguments>;

// The argument `param` of the request as a T.
template <class T>
T read_record_arg(const larkspool::shell::InvokeRequest& req, std::string_view param);

}  // namespace larkspool::desktop
