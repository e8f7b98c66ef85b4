#pragma once
// Which requests to the ipc scheme reach a command, before any permission list is asked.
// The engine tells the shell of a scheme request its method, its headers, its own address
// and the web view that sent it, but not the frame: a frame of the page's own origin (an
// about:blank or srcdoc frame the page made) is not told apart from the page itself. A
// frame of another origin, a sandboxed frame (its Origin is "null") and any request
// without an Origin are refused here.
#include <optional>
#include <string_view>

namespace larkspool::shell {

struct BridgeRequest {
  std::string_view method;
  std::optional<std::string_view> origin;    // the Origin header; none when it was not sent
  std::string_view uri;                      // the request's own address, ipc://…
  std::optional<std::string_view> page_url;  // the sending view's page; none when the view
                                             // is no window of this program
};

enum class BridgeGate {
  Preflight,  // OPTIONS: answered at once, with no command run
  Refused,    // answered "not allowed"
  Pass,       // on to the permission lists
};

// POST to ipc://localhost/ from a window of ours whose page has an http(s) origin that equals
// the request's Origin, byte for byte.
BridgeGate bridge_gate(const BridgeRequest& request);

}  // namespace larkspool::shell
