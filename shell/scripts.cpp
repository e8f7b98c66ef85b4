// Page scripts put into every main frame at document start, before the page's own.
#include "shell/app.h"

namespace larkspool::shell {

// Functions cannot cross to the program, so the page keeps its callbacks in a map and sends their
// numbers; deliver(id, value) runs the one with that number and ignores unknown ids. invoke posts
// the arguments as JSON, or as raw bytes for a buffer, returns JSON or an ArrayBuffer by the
// reply's content type, and throws the reply's text on failure. A second run in the same page
// stops at the first line, so registered callbacks survive.
std::string bridge_script() {
  return R"JS((function () {
  if (window.__LARKSPOOL_SHELL__) return;
  const callbacks = new Map();
  let next = 1;
  function transformCallback(callback, once) {
    const id = next++;
    callbacks.set(id, (value) => {
      if (once) callbacks.delete(id);
      return callback && callback(value);
    });
    return id;
  }
  async function invoke(cmd, args = {}, options = {}) {
    const headers = new Headers(options.headers || {});
    let body;
    if (args instanceof ArrayBuffer || ArrayBuffer.isView(args)) {
      body = args;
      if (!headers.has('Content-Type')) headers.set('Content-Type', 'application/octet-stream');
    } else {
      body = JSON.stringify(args === undefined ? {} : args);
      headers.set('Content-Type', 'application/json');
    }
    const response = await fetch('ipc://localhost/' + encodeURIComponent(cmd), {
      method: 'POST', body, headers,
    });
    const type = response.headers.get('Content-Type') || '';
    if (!response.ok) throw await response.text();
    if (type.startsWith('application/json')) return response.json();
    return response.arrayBuffer();
  }
  async function listen(event, handler) {
    const handlerId = transformCallback(handler);
    const eventId = await invoke('plugin:event|listen', { event, handler: handlerId });
    return async () => {
      callbacks.delete(handlerId);
      await invoke('plugin:event|unlisten', { event, eventId });
    };
  }
  function deliver(id, value) {
    const callback = callbacks.get(id);
    if (callback) callback(value);
  }
  Object.defineProperty(window, '__LARKSPOOL_SHELL__', {
    value: Object.freeze({ invoke, listen, transformCallback, deliver }),
    writable: false, configurable: false,
  });
})();)JS";
}

// Only a plain left click on a link meant for a new window is taken over: target "_blank", Ctrl or
// Shift. It listens on the window while the click bubbles, so a page handler that prevented the
// default wins. A refusal by the program is swallowed.
std::string opener_script() {
  return R"JS((function () {
  window.addEventListener('click', (e) => {
    if (e.defaultPrevented || e.button !== 0 || e.metaKey || e.altKey) return;
    const a = e.target && e.target.closest ? e.target.closest('a') : null;
    if (!a || !a.href) return;
    if (!(a.target === '_blank' || e.ctrlKey || e.shiftKey)) return;
    let url;
    try { url = new URL(a.href, window.location.href); } catch (_) { return; }
    if (!['http:', 'https:', 'mailto:', 'tel:'].includes(url.protocol)) return;
    e.preventDefault();
    window.__LARKSPOOL_SHELL__.invoke('plugin:opener|open_url', { url: url.href }).catch(() => {});
  });
})();)JS";
}

// Both need the bridge at call time. alert does not block, and confirm returns a promise, so page
// code must await it: the promise itself is truthy even when the user cancels.
std::string dialog_script() {
  return R"JS((function () {
  const call = (args) => window.__LARKSPOOL_SHELL__.invoke('plugin:dialog|message', args);
  window.alert = (message) => { call({ message: String(message) }).catch(() => {}); };
  window.confirm = (message) => call({ message: String(message), buttons: 'OkCancel' });
})();)JS";
}

}  // namespace larkspool::shell
