/*
 * Reads the command arguments that are lists, records or documents out of a request and hands them
 * back typed. read_record_arg finds the value under the parameter's camelCase key and passes it to
 * the From specialisation for its type, which returns a complete value or throws; the error is
 * then rethrown with the command and key named. Lists call From again for their elements, so a
 * type is read alike alone and inside a list. The search filter goes through read_filter instead,
 * which adds those names itself.
 */
#include "apps/desktop/arguments.h"

#include "apps/desktop/app_state.h"
#include "apps/desktop/jobs/job_list.h"
#include "apps/desktop/messages.h"
#include "apps/desktop/screen/compose.h"
#include "core/clips/layers.h"
#include "core/json.h"
#include "core/search/search.h"
#include "core/sites/playable.h"
#include "core/text.h"
#include "shell/args.h"

namespace larkspool::desktop {
namespace shell = larkspool::shell;

namespace {

// A value inside an argument, in the JSON reader's texts; the caller names the argument.
template <class T>
struct From;

template <>
struct From<std::string> {
  static std::string read(const JsonReader& r, const Json& v) { return r.string(v); }
};

template <>
struct From<int64_t> {
  static int64_t read(const JsonReader& r, const Json& v) { return r.i64(v); }
};

template <>
struct From<JobKind> {
  static JobKind read(const JsonReader& r, const Json& v) {
    std::string name = r.variant_name(v);
    // Accepted names come from job_kind_word, but the list of kinds here and the names in the
    // error text are written out by hand, so a new kind has to be added to both.
    for (JobKind k : {JobKind::clip, JobKind::edit, JobKind::erase, JobKind::receive})
      if (job_kind_word(k) == name) return k;
    r.fail(v, "unknown variant `" + name + "`, expected one of `clip`, `edit`, `erase`, `receive`");
  }
};

template <class T>
struct From<std::vector<T>> {
  static std::vector<T> read(const JsonReader& r, const Json& v) {
    std::vector<T> out;
    // Elements are read in order and the first bad one throws, which drops the partly filled list.
    // Nested lists recurse: [["a", "b"], []] gives two lists, the second empty.
    for (const Json& e : r.array(v)) out.push_back(From<T>::read(r, e));
    return out;
  }
};

template <>
struct From<TimeRange> {
  static TimeRange read(const JsonReader& r, const Json& v) {
    if (!v.is_array()) r.invalid_type(v, "a tuple of size 2");
    // The length is checked before indexing so that v[0] and v[1] exist. Only the shape is judged:
    // [30, 12.5] is returned as first 30, second 12.5, and their order is left to the caller.
    if (v.size() != 2) r.fail(v, "invalid length " + std::to_string(v.size()) + ", expected a tuple of size 2");
    return {r.f64(v[0]), r.f64(v[1])};
  }
};

// {"kind", "id"} in any order, other keys skipped, or [kind, id].
template <>
struct From<Doc> {
  static Doc read(const JsonReader& r, const Json& v) {
    // Both pointers stay null when a key is absent or the value has another shape, such as an
    // array of three, so the one check below covers every misfit.
    const Json *kind = nullptr, *id = nullptr;
    if (v.is_object()) {
      if (auto k = v.find("kind"); k != v.end()) kind = &*k;
      if (auto i = v.find("id"); i != v.end()) id = &*i;
    } else if (v.is_array() && v.size() == 2) {
      kind = &v[0];
      id = &v[1];
    }
    // The null tests must come first, as the later ones dereference. An unsigned id above
    // INT64_MAX is refused because it would not survive the conversion to int64_t:
    // 9223372036854775807 passes, 9223372036854775808 does not. A fractional number such as 5.5 is
    // no integer and fails too.
    bool ok = kind && id && (*kind == "vod" || *kind == "edit") && id->is_number_integer() &&
              !(id->is_number_unsigned() && id->get<uint64_t>() > uint64_t(INT64_MAX));
    if (!ok) r.fail(v, std::string(larkspool::desktop_texts::not_a_library_item));
    return {*kind == "vod" ? Doc::Kind::vod : Doc::Kind::edit, id->get<int64_t>()};
  }
};

template <>
struct From<larkspool::Timeline> {
  static larkspool::Timeline read(const JsonReader& r, const Json& v) { return larkspool::read_timeline(r, v); }
};

template <>
struct From<larkspool::Playable> {
  // The reader is unnamed because read_playable_json works from the value alone; the parameter
  // keeps the signature that From's callers expect.
  static larkspool::Playable read(const JsonReader&, const Json& v) { return larkspool::read_playable_json(v); }
};

template <>
struct From<ScreenRect> {
  static ScreenRect read(const JsonReader& r, const Json& v) { return read_screen_rect(r, v); }
};

template <>
struct From<ViewSize> {
  static ViewSize read(const JsonReader& r, const Json& v) { return read_view_size(r, v); }
};

// Tagged by "kind"; every key of its kind is required but a range's "title", and other keys
// are ignored.
template <>
struct From<larkspool::Put> {
  static larkspool::Put read(const JsonReader& r, const Json& v) {
    if (!v.is_object()) r.invalid_type(v, "internally tagged enum Put");
    auto kind = v.find("kind");
    if (kind == v.end()) r.fail(v, "missing field `kind`");
    std::string name = r.string(*kind);
    // The name lists below leave out "kind", which every such object carries, so the reader has to
    // let unlisted keys pass.
    auto fields = [&](std::vector<std::string> names) {
      return larkspool::StructReader(r, v, "Put", std::move(names), false);
    };
    if (name == "range") {
      auto s = fields({"vodId", "start", "end", "title"});
      // Braced initialisers run left to right, so with both vodId and end missing the error is
      // about vodId.
      return larkspool::PutRange{r.i64(s.require("vodId")), r.f64(s.require("start")), r.f64(s.require("end")),
                                 r.opt_string(s.get("title"))};
    }
    if (name == "vod") return larkspool::PutVod{r.i64(fields({"id"}).require("id"))};
    if (name == "clip") return larkspool::PutClip{r.i64(fields({"id"}).require("id"))};
    if (name == "span") {
      auto s = fields({"clip", "from", "to"});
      return larkspool::PutSpan{r.i64(s.require("clip")), r.f64(s.require("from")), r.f64(s.require("to"))};
    }
    if (name == "highlight") {
      auto s = fields({"vodId", "start", "end", "title"});
      return larkspool::PutHighlight{r.i64(s.require("vodId")), r.f64(s.require("start")), r.f64(s.require("end")),
                                     r.string(s.require("title"))};
    }
    r.fail(*kind, "unknown variant `" + name + "`, expected one of `range`, `vod`, `clip`, `span`, `highlight`");
  }
};

// Its members are read like arguments of their own; other keys are ignored.
larkspool::SearchFilter read_filter(const Json& v, std::string_view command, std::string_view key) {
  if (!v.is_object()) {
    // The error is thrown and caught on the spot to give it the command and key, since
    // read_record_arg does not wrap what this function throws.
    try {
      JsonReader().invalid_type(v, "struct SearchFilter");
    } catch (const larkspool::Error& e) {
      throw shell::ArgumentError(shell::invalid_args_text(command, key, e.message()));
    }
  }
  using shell::read_optional_member;
  // An empty object therefore means speech and chat both on and no other limit, while {"speech":
  // false} leaves only chat on.
  larkspool::SearchFilter f;
  f.vod_id = read_optional_member<int64_t>(v, command, "vod_id");
  f.speech = read_optional_member<bool>(v, command, "speech").value_or(true);
  f.chat = read_optional_member<bool>(v, command, "chat").value_or(true);
  f.within = read_optional_member<double>(v, command, "within");
  f.from = read_optional_member<std::string>(v, command, "from");
  return f;
}

}  // namespace

Doc read_doc(const Json& value) { return From<Doc>::read(JsonReader(), value); }

template <class T>
T read_record_arg(const shell::InvokeRequest& req, std::string_view param) {
  // The optional types need branches ahead of the general one, because From has no specialisation
  // for std::optional and would not compile there.
  if constexpr (std::is_same_v<T, std::optional<Doc>>) {
    auto it = req.args.find(shell::camel_case(param));
    if (it == req.args.end() || it->is_null()) return std::nullopt;
    // The key is present and not null here, so the plain Doc reading takes over, error wrapping
    // included.
    return read_record_arg<Doc>(req, param);
  } else if constexpr (std::is_same_v<T, std::optional<ScreenRect>> || std::is_same_v<T, std::optional<ViewSize>>) {
    auto it = req.args.find(shell::camel_case(param));
    if (it == req.args.end() || it->is_null()) return std::nullopt;
    try {
      return From<typename T::value_type>::read(JsonReader(), *it);
    } catch (const larkspool::Error& e) {
      throw shell::ArgumentError(shell::invalid_args_text(req.command, shell::camel_case(param), e.message()));
    }
  } else if constexpr (std::is_same_v<T, larkspool::SearchFilter>) {
    return read_filter(shell::present_arg(req, param), req.command, shell::camel_case(param));
  } else {
    // This lookup stays outside the try so that its own error goes up unchanged instead of being
    // wrapped a second time.
    const Json& v = shell::present_arg(req, param);
    try {
      return From<T>::read(JsonReader(), v);
    } catch (const larkspool::Error& e) {
      throw shell::ArgumentError(shell::invalid_args_text(req.command, shell::camel_case(param), e.message()));
    }
  }
}

// One for each type of RecordArguments (a type listed without one fails to link).
template std::vector<std::string> read_record_arg(const shell::InvokeRequest&, std::string_view);
template std::vector<std::vector<std::string>> read_record_arg(const shell::InvokeRequest&, std::string_view);
template std::vector<TimeRange> read_record_arg(const shell::InvokeRequest&, std::string_view);
template Doc read_record_arg(const shell::InvokeRequest&, std::string_view);
template std::optional<Doc> read_record_arg(const shell::InvokeRequest&, std::string_view);
template std::vector<Doc> read_record_arg(const shell::InvokeRequest&, std::string_view);
template larkspool::SearchFilter read_record_arg(const shell::InvokeRequest&, std::string_view);
template larkspool::Timeline read_record_arg(const shell::InvokeRequest&, std::string_view);
template larkspool::Playable read_record_arg(const shell::InvokeRequest&, std::string_view);
template std::vector<int64_t> read_record_arg(const shell::InvokeRequest&, std::string_view);
template JobKind read_record_arg(const shell::InvokeRequest&, std::string_view);
template std::optional<ScreenRect> read_record_arg(const shell::InvokeRequest&, std::string_view);
template std::optional<ViewSize> read_record_arg(const shell::InvokeRequest&, std::string_view);
// PutItems is the std::vector<Put> that RecordArguments lists; the vector specialisation reads it
// through From<Put>.
template PutItems read_record_arg(const shell::InvokeRequest&, std::string_view);

}  // namespace larkspool::desktop
