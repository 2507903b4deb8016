#include "shell/gtk/bridge_script.h"

namespace vantorel::shell::gtk {

const std::string_view kBridgeScript = R"JS((() => {
  'use strict';
  if (window.__VANTOREL__) return;
  const handler = window.webkit.messageHandlers.vantorel;
  const post = handler.postMessage.bind(handler);
  const stringify = JSON.stringify;
  const parse = JSON.parse;
  const listeners = new Set();

  const errorText = (error) =>
    typeof error === 'string' ? error : (error && error.message !== undefined ? String(error.message) : String(error));

  function invoke(cmd, args = {}) {
    let message;
    try {
      message = stringify({ cmd: String(cmd), args: args === undefined ? {} : args });
    } catch (error) {
      return Promise.reject(errorText(error));
    }
    return post(message).then((reply) => parse(reply), (error) => { throw errorText(error); });
  }

  // The listener takes its place before the native side hears of it, so that what the native side
  // sends at once (the latest state of the event) finds it.
  async function listen(event, callback) {
    if (typeof callback !== 'function') throw 'listen: the handler must be a function';
    const listener = { event: String(event), callback, id: undefined };
    listeners.add(listener);
    try {
      listener.id = await invoke('event:listen', { event: listener.event });
    } catch (error) {
      listeners.delete(listener);
      throw error;
    }
    return listener.id;
  }

  async function unlisten(id) {
    await invoke('event:unlisten', { id });
    for (const listener of listeners) {
      if (listener.id === id) listeners.delete(listener);
    }
  }

  function dispatch(events) {
    for (const { event, payload: text } of Object.values(events)) {
      let payload;
      try {
        payload = parse(text);
      } catch (error) {
        console.error(error);
        continue;
      }
      for (const listener of listeners) {
        if (listener.event !== event) continue;
        try {
          listener.callback(payload, { event, id: listener.id });
        } catch (error) {
          console.error(error);
        }
      }
    }
  }

  Object.defineProperty(window, '__VANTOREL__', {
    value: Object.freeze({ invoke, listen, unlisten, __dispatch: dispatch }),
    writable: false,
    configurable: false,
    enumerable: false,
  });
})();
)JS";

}  // namespace vantorel::shell::gtk
