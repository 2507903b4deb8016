// Loads the panel page as shipped (web/index.html, then web/app.js) into jsdom, with a fake
// bridge that records every call and answers from a table, and a fake clock that drives the
// page's Date and timers.

import { readFileSync } from 'node:fs';
import { JSDOM } from 'jsdom';
import { installClock } from './clock.mjs';

// A fixed zone away from UTC, so that day grouping must use local dates to pass.
process.env.TZ = 'Europe/Berlin';

const webDir = new URL('../../../web/', import.meta.url);
export const html = readFileSync(new URL('index.html', webDir), 'utf8');
export const appSource = readFileSync(new URL('app.js', webDir), 'utf8');

// Wednesday 5 March 2025, 21:05:00 local time.
export const NOW = new Date(2025, 2, 5, 21, 5, 0).getTime();

export const iso = (ms) => new Date(ms).toISOString();
export const secondsAgo = (s) => iso(NOW - s * 1000);

// A reply that makes the call fail with `text` (the bridge rejects with the error text).
export const fail = (text) => ({ [FAILURE]: text });
const FAILURE = Symbol('failure');

// A reply that stays pending until the test settles it.
export function deferred() {
  let resolve;
  let reject;
  const promise = new Promise((ok, no) => {
    resolve = ok;
    reject = no;
  });
  return { promise, resolve, reject, reply: () => promise };
}

// Lets pending promise callbacks and their follow-ups run.
export async function settle() {
  for (let i = 0; i < 5; i++) await new Promise((done) => setImmediate(done));
}

// The shared clock, advanced with the page's promise callbacks run after every timer.
function installSettlingClock(window, start) {
  const clock = installClock(window, start);
  clock.advance = async (ms) => {
    const end = clock.now + ms;
    while (clock.step(end)) await settle();
    clock.now = end;
    await settle();
  };
  return clock;
}

function fakeBridge(replies) {
  const calls = [];
  const listeners = new Map();
  let nextId = 1;
  const bridge = {
    invoke(cmd, rawArgs) {
      // The real bridge sends the arguments as JSON text; do the same so that what is
      // recorded is what the native side would receive.
      const args = JSON.parse(JSON.stringify(rawArgs === undefined ? {} : rawArgs));
      calls.push({ cmd, args });
      const key = cmd === 'vord_call' ? `${args.method} ${args.path}` : cmd;
      if (!(key in replies)) return Promise.reject(`no reply scripted for ${key}`);
      const entry = replies[key];
      return Promise.resolve(typeof entry === 'function' ? entry(args) : entry).then((value) => {
        if (value && typeof value === 'object' && FAILURE in value) throw value[FAILURE];
        return structuredClone(value);
      });
    },
    listen(event, handler) {
      const id = nextId++;
      listeners.set(id, { event, handler });
      return Promise.resolve(id);
    },
    unlisten(id) {
      listeners.delete(id);
      return Promise.resolve();
    },
  };
  const emit = (event, payload) => {
    for (const [id, listener] of listeners) {
      // As the bridge does: the payload first, then what the event was.
      if (listener.event === event) listener.handler(structuredClone(payload), { event, id });
    }
  };
  return { bridge, calls, listeners, emit };
}

// The page's visibility as the web view reports it: the document's `hidden` and
// `visibilityState`, with a `visibilitychange` event on each change, as when the native window is
// shown or hidden.
function installVisibility(window, visible) {
  const view = { visible };
  const { document } = window;
  Object.defineProperty(document, 'hidden', { get: () => !view.visible });
  Object.defineProperty(document, 'visibilityState', { get: () => (view.visible ? 'visible' : 'hidden') });
  view.set = (value) => {
    if (view.visible === value) return;
    view.visible = value;
    document.dispatchEvent(new window.Event('visibilitychange'));
  };
  return view;
}

// A stand-in for IntersectionObserver, which jsdom lacks: `intersect(element)` reports an observed
// element as near the view; observing an element reports it at once, as the real one does, near
// or not as `near(element)` says (false unless a test replaces it).
export function fakeIntersectionObserver(window) {
  const observers = new Set();
  const fake = { observers, near: () => false };
  fake.intersect = (target) => {
    for (const observer of [...observers]) {
      if (observer.targets.has(target)) observer.report(target, true);
    }
  };
  window.IntersectionObserver = class {
    constructor(callback, options) {
      this.callback = callback;
      this.options = options;
      this.targets = new Set();
      observers.add(this);
    }
    observe(target) {
      this.targets.add(target);
      this.report(target, fake.near(target));
    }
    unobserve(target) {
      this.targets.delete(target);
    }
    disconnect() {
      this.targets.clear();
      observers.delete(this);
    }
    report(target, isIntersecting) {
      this.callback([{ target, isIntersecting }], this);
    }
  };
  return fake;
}

