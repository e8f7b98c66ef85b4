/*
 * Fills 16 bytes from getrandom, going on after short or interrupted reads, and spells them as
 * hexadecimal text.
 */
#include "core/random.h"

#include <sys/random.h>

#include <cerrno>
#include <cstring>

#include "core/error.h"

namespace larkspool {

std::string random_token() {
  unsigned char bytes[16];
  size_t got = 0;
  while (got < sizeof bytes) {
    ssize_t n = ::getrandom(bytes + got, sizeof bytes - got, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      throw Error("random token: " + os_error(errno).message());
    }
    got += size_t(n);
  }
  static constexpr char digits[] = "0123456789abcdef";
  std::string out;
  for (unsigned char b : bytes) {
    // The high half comes first: 0xA7 gives digits[10] and digits[7], "a7".
    out += digits[b >> 4];
    out += digits[b & 15];
  }
  return out;
}

}  // namespace larkspool
