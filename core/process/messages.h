#pragma once
// How a started tool ended, as said in the errors and the log of a failed run.
#include <string_view>

namespace larkspool::process_texts {

inline constexpr std::string_view tool_exited = "{} ended with exit code {}";    // {} the tool, {} the code
inline constexpr std::string_view tool_signalled = "{} was ended by signal {}";  // {} the tool, {} "9 (SIGKILL)"
inline constexpr std::string_view tool_end_unknown = "{} ended in a way that couldn't be read";  // {} the tool

}  // namespace larkspool::process_texts
