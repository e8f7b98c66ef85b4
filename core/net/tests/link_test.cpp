/*
 * Checks the link gate against a made-up name table, so the tests need no network. The table of
 * cases runs each link through check_web_link and compares either the normalized link or the kind
 * of refusal. Two more tests cover what the table cannot show: which names reach the resolver, and
 * what check_link hands on for the fetch.
 */
#include <gtest/gtest.h>

#include <map>

#include "core/error.h"
#include "core/net/link.h"
#include "core/net/messages.h"

namespace larkspool {
namespace {

const IpAddress kPublic = IpAddress::v4(93, 184, 215, 14);

struct FakeDns {
  std::map<std::string, std::vector<IpAddress>> names = {
      {"example.com", {kPublic}},
      {"xn--bcher-kva.example", {kPublic}},
      {"r1---sn-abc.googlevideo.com", {kPublic}},
      {"two.example", {kPublic, *IpAddress::parse("2606:4700::1111")}},
      {"one-private.example", {kPublic, IpAddress::v4(10, 0, 0, 1)}},
      {"mapped.example", {*IpAddress::parse("::ffff:127.0.0.1")}},
  };
  std::vector<std::string> asked;
  Resolver resolver() {
    // Captures this, so the FakeDns must outlive the Resolver and stay where it is.
    return [this](const std::string& host) {
      asked.push_back(host);
      auto it = names.find(host);
      // An unknown name gives an empty list, which is how a Resolver says that a name does not
      // resolve.
      return it == names.end() ? std::vector<IpAddress>{} : it->second;
    };
  }
};

// The three refusals differ in their text; not_a_link is also the one that carries no NotPublic.
enum class Outcome { passes, not_a_link, web_only, local };

struct Case {
  std::string link;
  Outcome outcome;
  std::string normalized = {};  // when it passes; empty: the link unchanged
};

const Case kCases[] = {
    {"HTTPS://Example.COM./a b?q=1#f", Outcome::passes, "HTTPS://example.com/a b?q=1#f"},
    {"http://example.com", Outcome::web_only},
    {"http://nowhere.example/v", Outcome::web_only},
    {"HTTP://localhost/", Outcome::web_only},
    {"https://bücher.example/x", Outcome::passes, "https://xn--bcher-kva.example/x"},
    {"https://r1---sn-abc.googlevideo.com/v", Outcome::passes},
    {"https://two.example/", Outcome::passes},
    {"https://a@b@example.com/", Outcome::passes},
    {"https://example.com:99999/", Outcome::passes},
    {"ftp://example.com/", Outcome::web_only},
    {"javascript://example.com/", Outcome::web_only},
    {"example.com/x", Outcome::not_a_link},
    // The authority must be clean, the host well formed and the port digits.
    {"https://ex ample.com/", Outcome::not_a_link},
    {"https://exa\\mple.com/", Outcome::not_a_link},
    {"https://\u00a0example.com/", Outcome::not_a_link},
    {"https://ex%41mple.com/", Outcome::not_a_link},
    {"https://[::1/", Outcome::not_a_link},
    {"https://[fe80::1%eth0]/", Outcome::not_a_link},
    {"https://[example.com]/", Outcome::not_a_link},
    {"https://example.com:/", Outcome::not_a_link},
    {"https://example.com:123456/", Outcome::not_a_link},
    {"https://example.com:12a/", Outcome::not_a_link},
    {"https://:443/", Outcome::not_a_link},
    {"https:///path", Outcome::not_a_link},
    // Local names, before any lookup.
    {"https://localhost:8080/", Outcome::local},
    {"https://LOCALHOST/", Outcome::local},
    {"https://localhost./", Outcome::local},
    {"https://printer.local/", Outcome::local},
    {"https://nas.lan/", Outcome::local},
    {"https://router.home.arpa/", Outcome::local},
    {"https://db.internal/", Outcome::local},
    {"https://app.localhost/", Outcome::local},
    // Local addresses written out, IPv6 forms that carry one included.
    {"https://127.0.0.1/", Outcome::local},
    {"https://[::1]/", Outcome::local},
    {"https://[::]/", Outcome::local},
    {"https://[::ffff:192.168.1.1]/", Outcome::local},
    {"https://[::FFFF:7f00:1]/", Outcome::local},
    {"https://[64:ff9b::a00:1]/", Outcome::local},
    {"https://[::7f00:1]/", Outcome::local},
    {"https://[2002:c0a8:101::1]/", Outcome::local},
    {"https://[fd00::1]/", Outcome::local},
    {"https://[fe80::1]/", Outcome::local},
    {"https://[fec0::1]/", Outcome::local},
    {"https://[ff02::1]/", Outcome::local},
    {"https://[2001:db8::1]/", Outcome::local},
    {"https://[2606:4700::1111]/", Outcome::passes},
    {"https://[::808:808]/", Outcome::passes},
    {"https://[2002:808:808::1]/", Outcome::passes},
    // The edges of the IPv4 blocks.
    {"https://100.63.255.255/", Outcome::passes},
    {"https://100.64.0.1/", Outcome::local},
    {"https://100.127.255.255/", Outcome::local},
    {"https://100.128.0.1/", Outcome::passes},
    {"https://169.254.1.1/", Outcome::local},
    {"https://169.1.1.1/", Outcome::passes},
    {"https://172.15.255.255/", Outcome::passes},
    {"https://172.31.0.1/", Outcome::local},
    {"https://192.0.0.8/", Outcome::local},
    {"https://192.0.2.5/", Outcome::local},
    {"https://192.0.3.5/", Outcome::passes},
    {"https://198.17.255.255/", Outcome::passes},
    {"https://198.18.0.1/", Outcome::local},
    {"https://198.19.255.255/", Outcome::local},
    {"https://198.20.0.1/", Outcome::passes},
    {"https://223.255.255.255/", Outcome::passes},
    {"https://224.0.0.1/", Outcome::local},
    {"https://240.0.0.1/", Outcome::local},
    {"https://255.255.255.255/", Outcome::local},
    {"https://0.1.2.3/", Outcome::local},
    // Names judged by what they resolve to.
    {"https://one-private.example/", Outcome::local},
    {"https://mapped.example/", Outcome::local},
    {"https://nowhere.example/", Outcome::passes},  // doesn't resolve: nothing to judge
    {"https://dotless/", Outcome::local},
};

TEST(CheckWebLink, Table) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.link);
    // Made anew for each case, so no case sees another's lookups.
    FakeDns dns;
    if (c.outcome == Outcome::passes) {
      EXPECT_EQ(check_web_link(c.link, dns.resolver()), c.normalized.empty() ? c.link : c.normalized);
      continue;
    }
    try {
      check_web_link(c.link, dns.resolver());
      // Reached when a link that should be refused came through; the loop goes on, so one run
      // shows each wrong case.
      ADD_FAILURE() << "passed";
    } catch (const Error& e) {
      switch (c.outcome) {
        case Outcome::not_a_link:
          EXPECT_EQ(e.message(), net_texts::not_a_link);
          EXPECT_FALSE(e.has<NotPublic>());
          break;
        case Outcome::web_only:
          EXPECT_EQ(e.message(), net_texts::web_links_only);
          EXPECT_TRUE(e.has<NotPublic>());
          break;
        // Stands for local, since passing cases have already left through continue.
        default:
          EXPECT_EQ(e.message(), net_texts::not_public);
          EXPECT_TRUE(e.has<NotPublic>());
      }
    }
  }
}

