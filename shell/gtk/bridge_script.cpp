#include "shell/gtk/bridge_script.h"

namespace vantorel::shell::gtk {

const std::string_view kBridgeScript = R"JS((() => {
  'use strict';
  if (window.__VANTOREL__) return;
  const handler = window.webkit.messageHandlers.vantorel;
  const post = handler.postMessage.bind(handler);
  const stringify = JSON.stringify;
  const parse = JSON.parse;
  const listeners = new Map();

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

  async function listen(event, callback) {
    if (typeof callback !== 'function') throw 'listen: the handler must be a function';
    const id = await invoke('event:listen', { event: String(event) });
    listeners.set(id, { event: String(event), callback });
    return id;
  }

  async function unlisten(id) {
    await invoke('event:unlisten', { id });
    listeners.delete(id);
  }

  function dispatch(event, payloadText) {
    const payload = parse(payloadText);
    for (const [id, listener] of listeners) {
      if (listener.event !== event) continue;
      try {
        listener.callback(payload, { event, id });
      } catch (error) {
        console.error(error);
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
