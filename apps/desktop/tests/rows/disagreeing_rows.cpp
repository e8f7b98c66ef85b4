// Rows that must not compile, one chosen by ROW, each compiled alone by a test of its own that
// looks for the reason in the compiler's words. ROW 0 is the good row they are made from.
#include "apps/desktop/command.h"

namespace larkspool::desktop {

larkspool::Json span(int64_t vod_id, double start, std::optional<double> end);
larkspool::Json scaled(float factor);

#if ROW == 0
constexpr CommandRow row = command<span>("span_args", Mode::Task, arg<int64_t>("vod_id"), arg<double>("start"),
                                         arg<std::optional<double>>("end"));
#elif ROW == 1  // start and vod_id swapped
constexpr CommandRow row = command<span>("span_args", Mode::Task, arg<double>("start"), arg<int64_t>("vod_id"),
                                         arg<std::optional<double>>("end"));
#elif ROW == 2  // end left out
constexpr CommandRow row = command<span>("span_args", Mode::Task, arg<int64_t>("vod_id"), arg<double>("start"));
#elif ROW == 3  // end no longer optional
constexpr CommandRow row =
    command<span>("span_args", Mode::Task, arg<int64_t>("vod_id"), arg<double>("start"), arg<double>("end"));
#elif ROW == 4  // a default for an optional argument
constexpr CommandRow row = command<span>("span_args", Mode::Task, arg<int64_t>("vod_id"), arg<double>("start"),
                                         arg<std::optional<double>>("end", 5.0));
#elif ROW == 5  // a type no reader reads
constexpr CommandRow row = command<scaled>("scaled_args", Mode::Task, arg<float>("factor"));
#endif

}  // namespace larkspool::desktop
