/*
 * Decides whether a link may be opened, and to which addresses. check_link cuts the text into
 * scheme, user part, host, port and rest, brings the host to one normal form, resolves it unless
 * it is an address already, and refuses it if one of the addresses lies in a non-public range. It
 * returns the link rebuilt from those parts together with the judged addresses, so that a caller
 * can connect to exactly these. check_web_link adds the https-only rule and returns just the link.
 */
#include "core/net/link.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <sys/socket.h>
#include <unicode/uchar.h>
#include <unicode/uidna.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <cstring>
#include <memory>

#include "core/error.h"
#include "core/net/messages.h"
#include "core/text.h"

namespace larkspool {
namespace {

// Malformed text carries no NotPublic tag, which lets a caller tell it from a link that was
// refused.
[[noreturn]] void not_a_link() { throw Error(std::string(net_texts::not_a_link)); }
[[noreturn]] void not_public() { throw Error(std::string(net_texts::not_public), NotPublic{}); }

char lower_ascii(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }
std::string lower_ascii(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = lower_ascii(c);
  return out;
}

bool ends_with(std::string_view s, std::string_view tail) {
  return s.size() >= tail.size() && s.substr(s.size() - tail.size()) == tail;
}

// White space, C0 and C1 controls and backslashes have no place in an authority.
bool authority_is_clean(std::string_view authority) {
  const auto* p = reinterpret_cast<const uint8_t*>(authority.data());
  int32_t i = 0, n = int32_t(authority.size());
  while (i < n) {
    UChar32 c;
    // Moves i past one code point and sets c negative on ill-formed UTF-8, so the test below
    // refuses broken bytes too.
    U8_NEXT(p, i, n, c);
    if (c < 0 || c <= 0x1f || (c >= 0x7f && c <= 0x9f) || c == '\\' || u_isUWhiteSpace(c)) return false;
  }
  return true;
}

// UTS #46 to ASCII; empty when the name does not convert. Hyphens are not judged: real
// hosts have "--" in their third and fourth places (r1---sn-x.googlevideo.com).
std::string idna_to_ascii(std::string_view host) {
  UErrorCode err = U_ZERO_ERROR;
  static UIDNA* idna = uidna_openUTS46(UIDNA_NONTRANSITIONAL_TO_ASCII, &err);
  if (!idna) return {};
  // A host of 100 bytes gets 416 bytes of room, a short one 256. If that is still too little, ICU
  // reports an overflow as a failure and the result is empty.
  std::string out(std::max<size_t>(host.size() * 4 + 16, 256), '\0');
  UIDNAInfo info = UIDNA_INFO_INITIALIZER;
  err = U_ZERO_ERROR;
  int32_t len =
      uidna_nameToASCII_UTF8(idna, host.data(), int32_t(host.size()), out.data(), int32_t(out.size()), &info, &err);
  const uint32_t ignored = UIDNA_ERROR_LEADING_HYPHEN | UIDNA_ERROR_TRAILING_HYPHEN | UIDNA_ERROR_HYPHEN_3_4;
  // Both need looking at: a name that breaks the IDNA rules is reported in info.errors while err
  // can still say success.
  if (U_FAILURE(err) || (info.errors & ~ignored) != 0) return {};
  out.resize(size_t(len));
  return out;
}

// The conversion runs without the STD3 option, so ASCII such as % can come through it and is
// stopped here. An empty host passes; check_link refuses it separately.
bool host_chars_ok(std::string_view host) {
  return std::all_of(host.begin(), host.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
           c == '_';
  });
}

bool is_local_name(std::string_view host) {
  if (host == "localhost") return true;
  // The tails begin with a dot so that whole labels match: nas.local is local, mylocal is not.
  for (std::string_view tail : {".localhost", ".local", ".internal", ".lan", ".home.arpa"})
    if (ends_with(host, tail)) return true;
  return false;
}

// A range given by its first address and prefix length. bits has to be 1 to 32, because with 0 the
// comparison would shift a 32-bit value by 32, which is undefined.
struct V4Block {
  uint32_t base;
  int bits;
};
constexpr uint32_t v4(uint8_t a, uint8_t b, uint8_t c, uint8_t d) {
  return uint32_t(a) << 24 | uint32_t(b) << 16 | uint32_t(c) << 8 | d;
}
// Not on the public internet: this network, private, shared, loopback, link-local, the
// protocol assignments, documentation, benchmarking, multicast, reserved and broadcast.
constexpr V4Block kNotPublicV4[] = {
    {v4(0, 0, 0, 0), 8},      {v4(10, 0, 0, 0), 8},    {v4(100, 64, 0, 0), 10},   {v4(127, 0, 0, 0), 8},
    {v4(169, 254, 0, 0), 16}, {v4(172, 16, 0, 0), 12}, {v4(192, 0, 0, 0), 24},    {v4(192, 0, 2, 0), 24},
    {v4(192, 168, 0, 0), 16}, {v4(198, 18, 0, 0), 15}, {v4(198, 51, 100, 0), 24}, {v4(203, 0, 113, 0), 24},
    {v4(224, 0, 0, 0), 4},    {v4(240, 0, 0, 0), 4},
};

bool is_public_v4(uint32_t a) {
  for (const V4Block& b : kNotPublicV4)
    if ((a >> (32 - b.bits)) == (b.base >> (32 - b.bits))) return false;
  return true;
}

uint32_t v4_at(const std::array<uint8_t, 16>& b, size_t at) {
  return uint32_t(b[at]) << 24 | uint32_t(b[at + 1]) << 16 | uint32_t(b[at + 2]) << 8 | b[at + 3];
}

bool zeros(const std::array<uint8_t, 16>& b, size_t from, size_t to) {
  return std::all_of(b.begin() + from, b.begin() + to, [](uint8_t x) { return x == 0; });
}

bool is_public_v6(const std::array<uint8_t, 16>& b) {
  const bool first80_zero = zeros(b, 0, 10);
  if (first80_zero && b[10] == 0xff && b[11] == 0xff) return is_public_v4(v4_at(b, 12));  // mapped
  if (b[0] == 0x00 && b[1] == 0x64 && b[2] == 0xff && b[3] == 0x9b && zeros(b, 4, 12))
    return is_public_v4(v4_at(b, 12));  // NAT64
  const bool last_is_0_or_1 = zeros(b, 12, 15) && b[15] <= 1;
  if (first80_zero && zeros(b, 10, 12)) {
    if (last_is_0_or_1) return false;   // :: and ::1
    return is_public_v4(v4_at(b, 12));  // IPv4-compatible
  }
  // A 6to4 address holds its IPv4 address in bytes 2 to 5, right after the prefix, not at the end.
  if (b[0] == 0x20 && b[1] == 0x02 && !is_public_v4(v4_at(b, 2))) return false;    // 6to4
  if ((b[0] & 0xfe) == 0xfc) return false;                                         // unique local
  // Testing only the top bit of the second byte covers fe80 up to feff, both ranges at once.
  if (b[0] == 0xfe && (b[1] & 0x80) == 0x80) return false;                         // link-local and site-local
  if (b[0] == 0xff) return false;                                                  // multicast
  if (b[0] == 0x20 && b[1] == 0x01 && b[2] == 0x0d && b[3] == 0xb8) return false;  // documentation
  return true;
}

}  // namespace

