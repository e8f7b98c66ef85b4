/*
 * Checks a request's method and address first and its origin last; whatever fails a step is
 * refused there and then.
 */
#include "shell/bridge.h"

#include "core/permission_match.h"

namespace larkspool::shell {

BridgeGate bridge_gate(const BridgeRequest& r) {
  if (r.method == "OPTIONS") return BridgeGate::Preflight;
  if (r.method != "POST" || !r.uri.starts_with("ipc://localhost/")) return BridgeGate::Refused;
  if (!r.page_url || !r.origin) return BridgeGate::Refused;
  auto page_origin = url_origin(*r.page_url);
  // A page address that yields no origin is refused too.
  if (!page_origin || *page_origin != *r.origin) return BridgeGate::Refused;
  return BridgeGate::Pass;
}

}  // namespace larkspool::shell
