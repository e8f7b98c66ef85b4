#pragma once
// One command of the interface: a row that names it, says where it runs, declares its
// arguments with their types, and points at the plain function that does its work. The
// function's parameters declare what it needs:
//
//   - `const LibraryProblem&`, `KeptChoices&`, `const larkspool::Clock&`, …: a record of the
//     managed state (managed_records.h). When it is not there the command is answered with the shell's
//     missing-state text naming the command, and the function does not run.
//   - an argument, by value: `std::string`, `int64_t`, `uint64_t` (a count: at least 0),
//     `double`, `bool`, a `std::optional` of those, `larkspool::Json`, or a list or record
//     of arguments.h (paths, ranges, documents, the search filter, …). It is read from the
//     page's object under the camelCase form of the name the row gives it; a missing, null
//     or misshapen value answers the shell's invalid-arguments text and the function does
//     not run. A scalar may have a default in the row, taken when the value is missing or
//     null.
//   - `const CallerRequest&`: the request's raw body and its headers, and the web view that
//     called.
//   - `larkspool::shell::AppHandle`: the shell's services (windows, the file manager, exit).
//
// The row declares the arguments in the order of the function's argument parameters, each
// with that parameter's type: a row that disagrees in type or count does not compile.
//
// It answers by returning: JSON (or anything JSON is made from), `Bytes`, `JsonText`, or
// nothing (null).
// It fails by throwing; the message of the error chain becomes the rejection. The request is
// answered exactly once, by `answer_command`, never by the function.
//
//   Json cmd_delete_vod(AppState& state, int64_t id, bool delete_video, bool anyway);
//   … command<cmd_delete_vod>("delete_vod", Mode::Task,
//                             arg<int64_t>("id"), arg<bool>("delete_video"), arg<bool>("anyway"))
#include <array>
#include <concepts>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "apps/desktop/arguments.h"
#include "core/clock.h"
#include "core/error.h"
#include "core/json.h"
#include "shell/app.h"
#include "shell/args.h"

