#pragma once
// The few socket calls both halves of the loopback server share.
#include <chrono>
#include <cstddef>

namespace larkspool {

// Sends all of it: the rest again after a partial send, again after an interruption; a
// send that moves nothing is a failure. Never raises SIGPIPE. With `more`, TCP holds back
// a partial packet for what follows (a head goes out with its body's first bytes).
bool send_all(int fd, const char* data, size_t size, bool more = false);
// SO_RCVTIMEO or SO_SNDTIMEO.
bool set_socket_timeout(int fd, int option, std::chrono::milliseconds t);

}  // namespace larkspool
