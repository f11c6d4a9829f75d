// Page-side halves of the bridge and of the open-external link interceptor. Both are added at
// document start, to app-origin top-level pages only.
#include "bridge/bridge.h"

namespace pennix::bridge {

// invoke numbers each call, posts it as JSON text and settles its promise from the JSON reply: ok
// gives reply.value, anything else rejects with reply.error. Undefined arguments travel as null,
// and arguments that cannot be serialised reject before anything is posted. listen wraps each
// handler in a fresh closure, so one function registered twice gets two entries and each returned
// unsubscriber removes only its own. dispatch walks a copy of the set, so handlers may unsubscribe
// meanwhile, and one that throws does not stop the rest.
std::string_view bridge_script() {
  static constexpr std::string_view kScript = R"JS((() => {
  if (window.pennixHost) return;
  const channel = window.webkit && window.webkit.messageHandlers &&
                  window.webkit.messageHandlers.pennixHost;
  if (!channel) return;
  let nextId = 1;
  const listeners = new Map();
  const invoke = (command, args) => {
    const id = nextId++;
    let text;
    try {
      text = JSON.stringify({ id, command: String(command), args: args === undefined ? null : args });
    } catch (e) {
      return Promise.reject(e);
    }
    return channel.postMessage(text).then((replyText) => {
      const reply = JSON.parse(replyText);
      if (reply.ok) return reply.value;
      throw new Error(reply.error);
    });
  };
  const listen = (event, handler) => {
    if (typeof handler !== "function")
      return Promise.reject(new TypeError("listen: handler must be a function"));
    let set = listeners.get(event);
    if (!set) listeners.set(event, (set = new Set()));
    const entry = (payload) => handler(payload);
    set.add(entry);
    return Promise.resolve(() => { set.delete(entry); });
  };
  const dispatch = (event, payload) => {
    const set = listeners.get(event);
    if (!set) return;
    for (const entry of [...set]) {
      try { entry(payload); } catch (e) { console.error(e); }
    }
  };
  Object.defineProperty(window, "pennixHost", {
    value: Object.freeze({ invoke, listen, dispatch, desktop: true }),
    writable: false, configurable: false, enumerable: false,
  });
})();)JS";
  return kScript;
}

std::string_view link_interceptor_script() {
  static constexpr std::string_view kScript = R"JS((() => {
  const start = () => {
    if (!document.body) return;
    document.body.addEventListener("click", (event) => {
      let node = event.target;
      while (node && !(node.nodeType === 1 && node.localName === "a")) node = node.parentNode;
      if (!node) return;
      const href = node.href && typeof node.href === "object" ? node.href.baseVal : node.href;
      if (!href || !/^(https?:\/\/|mailto:|tel:)/.test(href)) return;
      const target = node.target && typeof node.target === "object" ? node.target.baseVal : node.target;
      if (target !== "_blank") return;
      event.preventDefault();
      window.pennixHost.invoke("openExternal.open", { url: href })
        .catch((e) => console.error("[open-external]", e));
    });
  };
  if (document.readyState === "loading")
    document.addEventListener("DOMContentLoaded", start, { once: true });
  else
    start();
})();)JS";
  return kScript;
}

}  // namespace pennix::bridge
