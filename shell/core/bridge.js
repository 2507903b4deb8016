// The page's part of the bridge, in the page's own script world: the pages' API, `invoke`, `listen`
// and `unlisten`, and the `__dispatch` function by which the native side delivers events. It meets
// the relay (bridge_relay.js) through DOM events on the document whose details are JSON texts.
// A function of the names: the page's global (`global`) and the two events (`call`, `reply`).
(names) => {
  'use strict';
  const { global, call: callEvent, reply: replyEvent } = names;
  if (window[global]) return;
  const stringify = JSON.stringify;
  const parse = JSON.parse;
  const page = document;
  const dispatchOn = EventTarget.prototype.dispatchEvent;
  const Call = CustomEvent;
  const fetchFrom = window.fetch.bind(window);
  const later = window.setTimeout.bind(window);
  const listeners = new Set();
  const calls = new Map();
  let nextCall = 1;

  const errorText = (error) =>
    typeof error === 'string' ? error : (error && error.message !== undefined ? String(error.message) : String(error));

  // A large text comes by reference, to be fetched once from the application's own origin.
  async function fetched(ref) {
    const response = await fetchFrom('/.bridge/payload/' + encodeURIComponent(ref));
    if (!response.ok) throw 'the bridge lost a payload';
    return response.text();
  }

  page.addEventListener(replyEvent, (event) => {
    let answer;
    try {
      answer = parse(event.detail);
    } catch {
      return;
    }
    const call = calls.get(answer.id);
    if (!call) return;
    calls.delete(answer.id);
    // Settled in a task of the page's own, not inside the reply's delivery: what a page changes
    // from there, WebKitGTK 2.54 may never show to assistive technology.
    later(() => {
      if (typeof answer.error === 'string') call.reject(answer.error);
      else if (typeof answer.ref === 'string') fetched(answer.ref).then(call.resolve, (error) => call.reject(errorText(error)));
      else call.resolve(answer.reply);
    });
  });

  function invoke(cmd, args = {}) {
    let message;
    try {
      message = stringify({ cmd: String(cmd), args: args === undefined ? {} : args });
    } catch (error) {
      return Promise.reject(errorText(error));
    }
    const id = nextCall++;
    return new Promise((resolve, reject) => {
      calls.set(id, { resolve, reject });
      // The relay takes a call by cancelling its event, so a call nobody took settles at once.
      const event = new Call(callEvent, { detail: stringify({ id, message }), cancelable: true });
      if (dispatchOn.call(page, event)) {
        calls.delete(id);
        reject('the bridge is not available');
      }
    }).then((reply) => parse(reply));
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

  // Settles once every listener has had its event, so that the next delivery waits for this one.
  async function dispatch(events) {
    for (const { event, payload: text, ref } of Object.values(events)) {
      let payload;
      try {
        payload = parse(typeof ref === 'string' ? await fetched(ref) : text);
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

  Object.defineProperty(window, global, {
    value: Object.freeze({ invoke, listen, unlisten, __dispatch: dispatch }),
    writable: false,
    configurable: false,
    enumerable: false,
  });
}
