/*
 * Checks test_net_config, which turns a small JSON text into a client config that sends named
 * hosts to ports on this computer. Two tests fetch from an HTTPS fake through such a config, with
 * and without its CA; the last feeds it malformed texts.
 */
#include <gtest/gtest.h>

#include "core/json.h"
#include "core/net/http.h"
#include "tests/support/errors.h"
#include "tests/support/https_fake.h"

namespace larkspool {
namespace {

using testing::FakeRequest;
using testing::FakeResponse;
using testing::HttpsFake;
using testing::thrown_by;

TEST(TestNet, SendsTheNamedHostsToTheirPortTrustingTheGivenCa) {
  HttpsFake fake{{"github.com"}};
  fake.route("GET", "/file", [](const FakeRequest&) { return FakeResponse::text("from the fake"); });
  Json text = {{"ca", fake.client_config().extra_ca_bundle.string()}, {"hosts", {{"github.com", fake.port()}}}};
  HttpClient client(test_net_config(write_json(text)));
  CancelFlag cancel = new_cancel_flag();
  // The link names no port; the hosts entry alone leads github.com to the fake.
  EXPECT_EQ(fetch_limited(client, "https://github.com/file", 100, cancel), "from the fake");
  EXPECT_FALSE(client.config().proxy_from_env);

  // The public-host check is still on: the fake's own address is refused.
  Error e = thrown_by(
      [&] { fetch_limited(client, "https://127.0.0.1:" + std::to_string(fake.port()) + "/file", 100, cancel); });
  EXPECT_TRUE(e.find<NotPublic>()) << e.message();
  // Still the one request from the first fetch: the refused link sent nothing.
  EXPECT_EQ(fake.requests().size(), 1u);
}

TEST(TestNet, WithoutTheCaTheFakeIsNotTrusted) {
  HttpsFake fake{{"github.com"}};
  fake.route("GET", "/file", [](const FakeRequest&) { return FakeResponse::text("x"); });
  HttpClient client(test_net_config(write_json(Json{{"hosts", {{"github.com", fake.port()}}}})));
  CancelFlag cancel = new_cancel_flag();
  EXPECT_THROW(fetch_limited(client, "https://github.com/file", 100, cancel), Error);
  // The TLS handshake fails before a request is sent.
  EXPECT_TRUE(fake.requests().empty());
}

TEST(TestNet, RefusesOtherShapes) {
  // Ports must be numbers from 1 to 65535, so 0, 70000 and the string "443" are refused.
  for (const char* text : {"[]", R"({"ca": 5})", R"({"hosts": []})", R"({"hosts": {"a.example": 0}})",
                           R"({"hosts": {"a.example": 70000}})", R"({"hosts": {"a.example": "443"}})", "{"}) {
    SCOPED_TRACE(text);
    Error e = thrown_by([&] { test_net_config(text); });
    EXPECT_FALSE(e.message().empty());
  }
  // Both keys may be absent.
  EXPECT_TRUE(test_net_config("{}").loopback_ports.empty());
}

}  // namespace
}  // namespace larkspool
