#pragma once
// The few socket calls both halves of the loopback server share.
#include <chrono>
#include <cstddef>

namespace larkspool {

// Sends all of it: the rest again after a partial send, again after an interruption; a
// send that moves nothing is a failure. Never raises SIGPIPE.
bool send_all(int fd, const char* data, size_t size);
// SO_RCVTIMEO or SO_SNDTIMEO.
bool set_socket_timeout(int fd, int option, std::chrono::milliseconds t);
// While corked, TCP holds back partial packets: a head goes out with its body's first bytes.
void set_cork(int fd, bool on);

}  // namespace larkspool