TEST(CheckWebLink, LocalNamesAndAddressesAreNeverLookedUp) {
  FakeDns dns;
  for (const char* link : {"https://localhost/", "https://x.local/", "https://10.0.0.1/", "https://[::1]/",
                           "https://8.8.8.8/", "http://one.example/"}) {
    try {
      // Whether the link passes or throws does not matter here; the test looks at the names asked.
      check_web_link(link, dns.resolver());
    } catch (const Error&) {
    }
  }
  EXPECT_TRUE(dns.asked.empty());
}

TEST(CheckLink, KeepsTheAddressesThatPassedAndThePort) {
  FakeDns dns;
  CheckedLink l = check_link("https://Two.Example:8443/p", dns.resolver());
  EXPECT_EQ(l.host, "two.example");
  EXPECT_EQ(l.port, 8443u);
  EXPECT_FALSE(l.host_is_address);
  // Both addresses come back in the resolver's order, since the fetch is pinned to this list.
  EXPECT_EQ(l.addresses, dns.names["two.example"]);
  // A dotted name that does not resolve passes with an empty list.
  EXPECT_TRUE(check_link("https://Nowhere.Example/", dns.resolver()).addresses.empty());
  CheckedLink v6 = check_link("https://[2606:4700::1111]/", dns.resolver());
  EXPECT_TRUE(v6.host_is_address);
  EXPECT_EQ(v6.host, "2606:4700::1111");
  // A port that was not written stays empty and is not filled in as 443.
  EXPECT_FALSE(v6.port);
}

}  // namespace
}  // namespace larkspool