namespace larkspool::desktop {

enum class Mode {
  Inline,  // answered on the GTK thread before the dispatch returns: keep it short
  Task,    // run on the task runtime; blocking work goes to its blocking pool
  // Run whole on the runtime's blocking pool: for work that waits on the network, which
  // must never hold a thread of the command pool however many such calls are in flight.
  Blocking,
};

// The answer of a command that hands back raw bytes instead of JSON.
struct Bytes {
  std::string data;
};
// The answer of a command that writes its JSON text itself, so a long answer is not built
// as a JSON value first.
struct JsonText {
  std::string text;
};
using Answer = std::variant<larkspool::Json, Bytes, JsonText>;

struct CommandRow;
using Runner = Answer (*)(const CommandRow& row, const larkspool::shell::AppHandle& app,
                          const larkspool::shell::InvokeRequest& request);

inline constexpr size_t kMaxArguments = 8;
inline constexpr size_t kMinCommandName = 4, kMaxCommandName = 25;

// A scalar argument's default; none: the argument must be given.
using ArgDefault = std::variant<std::monostate, bool, int64_t, uint64_t, double, std::string_view>;

struct ArgSpec {
  std::string_view name;  // snake_case
  ArgDefault fallback;
};

// One argument of a row, of the type of its function's parameter.
template <class T>
struct Arg {
  ArgSpec spec;
};

struct CommandRow {
  std::string_view name;
  Mode mode = Mode::Task;
  Runner run = nullptr;                            // none: the command is not part of this build yet
  std::array<ArgSpec, kMaxArguments> arguments{};  // in parameter order
  size_t argument_count = 0;
  // The page's capability grants it; false for a command the page never calls, so a page
  // cannot reach it.
  bool on_page = true;
};

// What a command may take of the request itself beside its arguments: the raw bytes the
// page sent and their headers (the arguments are then empty), and the calling web view.
// It lives while the function runs.
class CallerRequest {
public:
  explicit CallerRequest(const larkspool::shell::InvokeRequest& request) : request_(request) {}
  const std::optional<std::string>& body() const { return request_.body; }
  const std::vector<std::pair<std::string, std::string>>& headers() const { return request_.headers; }
  std::optional<std::string> header(std::string_view name) const { return request_.header(name); }
  // The label of the window whose web view sent the request.
  const std::string& window_label() const { return request_.window_label; }

private:
  const larkspool::shell::InvokeRequest& request_;
};

// The field name the missing-state text gives a record.
template <class T>
inline constexpr std::string_view state_field = T::state_field;
template <>
inline constexpr std::string_view state_field<larkspool::Clock> = "clock";

namespace detail {

// clang-format 14 breaks a disjunction after a requires-expression onto a line of its own.
// clang-format off
template <class T>
concept StateRecord = requires { T::state_field; } || std::same_as<T, larkspool::Clock>;
// clang-format on

template <class T>
inline constexpr bool is_value_argument = std::same_as<T, std::string> || std::same_as<T, int64_t> ||
                                          std::same_as<T, uint64_t> || std::same_as<T, double> || std::same_as<T, bool>;

template <class T>
inline constexpr bool is_argument = is_value_argument<T> || std::same_as<T, larkspool::Json> || is_record_argument<T>;
template <class T>
inline constexpr bool is_argument<std::optional<T>> = is_value_argument<T> || is_record_argument<std::optional<T>>;

// A default is kept in the row as this type.
template <class T>
using DefaultOf = std::conditional_t<std::same_as<T, std::string>, std::string_view, T>;

enum class Kind { App, State, Caller, Argument };

template <class P>
consteval Kind kind_of() {
  using T = std::remove_cvref_t<P>;
  if constexpr (std::same_as<T, larkspool::shell::AppHandle>) {
    return Kind::App;
  } else if constexpr (std::same_as<P, const CallerRequest&>) {
    return Kind::Caller;
  } else if constexpr (std::is_lvalue_reference_v<P> && StateRecord<T>) {
    return Kind::State;
  } else {
    static_assert(!std::is_reference_v<P> && is_argument<T>,
                  "a command parameter is a state record by reference, an argument by value, "
                  "const CallerRequest& or the AppHandle");
    return Kind::Argument;
  }
}

// One parameter's value, made before the function runs and kept alive while it runs.
template <class P, Kind K = kind_of<P>()>
struct Slot;

template <class P>
struct Slot<P, Kind::App> {
  larkspool::shell::AppHandle app;
  Slot(const CommandRow&, const larkspool::shell::AppHandle& a, const larkspool::shell::InvokeRequest&, size_t)
      : app(a) {}
  larkspool::shell::AppHandle get() { return app; }
};

template <class P>
struct Slot<P, Kind::Caller> {
  CallerRequest caller;
  Slot(const CommandRow&, const larkspool::shell::AppHandle&, const larkspool::shell::InvokeRequest& req, size_t)
      : caller(req) {}
  const CallerRequest& get() { return caller; }
};

template <class P>
struct Slot<P, Kind::State> {
  using T = std::remove_cvref_t<P>;
  std::shared_ptr<T> record;
  Slot(const CommandRow&, const larkspool::shell::AppHandle& app, const larkspool::shell::InvokeRequest& req, size_t)
      : record(app.state<T>()) {
    if (!record) throw larkspool::Error(larkspool::shell::state_missing_text(req.command, state_field<T>));
  }
  T& get() { return *record; }
};

template <class T>
struct Optional : std::false_type {};
template <class T>
struct Optional<std::optional<T>> : std::true_type {
  using Value = T;
};

template <class T>
T read_argument(const larkspool::shell::InvokeRequest& req, const ArgSpec& spec) {
  if constexpr (is_record_argument<T>) {
    return read_record_arg<T>(req, spec.name);
  } else if constexpr (Optional<T>::value) {
    return larkspool::shell::read_optional_arg<typename Optional<T>::Value>(req, spec.name);
  } else if constexpr (is_value_argument<T>) {
    if (const auto* fallback = std::get_if<DefaultOf<T>>(&spec.fallback))
      return larkspool::shell::read_optional_arg<T>(req, spec.name).value_or(T(*fallback));
    return larkspool::shell::read_arg<T>(req, spec.name);
  } else {
    return larkspool::shell::read_arg<T>(req, spec.name);
  }
}

template <class P>
struct Slot<P, Kind::Argument> {
  P value;
  Slot(const CommandRow& row, const larkspool::shell::AppHandle&, const larkspool::shell::InvokeRequest& req,
       size_t position)
      : value(read_argument<P>(req, row.arguments[position])) {}
  P get() { return std::move(value); }
};

// Where each parameter's argument name stands in the row (arguments only).
template <class... P>
consteval std::array<size_t, sizeof...(P)> argument_positions() {
  std::array<size_t, sizeof...(P)> out{};
  size_t next = 0, i = 0;
  ((out[i++] = kind_of<P>() == Kind::Argument ? next++ : 0), ...);
  return out;
}

template <class R>
Answer to_answer(R&& result) {
  if constexpr (std::same_as<std::remove_cvref_t<R>, Bytes> || std::same_as<std::remove_cvref_t<R>, JsonText>)
    return Answer(std::forward<R>(result));
  else return Answer(larkspool::Json(std::forward<R>(result)));
}

// The argument parameters' types, in order.
template <class... P>
struct ArgumentTypes;
template <>
struct ArgumentTypes<> {
  using type = std::tuple<>;
};
template <class P, class... Rest>
struct ArgumentTypes<P, Rest...> {
  using rest = typename ArgumentTypes<Rest...>::type;
  using type = std::conditional_t<kind_of<P>() == Kind::Argument,
                                  decltype(std::tuple_cat(std::declval<std::tuple<P>>(), std::declval<rest>())), rest>;
};

template <class F>
struct Call;

template <class R, class... P>
struct Call<R (*)(P...)> {
  static constexpr size_t argument_count = ((kind_of<P>() == Kind::Argument ? 1 : 0) + ... + 0);
  using Arguments = typename ArgumentTypes<P...>::type;

