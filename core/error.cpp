/*
 * Builds errors and turns other exceptions into them. The constructor puts the root message in
 * chain_, context adds phrases in front of it, and message folds the chain into one text that what
 * caches. Causes travel beside the chain and never appear in the text by themselves.
 */
#include "core/error.h"

#include <string.h>
#include <cstring>

#include "core/text.h"
#include "core/with_cause.h"

namespace larkspool {

Error::Error(std::string message) { chain_.push_back(std::move(message)); }

Error::Error(std::string message, Cause cause) : Error(std::move(message)) { causes_.push_back(std::move(cause)); }

Error& Error::context(std::string phrase) & {
  chain_.insert(chain_.begin(), std::move(phrase));
  // Drops the cached text, which lacks the new phrase; a pointer got from what() earlier is no
  // longer valid.
  what_.clear();
  return *this;
}
// Inside this overload the object is an lvalue, so the call picks the & version and doesn't
// recurse.
Error&& Error::context(std::string phrase) && { return std::move(context(std::move(phrase))); }

Error& Error::add_cause(Cause cause) & {
  causes_.push_back(std::move(cause));
  return *this;
}
Error&& Error::add_cause(Cause cause) && { return std::move(add_cause(std::move(cause))); }

std::string Error::message() const {
  std::string out;
  // Goes from the root outwards, so each phrase is put over the text already built from the inner
  // ones.
  for (auto part = chain_.rbegin(); part != chain_.rend(); ++part) out = with_cause(*part, out);
  return out;
}

// The text is kept in what_ because the returned pointer must outlast the call. Building it can
// run out of memory, and an exception leaving a noexcept function would end the program.
const char* Error::what() const noexcept {
  try {
    if (what_.empty()) what_ = message();
    return what_.c_str();
  } catch (...) {
    return "error";
  }
}

std::string stale_text(const Stale& s) {
  return "That clip has changed since (revision " + std::to_string(s.now) + ", not " + std::to_string(s.base) + ").";
}

Error canceled_error() { return Error("canceled", Canceled{}); }

Error stale_error(int64_t clip, int64_t base, int64_t now) {
  Stale s{clip, base, now};
  return Error(stale_text(s), s);
}

Error os_error(int err) {
  // strerrordesc_np is not translated: messages must not follow the user's locale.
  const char* text = strerrordesc_np(err);
  // The number stays in the cause for code to read; a user has no use for it.
  return Error(text ? text : "unknown error", OsErrno{err});
}

Error os_error(int err, std::string phrase) { return os_error(err).context(std::move(phrase)); }

bool is_canceled(const std::exception& e) {
  auto* ours = dynamic_cast<const Error*>(&e);
  return ours && ours->has<Canceled>();
}

Error as_error(const std::exception& e) {
  if (auto* ours = dynamic_cast<const Error*>(&e)) return *ours;
  return Error(e.what());
}

// Rethrows the exception being handled to learn its type; with none in flight, the bare throw ends
// the program.
Error current_as_error() {
  try {
    throw;
  } catch (const Error& e) {
    return e;
  } catch (const std::exception& e) {
    return Error(e.what());
  } catch (...) {
    return Error("unknown failure");
  }
}

Error format_error(std::string_view format, std::initializer_list<std::string_view> values) {
  if (values.size() == 0) return Error(std::string(format));
  return Error(fill_text(format, values));
}

}  // namespace larkspool