std::optional<IpAddress> IpAddress::parse(std::string_view text) {
  std::string t(text);
  IpAddress a;
  if (inet_pton(AF_INET, t.c_str(), a.bytes.data()) == 1) return a;
  a.v6 = true;
  if (inet_pton(AF_INET6, t.c_str(), a.bytes.data()) == 1) return a;
  return std::nullopt;
}

IpAddress IpAddress::v4(uint8_t a, uint8_t b, uint8_t c, uint8_t d) {
  IpAddress ip;
  ip.bytes[0] = a, ip.bytes[1] = b, ip.bytes[2] = c, ip.bytes[3] = d;
  return ip;
}

std::string IpAddress::text() const {
  char buf[INET6_ADDRSTRLEN] = {};
  inet_ntop(v6 ? AF_INET6 : AF_INET, bytes.data(), buf, sizeof buf);
  return buf;
}

// Returns IPv4 and IPv6 addresses in the system's order, without duplicates. A failed lookup gives
// an empty list rather than an exception, and callers decide what that means.
std::vector<IpAddress> system_resolve(const std::string& host) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  if (getaddrinfo(host.c_str(), "443", &hints, &found) != 0) return {};
  std::unique_ptr<addrinfo, decltype(&freeaddrinfo)> hold(found, freeaddrinfo);
  std::vector<IpAddress> out;
  for (addrinfo* ai = found; ai; ai = ai->ai_next) {
    IpAddress a;
    if (ai->ai_family == AF_INET) {
      auto* sa = reinterpret_cast<sockaddr_in*>(ai->ai_addr);
      std::memcpy(a.bytes.data(), &sa->sin_addr, 4);
    } else if (ai->ai_family == AF_INET6) {
      auto* sa = reinterpret_cast<sockaddr_in6*>(ai->ai_addr);
      a.v6 = true;
      std::memcpy(a.bytes.data(), &sa->sin6_addr, 16);
    } else {
      continue;
    }
    if (std::find(out.begin(), out.end(), a) == out.end()) out.push_back(a);
  }
  return out;
}

