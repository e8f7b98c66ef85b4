#pragma once
// The program's one error family: a chain of context phrases (outermost first) over a
// root message, with optional typed causes that callers can look for anywhere in the chain.
#include <cstdint>
#include <exception>
#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

namespace larkspool {

struct Canceled {};  // the user asked to stop
struct Stale {
  int64_t clip, base, now;
};                    // a clip changed since the caller saw it
struct NotPublic {};  // a link to a private or local host
struct HttpStatus {
  int code;
};                    // an HTTP answer that was not a success
struct Transient {};  // worth trying again later
struct SqliteCode {
  int code;
  int extended;
};  // SQLite's result code
struct OsErrno {
  int value;
};  // errno of a failed system call

using Cause = std::variant<Canceled, Stale, NotPublic, HttpStatus, Transient, SqliteCode, OsErrno>;

class Error : public std::exception {
public:
  explicit Error(std::string message);
  Error(std::string message, Cause cause);

  // Adds an outer phrase: "open the library at ~/x" over what was there.
  Error& context(std::string phrase) &;
  Error&& context(std::string phrase) &&;
  Error& add_cause(Cause cause) &;
  Error&& add_cause(Cause cause) &&;

  // The whole chain joined by ": ", outermost first.
  std::string message() const;
  const std::vector<std::string>& chain() const { return chain_; }
  // The innermost message, without the context phrases.
  const std::string& root() const { return chain_.back(); }

  template <class T>
  const T* find() const {
    for (const auto& c : causes_)
      if (auto* p = std::get_if<T>(&c)) return p;
    return nullptr;
  }
  template <class T>
  bool has() const {
    return find<T>() != nullptr;
  }

  const char* what() const noexcept override;

private:
  std::vector<std::string> chain_;  // outermost first; never empty
  std::vector<Cause> causes_;
  mutable std::string what_;
};

// Texts of the typed causes as the user sees them.
std::string stale_text(const Stale& s);

Error canceled_error();
Error stale_error(int64_t clip, int64_t base, int64_t now);
// errno as an error: "{what}: {description}" is left to the caller's context; the root is
// the locale-independent description of the code.
Error os_error(int err);
Error os_error(int err, std::string phrase);
// An error whose message is a text of a messages header with its "{}" filled in order
// (fill_text); a text without values is carried unchanged. No context phrase.
Error format_error(std::string_view format, std::initializer_list<std::string_view> values = {});

bool is_canceled(const std::exception& e);

// Any exception as our Error (a foreign std::exception keeps its what()).
Error as_error(const std::exception& e);
Error current_as_error();  // inside a catch (...)

// Runs f; an exception escaping it gets `phrase` as its outer context.
template <class F>
auto with_context(const std::string& phrase, F&& f) -> decltype(f()) {
  try {
    return f();
  } catch (Error& e) {
    e.context(phrase);
    throw;
  } catch (...) {
    throw current_as_error().context(phrase);
  }
}

}  // namespace larkspool
