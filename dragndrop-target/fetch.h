#pragma once
// The fetch of one drop: each offered file of the drop folder copied into its sink, in item
// order, on the thread "dragndrop-fetch"; the folder goes when all are done.
#include <memory>

#include "dragndrop-target/drop_types.h"

namespace larkspool::dragndrop {

inline constexpr const char* fetch_thread_name = "dragndrop-fetch";
inline constexpr size_t fetch_block_bytes = 1 << 20;

// Runs the job once: whoever takes it first; a later call does nothing.
void run_fetch(FetchJob& job);

// Runs the job on a thread of its own, or here when no thread can be had.
void start_fetch(std::shared_ptr<FetchJob> job);

}  // namespace larkspool::dragndrop