  template <R (*Fn)(P...)>
  static Answer run(const CommandRow& row, const larkspool::shell::AppHandle& app,
                    const larkspool::shell::InvokeRequest& req) {
    [[maybe_unused]] static constexpr auto positions = argument_positions<P...>();
    return [&]<size_t... I>(std::index_sequence<I...>) {
      // Braces: the parameters are read in order, so the first one that fails is named.
      std::tuple<Slot<P>...> slots{Slot<P>(row, app, req, positions[I])...};
      if constexpr (std::is_void_v<R>) {
        Fn(std::get<I>(slots).get()...);
        return Answer(larkspool::Json(nullptr));
      } else {
        return to_answer(Fn(std::get<I>(slots).get()...));
      }
    }
    (std::index_sequence_for<P...>{});
  }
};

template <class R, class... P>
struct Call<R (*)(P...) noexcept> : Call<R (*)(P...)> {};

constexpr std::string_view checked_name(std::string_view name) {
  if (name.size() < kMinCommandName || name.size() > kMaxCommandName) throw "a command name is 4 to 25 bytes long";
  for (char c : name)
    if (!((c >= 'a' && c <= 'z') || c == '_')) throw "a command name is lower-case words joined by _";
  return name;
}

}  // namespace detail

// Whether a row's argument types are the function's argument parameters, in order.
template <auto Fn, class... A>
inline constexpr bool row_agrees = std::same_as<typename detail::Call<decltype(Fn)>::Arguments, std::tuple<A...>>;

// An argument of a row: `arg<int64_t>("vod_id")`, or with a default taken when the page
// leaves it out or sends null: `arg<bool>("events", true)` (scalars only).
template <class T>
consteval Arg<T> arg(std::string_view name) {
  return {{name, {}}};
}
template <class T>
requires detail::is_value_argument<T>
consteval Arg<T> arg(std::string_view name, std::type_identity_t<detail::DefaultOf<T>> fallback) {
  return {{name, ArgDefault(std::in_place_type<detail::DefaultOf<T>>, fallback)}};
}

// The row of a built command: its function, where it runs, and its arguments in the order
// of the function's argument parameters, each of that parameter's type.
template <auto Fn, class... A>
consteval CommandRow command(std::string_view name, Mode mode, Arg<A>... arguments) {
  using C = detail::Call<decltype(Fn)>;
  static_assert(sizeof...(A) == C::argument_count,
                "a command row declares each argument parameter of its function, no more and no fewer");
  static_assert(row_agrees<Fn, A...>,
                "a command row declares its arguments with the types of its function's argument "
                "parameters, in order");
  static_assert(sizeof...(A) <= kMaxArguments, "too many arguments for one command");
  return CommandRow{detail::checked_name(name), mode, &C::template run<Fn>, {arguments.spec...}, sizeof...(A)};
}

// The row of a command that this build does not have yet: it answers "{name} isn't
// available in this build yet.".
consteval CommandRow not_built(std::string_view name, Mode mode = Mode::Task) {
  return CommandRow{detail::checked_name(name), mode, nullptr, {}, 0};
}

// The same row, kept off the page's capability list.
consteval CommandRow off_page(CommandRow row) {
  row.on_page = false;
  return row;
}

// Runs the row's function and answers the request exactly once: its JSON or bytes, or the
// error chain's message as the rejection.
void answer_command(const CommandRow& row, const larkspool::shell::AppHandle& app,
                    larkspool::shell::InvokeRequest& request);

}  // namespace larkspool::desktop
