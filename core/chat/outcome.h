#pragma once
// What a platform's chat download answers and how it reports its progress.
#include <functional>

namespace larkspool {

enum class ChatOutcome { Done, None };

// The fraction done, 0 to 1; the worker sends only whole-percent changes.
using ChatProgress = std::function<void(double fraction)>;

}  // namespace larkspool