// A stand-in for matchMedia, which jsdom lacks: each query answers whether it is in `matching`,
// and `set(query, matches)` changes that and tells the query's listeners.
function fakeMedia(window, matching) {
  const lists = new Map();
  window.matchMedia = (query) => {
    if (!lists.has(query)) {
      const listeners = [];
      lists.set(query, {
        media: query,
        matches: matching.includes(query),
        addEventListener: (type, listener) => type === 'change' && listeners.push(listener),
        listeners,
      });
    }
    return lists.get(query);
  };
  return {
    set(query, matches) {
      const list = window.matchMedia(query);
      list.matches = matches;
      for (const listener of list.listeners) listener({ matches, media: query });
    },
  };
}

// Opens the page. `replies` maps a command name, or "METHOD path" for vord_call, to a value,
// a function of the arguments, a `fail(text)` or a pending promise. `bridge: false` leaves the
// page without the native bridge (preview mode). `visible: false` loads it hidden, as the app
// does; `platform` stands in for `navigator.platform`; `intersection: true` gives the page a fake
// IntersectionObserver (`panel.intersection`); `media` lists the media queries that match, as the
// desktop's settings would make them (`panel.media.set(query, matches)` changes one later).
export async function openPanel({
  replies = {}, bridge = true, userAgent, platform, search = '', start = NOW, visible = true, intersection = false,
  media = [],
} = {}) {
  const dom = new JSDOM(html, { url: `https://localhost/index.html${search}`, runScripts: 'outside-only' });
  const { window } = dom;
  const clock = installSettlingClock(window, start);
  const view = installVisibility(window, visible);
  const observer = intersection ? fakeIntersectionObserver(window) : null;
  const queries = fakeMedia(window, media);
  if (userAgent) Object.defineProperty(window.navigator, 'userAgent', { get: () => userAgent });
  if (platform !== undefined) Object.defineProperty(window.navigator, 'platform', { get: () => platform });
  const table = { status: { state: 'idle', activity: [] }, ...replies };
  const fake = fakeBridge(table);
  if (bridge) window.__VANTOREL__ = fake.bridge;
  window.eval(appSource);
  await settle();

  const document = window.document;
  const $ = (selector) => document.querySelector(selector);
  const panel = {
    window,
    document,
    clock,
    calls: fake.calls,
    $,
    $$: (selector) => Array.from(document.querySelectorAll(selector)),
    text: (selector) => $(selector).textContent,
    // Shown when neither the element nor any ancestor carries `hidden`.
    shown: (selector) => {
      for (let node = $(selector); node; node = node.parentElement) if (node.hidden) return false;
      return true;
    },
    // Calls of one command (or of one "METHOD path" through vord_call).
    callsOf: (key) =>
      fake.calls.filter((c) => (c.cmd === 'vord_call' ? `${c.args.method} ${c.args.path}` : c.cmd) === key),
    emit: async (event, payload) => {
      fake.emit(event, payload);
      await settle();
    },
    click: async (selector) => {
      const node = typeof selector === 'string' ? $(selector) : selector;
      node.click();
      await settle();
    },
    selectTab: async (tab) => {
      $(`#tabs button[data-tab="${tab}"]`).click();
      await settle();
    },
    focus: async () => {
      window.dispatchEvent(new window.Event('focus'));
      await settle();
    },
    // Replaces the scripted reply of a command for the calls that follow.
    reply: (key, value) => {
      table[key] = value;
    },
    listeners: fake.listeners,
    intersection: observer,
    media: queries,
    // Shows or hides the page as the native window does.
    setVisible: async (value) => {
      view.set(value);
      await settle();
    },
    // Closes the panel and opens it again as the app does: the page loses focus and is hidden,
    // then is shown and gets the two focus events the web view sends for one opening.
    reopen: async () => {
      window.dispatchEvent(new window.Event('blur'));
      view.set(false);
      await settle();
      view.set(true);
      window.dispatchEvent(new window.Event('focus'));
      window.dispatchEvent(new window.Event('focus'));
      await settle();
    },
  };
  return panel;
}

// The visible views below the header, by id.
export function views(panel) {
  return ['pairing', 'tabs', 'tab-now', 'tab-history', 'tab-permissions', 'tab-settings'].filter((id) =>
    panel.shown(`#${id}`)
  );
}

// The children of an element as [kind, text] pairs: "text" for text nodes, else the tag name.
export function pieces(node) {
  return Array.from(node.childNodes).map((child) => [
    child.nodeType === 3 ? 'text' : child.tagName.toLowerCase(),
    child.textContent,
  ]);
}