bool is_public_address(const IpAddress& address) {
  return address.v6 ? is_public_v6(address.bytes) : is_public_v4(v4_at(address.bytes, 0));
}

CheckedLink check_link(std::string_view link, const Resolver& resolve) {
  const size_t sep = link.find("://");
  if (sep == std::string_view::npos) not_a_link();
  CheckedLink out;
  out.scheme = std::string(link.substr(0, sep));
  if (!ascii_equal_nocase(out.scheme, "http") && !ascii_equal_nocase(out.scheme, "https"))
    throw Error(std::string(net_texts::web_links_only), NotPublic{});

  std::string_view after = link.substr(sep + 3);
  const size_t auth_end = std::min(after.find_first_of("/?#"), after.size());
  std::string_view authority = after.substr(0, auth_end);
  std::string_view rest = after.substr(auth_end);
  if (!authority_is_clean(authority)) not_a_link();

  std::string_view user;
  // The last @ counts, so in a@b@host the host is host. The user part keeps its @ for rebuilding
  // the link.
  if (size_t at = authority.rfind('@'); at != std::string_view::npos) {
    user = authority.substr(0, at + 1);
    authority = authority.substr(at + 1);
  }

  std::string_view port_text;
  bool bracketed = false;
  if (!authority.empty() && authority[0] == '[') {
    const size_t close = authority.find(']');
    if (close == std::string_view::npos) not_a_link();
    bracketed = true;
    // For [::1]:8443 the closing bracket is at 4, which gives the host ::1 and the port text
    // :8443.
    out.host = lower_ascii(authority.substr(1, close - 1));
    port_text = authority.substr(close + 1);
  } else {
    const size_t colon = std::min(authority.find(':'), authority.size());
    out.host = idna_to_ascii(authority.substr(0, colon));
    port_text = authority.substr(colon);
  }
  while (!out.host.empty() && out.host.back() == '.') out.host.pop_back();

  std::optional<IpAddress> literal;
  if (bracketed) {
    literal = IpAddress::parse(out.host);
    // Brackets are for IPv6 alone: a dotted IPv4 address inside them is refused, and so is a zone
    // suffix, which inet_pton does not accept.
    if (!literal || !literal->v6) not_a_link();
  } else if (!host_chars_ok(out.host)) {
    not_a_link();
  }
  if (!port_text.empty()) {
    std::string_view digits = port_text.substr(1);
    if (port_text[0] != ':' || digits.empty() || digits.size() > 5 ||
        !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
      not_a_link();
    out.port = uint32_t(*parse_i64(digits));
  }
  if (out.host.empty()) not_a_link();
  // The host is lower-case and free of trailing dots by now, so LOCALHOST. is caught as well.
  if (is_local_name(out.host)) not_public();

  // Only the full four-part form parses here. A short form such as 127.1 goes to the resolver like
  // a name, and whatever address comes back is judged below.
  if (!literal) literal = IpAddress::parse(out.host);  // dotted-quad IPv4
  if (literal) {
    out.host_is_address = true;
    out.addresses = {*literal};
  } else {
    // A name that does not resolve leaves nothing to judge. Without a dot it can only be a
    // name of the local network; with one it passes, and its fetch fails on its own (offline,
    // most often), never reaching an address that was not judged.
    out.addresses = resolve(out.host);
    if (out.addresses.empty() && out.host.find('.') == std::string::npos) not_public();
  }
  // One non-public address among several refuses the link, since the connection may use any of
  // them.
  for (const IpAddress& a : out.addresses)
    if (!is_public_address(a)) not_public();

  // Built from the parts that were checked, so what is fetched names the host that was judged. A
  // host written Example.COM. comes out as example.com, while the user part, port and rest stay as
  // given.
  out.link = out.scheme + "://" + std::string(user) + (bracketed ? "[" + out.host + "]" : out.host) +
             std::string(port_text) + std::string(rest);
  return out;
}

std::string check_web_link(std::string_view link, const Resolver& resolve) {
  // An http link is refused as such before its host is looked up: the answer must not
  // depend on whether the name resolves.
  const size_t sep = link.find("://");
  if (sep != std::string_view::npos && ascii_equal_nocase(link.substr(0, sep), "http"))
    throw Error(std::string(net_texts::web_links_only), NotPublic{});
  CheckedLink checked = check_link(link, resolve);
  // What is checked here is fetched later, by us or by yt-dlp: only https goes.
  if (!ascii_equal_nocase(checked.scheme, "https")) throw Error(std::string(net_texts::web_links_only), NotPublic{});
  return checked.link;
}

}  // namespace larkspool
