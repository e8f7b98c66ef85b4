#pragma once
// Link safety: the one gate every outside link passes before the program fetches it. Only web
// links to hosts on the public internet pass; links to this computer or the local network are
// refused (as NotPublic) whether they name a local host, write a local address, or name a host
// whose address is local. A name that does not resolve is refused when it has no dot; with a
// dot it passes with no addresses, and the program's own fetch of it fails (couldn't reach the
// host) without connecting anywhere. The answer is the link in its normalized form, which
// callers use instead of what they were given.
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace larkspool {

// An IPv4 or IPv6 address in network byte order (IPv4 in the first four bytes).
struct IpAddress {
  bool v6 = false;
  std::array<uint8_t, 16> bytes{};

  // Dotted-quad IPv4 or IPv6 text (no brackets, no zone); none for anything else.
  static std::optional<IpAddress> parse(std::string_view text);
  static IpAddress v4(uint8_t a, uint8_t b, uint8_t c, uint8_t d);
  std::string text() const;  // IPv6 without brackets
  bool operator==(const IpAddress&) const = default;
};

// A host name's addresses; empty when the name does not resolve.
using Resolver = std::function<std::vector<IpAddress>(const std::string& host)>;
// The system's resolver (getaddrinfo for port 443).
std::vector<IpAddress> system_resolve(const std::string& host);

bool is_public_address(const IpAddress& address);

// A link that passed, with what the fetch needs to reach exactly what was judged.
struct CheckedLink {
  std::string link;                  // normalized: scheme as typed, host lower-case ASCII
  std::string scheme;                // as typed
  std::string host;                  // normalized, IPv6 without brackets
  std::optional<uint32_t> port;      // as written (five digits at most); none when not written
  bool host_is_address = false;      // the host is written as an IP address
  std::vector<IpAddress> addresses;  // what the host resolved to, every one public; none when it didn't
};

// Throws Error "That isn't a link." (a text that is no web link at all), or NotPublic with
// one of the two other texts of core/net/messages.h. May block on the resolver.
CheckedLink check_link(std::string_view link, const Resolver& resolve);

// The normalized link, or the errors of check_link.
std::string check_web_link(std::string_view link, const Resolver& resolve = system_resolve);

}  // namespace larkspool
