#pragma once
// How a text for the user carries a cause from below, for Error::message and for anything
// else that joins the two.
#include <string>
#include <string_view>

namespace larkspool {

// After a phrase the cause follows a colon ("couldn't make the clip: the file is gone"); after
// a whole sentence it reads as the next sentence, capitalised and ended ("~/a.mp4 can't be
// opened. No such file or directory."). An empty cause leaves the text alone, so no ": ." is
// ever shown.
std::string with_cause(std::string_view text, std::string_view cause);

}  // namespace larkspool
