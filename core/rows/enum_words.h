#pragma once
// Enums stored in the library and sent to the interface as words: one table of words per
// enum, in the enum's order, read and written the same way everywhere.
#include <cstddef>
#include <string_view>

namespace larkspool {

template <class E, size_t N>
std::string_view enum_word(E e, const std::string_view (&words)[N]) {
  return words[static_cast<size_t>(e)];
}

// The value whose word is exactly `text`; `otherwise` for any other text.
template <class E, size_t N>
E enum_of_word(std::string_view text, const std::string_view (&words)[N], E otherwise) {
  for (size_t i = 0; i < N; ++i)
    if (words[i] == text) return static_cast<E>(i);
  return otherwise;
}

}  // namespace larkspool
