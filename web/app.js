'use strict';

(function () {
  const DEFAULT_SERVER = 'https://api.vantorel.app';

  const REFRESH_MS = 15000;
  // Long lists (History, the Now tab's activity) build this many rows at a time, the next ones
  // as they come near the view.
  const ROW_CHUNK = 30;
  const PERMISSION_RECHECK_MS = 3000;
  const DISARM_MS = 4000;
  const DAY_MS = 86400000;

  // Pill label and style class for each daemon state; anything else reads as starting.
  const STATES = {
    unpaired: ['Not connected', ''],
    offline: ['Offline', ''],
    paused: ['Paused', 'paused'],
    idle: ['Connected', 'on'],
    working: ['Working', 'busy'],
    sharing: ['Screen shared', 'alert'],
    controlling: ['In control', 'alert'],
    starting: ['Starting', ''],
    unavailable: ['Not running', 'alert'],
  };

  const TABS = ['now', 'history', 'permissions', 'settings'];

  const SVG_NS = 'http://www.w3.org/2000/svg';

  // The drawings of the badge icons, on a 24 by 24 view box; they become one sprite at start.
  const ICONS = {
    command:
      '<path fill-rule="evenodd" d="M5 4h14a3 3 0 0 1 3 3v10a3 3 0 0 1-3 3H5a3 3 0 0 1-3-3V7a3 3 0 0 1 3-3zm0 1.8A1.2 1.2 0 0 0 3.8 7v10A1.2 1.2 0 0 0 5 18.2h14a1.2 1.2 0 0 0 1.2-1.2V7A1.2 1.2 0 0 0 19 5.8z"/>' +
      '<path d="M6.3 8.7l4 3.3-4 3.3-1.1-1.3 2.4-2-2.4-2z"/><rect x="11.5" y="14" width="6" height="1.8" rx=".9"/>',
    app:
      '<rect x="3" y="3" width="8" height="8" rx="2"/><rect x="13" y="3" width="8" height="8" rx="2"/>' +
      '<rect x="3" y="13" width="8" height="8" rx="2"/><rect x="13" y="13" width="8" height="8" rx="2"/>',
    screenshot:
      '<path fill-rule="evenodd" d="M9 4h6l1.5 2.5H19a3 3 0 0 1 3 3V17a3 3 0 0 1-3 3H5a3 3 0 0 1-3-3V9.5a3 3 0 0 1 3-3h2.5zM12 9a4.2 4.2 0 1 0 0 8.4A4.2 4.2 0 0 0 12 9z"/>' +
      '<circle cx="12" cy="13.2" r="2.4"/>',
    files:
      '<path d="M6 2h7.5v5a1.5 1.5 0 0 0 1.5 1.5h5V20a2 2 0 0 1-2 2H6a2 2 0 0 1-2-2V4a2 2 0 0 1 2-2z"/>' +
      '<path d="M15.2 2.4l4.4 4.4h-3.8a.6.6 0 0 1-.6-.6z"/>',
    control: '<path d="M5 2.5l14 10.6-6.2.9 3.6 6.9-2.6 1.4-3.6-7L5 19.6z"/>',
    screen:
      '<path fill-rule="evenodd" d="M4 3h16a2 2 0 0 1 2 2v10a2 2 0 0 1-2 2H4a2 2 0 0 1-2-2V5a2 2 0 0 1 2-2zM3.8 4.8v10.4h16.4V4.8z"/>' +
      '<circle cx="12" cy="10" r="2.6"/><path d="M10 17h4l.5 2.5H16a1 1 0 0 1 0 2H8a1 1 0 0 1 0-2h1.5z"/>',
    stop: '<rect x="5" y="5" width="14" height="14" rx="3"/>',
    pause: '<rect x="6" y="4" width="4" height="16" rx="1.5"/><rect x="14" y="4" width="4" height="16" rx="1.5"/>',
    ok: '<path d="M9.5 16.2 4.8 11.5l-1.6 1.6 6.3 6.3L21 7.9l-1.6-1.6z"/>',
    no:
      '<path fill-rule="evenodd" d="M12 2a10 10 0 1 0 0 20 10 10 0 0 0 0-20zm0 2.2a7.8 7.8 0 0 1 4.9 1.7L5.9 16.9A7.8 7.8 0 0 1 12 4.2zm0 15.6a7.8 7.8 0 0 1-4.9-1.7L18.1 7.1a7.8 7.8 0 0 1-6.1 12.7z"/>',
  };

  const PERMISSIONS = [
    ['screen', 'Screen Recording', 'Screenshots, and showing agents your screen when you share it.'],
    ['accessibility', 'Accessibility', 'The mouse and keyboard, when you let an agent take control.'],
    ['automation', 'Automation', 'Using apps (Notes, Mail, Xcode…). macOS asks once for each app.'],
  ];

  const $ = (id) => document.getElementById(id);

  const page = {
    tab: 'now',
    last: { state: 'starting', activity: [] },
    // Status events received so far: a status reply that a later event overtook is not drawn.
    statusEvents: 0,
    word: 'Mac',
    armed: false,
    disarmTimer: null,
    // The control that last had the focus, and the view it was in.
    focus: null,
    focusView: null,
  };

  // What the History tab shows now: the reply it was drawn from (with the day it was drawn on),
  // and how to stop building the rows further down. The Now tab's activity list keeps the same
  // stop, and how many rows it had built, so a redraw keeps the rows a person has scrolled to.
  // `load` counts the loads begun, so that only the newest one's answer is drawn.
  const history = { key: null, stop: null, load: 0 };
  const now = { stop: null, built: 0 };

  let call = null;

  // ---- small helpers ----

  function isObject(value) {
    return typeof value === 'object' && value !== null && !Array.isArray(value);
  }

  function has(table, key) {
    return typeof key === 'string' && Object.prototype.hasOwnProperty.call(table, key);
  }

  // The characters that embed, override or isolate a run of text, or mark its direction: in a
  // daemon's text they could reorder what the person reads ("\u202eevil\u202c gnp.exe" shown as
  // "live gnp.exe"), so each shows as a visible mark instead.
  const BIDI_CONTROLS = /[\u202a-\u202e\u2066-\u2069\u200e\u200f\u061c]/g;
  const BIDI_MARK = '\ufffd';

  function shownText(value) {
    return value.replace(BIDI_CONTROLS, BIDI_MARK);
  }

  // A member that should be text: a text as it is (bidirectional controls marked), a number as
  // written, anything else as missing (objects and arrays never reach a text conversion, which
  // could throw).
  function text(value) {
    if (typeof value === 'string') return shownText(value);
    if (typeof value === 'number' && Number.isFinite(value)) return String(value);
    return '';
  }

  function errorText(err) {
    if (isObject(err) && typeof err.message === 'string') return shownText(err.message);
    return shownText(String(err));
  }

  // A daemon's text that shares a line with other text, in a bidirectional isolate of its own, so
  // that neither changes the order in which the other reads. A text alone in its block is
  // already isolated by the block.
  function isolated(value) {
    return el('bdi', '', value);
  }

  function el(tag, className, text) {
    const node = document.createElement(tag);
    if (className) node.className = className;
    if (text !== undefined) node.textContent = text;
    return node;
  }

  // One drawing of each icon, as a symbol of a hidden sprite; each badge shows it by reference, so
  // no badge parses markup. Filled by `addIconSprite` at start.
  const iconUses = {};

  function addIconSprite() {
    const sprite = document.createElementNS(SVG_NS, 'svg');
    sprite.setAttribute('hidden', '');
    sprite.setAttribute('aria-hidden', 'true');
    sprite.innerHTML = Object.keys(ICONS)
      .map((key) => '<symbol id="icon-' + key + '" viewBox="0 0 24 24">' + ICONS[key] + '</symbol>')
      .join('');
    document.body.append(sprite);
    for (const key of Object.keys(ICONS)) {
      const icon = document.createElementNS(SVG_NS, 'svg');
      icon.setAttribute('viewBox', '0 0 24 24');
      icon.setAttribute('fill', 'currentColor');
      icon.setAttribute('aria-hidden', 'true');
      const use = document.createElementNS(SVG_NS, 'use');
      use.setAttribute('href', '#icon-' + key);
      icon.append(use);
      iconUses[key] = icon;
    }
  }

  function badge(kind, extraClass) {
    const node = el('span', extraClass ? 'badge ' + extraClass : 'badge');
    node.append(iconUses[has(ICONS, kind) ? kind : 'command'].cloneNode(true));
    return node;
  }

  // Plain text with `code` runs; data never becomes markup.
  function whatText(target, value) {
    const content = text(value);
    const pieces = content ? content.split('`') : [];
    pieces.forEach((piece, i) => {
      if (i % 2 === 0) {
        if (piece) target.append(document.createTextNode(piece));
      } else {
        target.append(el('code', '', piece));
      }
    });
    return target;
  }

  function timeOf(value) {
    const written = text(value);
    if (!written) return null;
    const ms = new Date(written).getTime();
    return Number.isFinite(ms) ? ms : null;
  }

  // Elapsed time since `value`, or "" when it is not a time.
  function ago(value) {
    const start = timeOf(value);
    if (start === null) return '';
    const seconds = Math.max(0, Math.round((Date.now() - start) / 1000));
    if (seconds < 60) return seconds + 's';
    if (seconds < 3600) return Math.floor(seconds / 60) + ' min';
    return Math.floor(seconds / 3600) + ' h ' + Math.floor((seconds % 3600) / 60) + ' min';
  }

  function clock(value) {
    const at = timeOf(value);
    if (at === null) return '';
    return new Date(at).toLocaleTimeString([], { hour: '2-digit', minute: '2-digit' });
  }

  function host(url) {
    return text(url).replace(/^https?:\/\//, '').replace(/\/$/, '');
  }

  function dayKey(ms) {
    const d = new Date(ms);
    return d.getFullYear() + '-' + d.getMonth() + '-' + d.getDate();
  }

  function dayHeading(ms) {
    const now = Date.now();
    const key = dayKey(ms);
    if (key === dayKey(now)) return 'Today';
    if (key === dayKey(now - DAY_MS)) return 'Yesterday';
    return new Date(ms).toLocaleDateString(undefined, { weekday: 'long', month: 'short', day: 'numeric' });
  }

  function tabButtons() {
    return Array.from(document.querySelectorAll('#tabs button[data-tab]'));
  }

  // ---- status view ----

  function whereLine(state, status) {
    if (state === 'unpaired') return ['Not connected yet'];
    if (state === 'unavailable') return ["vord isn't running"];
    const name = text(status.name);
    if (!name) return ['Starting…'];
    const server = host(status.server);
    return server ? [isolated(name), ' · ', isolated(server)] : [isolated(name)];
  }

  // Every record is kept as the last status; a hidden panel draws nothing and catches up the
  // moment it is shown, so the daemon's once-a-second records cost nothing while nobody looks.
  function render(record) {
    page.last = isObject(record) ? record : {};
    if (!document.hidden) draw(page.last);
  }

  // How to draw the reply of a status call made now: not at all when a status event came while it
  // was on its way, as the event is the newer record.
  function renderStatusReply() {
    const events = page.statusEvents;
    return (reply) => {
      if (page.statusEvents === events) render(reply);
    };
  }

  function draw(status) {
    const state = typeof status.state === 'string' ? status.state : 'starting';
    const [label, pillClass] = STATES[has(STATES, state) ? state : 'starting'];

    const pill = $('pill');
    pill.className = pillClass ? 'pill ' + pillClass : 'pill';
    // The pill is a live region and the daemon's record comes every second: writing the same
    // label again would have it read out again.
    const pillLabel = pill.querySelector('b');
    if (pillLabel.textContent !== label) pillLabel.textContent = label;
    $('where').replaceChildren(...whereLine(state, status));

    showProblem(state === 'unavailable' && isObject(status.problem) ? status.problem : null);
    const paired = state !== 'unpaired' && state !== 'starting' && state !== 'unavailable';
    $('pairing').hidden = state !== 'unpaired';
    $('tabs').hidden = !paired;
    for (const button of tabButtons()) {
      const selected = button.dataset.tab === page.tab;
      button.classList.toggle('on', selected);
      button.setAttribute('aria-selected', String(selected));
      // Only the selected tab is a Tab stop; the arrow keys move between the tabs.
      button.tabIndex = selected ? 0 : -1;
    }
    for (const tab of TABS) $('tab-' + tab).hidden = !(paired && page.tab === tab);
    if (paired) renderNow(status, state === 'paused');
    keepFocus();
  }

  // The app's own account of a daemon it cannot keep running: what is wrong, and the log.
  function showProblem(problem) {
    $('problem').hidden = !problem;
    if (!problem) return;
    $('problem-summary').textContent = text(problem.summary);
    $('problem-detail').textContent = text(problem.detail);
    $('problem-log').textContent = text(problem.log);
  }

  function renderNow(status, paused) {
    const activity = Array.isArray(status.activity) ? status.activity : [];
    if (now.stop) now.stop();
    let index = 0;
    const next = () => {
      const end = Math.min(activity.length, index + ROW_CHUNK);
      const rows = activity.slice(index, end).map(activityItem);
      index = end;
      now.built = index;
      return rows;
    };
    next.done = () => index >= activity.length;
    now.stop = buildRows($('activity'), $('tab-now'), next, now.built);
    $('nothing').hidden = activity.length > 0 || paused;
    $('stop').hidden = activity.length === 0;
    $('paused-card').hidden = !paused;
    $('pause-row').hidden = paused;
    if (paused) $('paused-until').textContent = pausedText(status.pausedUntil);
  }

  function pausedText(until) {
    const told = 'Agents are told the ' + page.word + ' is paused.';
    if (until === 'resume') return 'Until you resume. ' + told;
    const time = clock(until);
    return time ? 'Until ' + time + '. ' + told : told;
  }

  function activityItem(entry) {
    const item = isObject(entry) ? entry : {};
    const kind = typeof item.kind === 'string' ? item.kind : '';
    const alert = kind === 'control' || kind === 'screen';
    const li = el('li', alert ? 'item alert' : 'item');
    const body = el('div', 'item-body');
    const who = text(item.who) || (kind === 'screen' ? 'Screen share' : 'An agent');
    const elapsed = ago(item.since);
    const since = !elapsed ? '' : kind === 'control' ? 'for ' + elapsed : elapsed + ' ago';
    body.append(el('div', 'who', who), whatText(el('div', 'what'), item.what), el('div', 'since', since));
    li.append(badge(kind), body);
    return li;
  }

  // ---- tabs ----

  function selectTab(tab) {
    page.tab = tab;
    render(page.last);
    if (tab === 'history') loadHistory();
    else if (tab === 'permissions') loadPermissions();
    else if (tab === 'settings') loadSettings();
  }

  // The tab bar's keys: Left and Right step to the neighbouring tab (round the ends), Home and
  // End to the first and last; the tab reached is selected and takes the focus.
  function tabKey(event) {
    const offered = tabButtons().filter((button) => !button.hidden);
    const at = offered.indexOf(event.target);
    if (at < 0) return;
    const last = offered.length - 1;
    const steps = { ArrowLeft: at === 0 ? last : at - 1, ArrowRight: at === last ? 0 : at + 1, Home: 0, End: last };
    if (!has(steps, event.key)) return;
    event.preventDefault();
    const target = offered[steps[event.key]];
    if (target.dataset.tab !== page.tab) selectTab(target.dataset.tab);
    target.focus();
  }

  // While a load runs the tab says so: in place of the rows when none are drawn yet (the first
  // load, or one after a failure), else the rows stay and the tab is marked busy.
  function loadHistory() {
    const load = ++history.load;
    const tab = $('tab-history');
    tab.setAttribute('aria-busy', 'true');
    if (history.key === null) showHistoryBlock('status', [el('p', 'muted', 'Loading the history…')]);
    const newest = (draw) => (value) => {
      if (load !== history.load) return;
      tab.removeAttribute('aria-busy');
      draw(value);
    };
    call('vord_call', { method: 'GET', path: '/history?limit=300' }).then(
      newest((reply) => showHistory(Array.isArray(reply) ? reply : [])),
      newest((err) => {
        const retry = el('button', 'small secondary', 'Try again');
        retry.addEventListener('click', loadHistory);
        showHistoryBlock('alert', [el('div', 'strong', "Couldn't load the history"), el('p', 'muted', errorText(err)), retry]);
      })
    );
  }

  // A block in place of the rows, which are then no longer drawn from any reply.
  function showHistoryBlock(role, content) {
    stopHistoryRows();
    history.key = null;
    $('history-empty').hidden = true;
    const block = el('div', 'empty');
    block.setAttribute('role', role);
    block.append(...content);
    $('history').replaceChildren(block);
    keepFocus();
  }

  function stopHistoryRows() {
    if (history.stop) history.stop();
    history.stop = null;
  }

  // Draws the entries unless the list already shows this very reply on this very day (the
  // headings "Today" and "Yesterday" move on at midnight).
  function showHistory(entries) {
    const key = dayKey(Date.now()) + ' ' + JSON.stringify(entries);
    if (key === history.key) return;
    history.key = key;
    stopHistoryRows();
    $('history-empty').hidden = entries.length > 0;
    history.stop = buildRows($('history'), $('tab-history'), historyRows(entries));
    keepFocus();
  }

  // Fills `list` with the rows `next` gives, a chunk per call: at once enough chunks for
  // `atLeast` rows, the rest when a marker after the last built row comes within a screen of
  // `root`'s view; the scroll bar is hidden, so the growing list looks the same as a whole one.
  // Returns what stops the building.
  function buildRows(list, root, next, atLeast = 0) {
    const rows = next();
    while (!next.done() && rows.length < atLeast) rows.push(...next());
    list.replaceChildren(...rows);
    if (next.done()) return () => {};
    if (typeof IntersectionObserver !== 'function') {
      while (!next.done()) list.append(...next());
      return () => {};
    }
    const marker = el('span');
    list.append(marker);
    const watcher = new IntersectionObserver(
      (seen) => {
        if (!seen.some((entry) => entry.isIntersecting)) return;
        watcher.unobserve(marker);
        marker.before(...next());
        if (next.done()) {
          marker.remove();
          watcher.disconnect();
        } else {
          // Observing again reports at once whether the marker is still near the view.
          watcher.observe(marker);
        }
      },
      { root, rootMargin: '0px 0px 600px 0px' }
    );
    watcher.observe(marker);
    return () => watcher.disconnect();
  }

  // The entries as headings and rows, ROW_CHUNK entries per call, in the order received.
  function historyRows(entries) {
    let index = 0;
    let previousDay = null;
    const next = () => {
      const rows = [];
      const end = Math.min(entries.length, index + ROW_CHUNK);
      for (; index < end; index++) {
        const raw = entries[index];
        const entry = isObject(raw) ? raw : {};
        const at = timeOf(entry.at);
        // An entry without a readable time stays under the heading before it.
        if (at !== null && dayKey(at) !== previousDay) {
          previousDay = dayKey(at);
          const heading = el('div', 'day', dayHeading(at));
          heading.setAttribute('role', 'heading');
          heading.setAttribute('aria-level', '2');
          rows.push(heading);
        }
        rows.push(historyItem(entry));
      }
      return rows;
    };
    next.done = () => index >= entries.length;
    return next;
  }

  function historyItem(entry) {
    const result = text(entry.result);
    const bad = result === 'failed' || result === 'refused';
    const row = el('div', bad ? 'h-item bad' : 'h-item');
    const body = el('div', 'item-body');
    const meta = el('div', 'h-meta');
    // Blocks, not spans: the engine leaves the text of a flex row's spans out of what it tells
    // screen readers.
    meta.append(el('div', '', clock(entry.at)));
    const who = text(entry.who);
    if (who) {
      const line = el('div', '', '· ');
      line.append(isolated(who));
      meta.append(line);
    }
    if (result && result !== 'ok') meta.append(el('div', bad ? 'chip bad' : 'chip', result));
    const detail = text(entry.detail);
    if (detail) meta.append(el('div', '', detail));
    body.append(whatText(el('div', 'what'), entry.what), meta);
    row.append(badge(entry.kind), body);
    return row;
  }

  function loadPermissions() {
    call('vord_call', { method: 'GET', path: '/permissions' })
      .then(
        (reply) => (isObject(reply) ? reply : {}),
        () => ({})
      )
      .then((granted) => {
        $('permissions').replaceChildren(...PERMISSIONS.map(([key, name, explanation]) => permissionRow(key, name, explanation, granted[key] === true)));
        keepFocus();
      });
  }

  function permissionRow(key, name, explanation, granted) {
    const automation = key === 'automation';
    const li = el('li', 'item perm');
    const body = el('div', 'item-body');
    body.append(el('div', 'who', name), el('div', 'since', explanation));
    const label = automation ? 'Review' : granted ? 'Settings' : 'Allow…';
    const button = el('button', !automation && !granted ? 'small primary' : 'small secondary', label);
    button.addEventListener('click', () => {
      call('vord_call', { method: 'POST', path: '/permissions/open', body: { which: key } }).then(
        () => setTimeout(loadPermissions, PERMISSION_RECHECK_MS),
        () => {}
      );
    });
    const icon = automation ? badge('app', 'no') : granted ? badge('ok', 'ok') : badge('no', 'no');
    li.append(icon, body, button);
    return li;
  }

  function loadSettings() {
    const status = page.last;
    $('set-name').textContent = text(status.name);
    $('set-server').textContent = host(status.server);
    const version = text(status.version);
    const updating = text(status.updating);
    if (updating) $('set-version').replaceChildren(isolated(version), ' → ', isolated(updating));
    else $('set-version').textContent = version;
    const login = $('login');
    call('login_item', {}).then(
      (enabled) => {
        login.checked = enabled === true;
      },
      () => {
        login.checked = false;
      }
    );
  }

  // ---- focus ----

  // The controls a Tab press reaches, in document order.
  function tabStops() {
    return Array.from(document.querySelectorAll('button, input, [tabindex]')).filter(
      (node) => node.tabIndex >= 0 && !node.disabled && !node.closest('[hidden]')
    );
  }

  // Where the focus belongs when the panel opens: the code field while pairing, else the
  // selected tab; nothing while only the header shows.
  function openingTarget() {
    if (!$('pairing').hidden) return $('code');
    if (!$('tabs').hidden) return tabButtons().find((button) => button.dataset.tab === page.tab) || null;
    return null;
  }

  function focusOnOpening() {
    const target = openingTarget();
    if (target) target.focus();
  }

  function shown(node) {
    return node.isConnected && !node.closest('[hidden]');
  }

  // After a redraw hid or removed the focused control, the focus goes to the nearest control of
  // the same view (the next one, else the one before), or where an opening would put it; so it
  // does when a view with controls comes up before anything had the focus. A control that is
  // still shown keeps its claim, even while disabled or after a click elsewhere.
  function keepFocus() {
    const active = document.activeElement;
    if (active && active !== document.body && shown(active)) return;
    const lost = page.focus;
    if (lost && shown(lost)) return;
    let target = null;
    if (lost) {
      const view = lost.isConnected ? lost.closest('main') : page.focusView;
      const near = view && shown(view) ? tabStops().filter((node) => view.contains(node)) : [];
      const after = lost.isConnected
        ? near.filter((node) => lost.compareDocumentPosition(node) & Node.DOCUMENT_POSITION_FOLLOWING)
        : near;
      target = after[0] || near[near.length - 1] || null;
    }
    target = target || openingTarget();
    if (target) target.focus();
  }

  // Tab from the last control goes round to the first, and Shift+Tab from the first to the last,
  // so no Tab stop lands outside the page's controls.
  function wrapTab(event) {
    if (event.key !== 'Tab' || event.altKey || event.ctrlKey || event.metaKey) return;
    const stops = tabStops();
    if (stops.length === 0) return;
    const at = stops.indexOf(document.activeElement);
    const first = stops[0];
    const last = stops[stops.length - 1];
    let target = null;
    if (at < 0) target = event.shiftKey ? last : first;
    else if (event.shiftKey && at === 0) target = last;
    else if (!event.shiftKey && at === stops.length - 1) target = first;
    if (!target) return;
    event.preventDefault();
    target.focus();
  }

  // ---- controls ----

  function attachNow() {
    const stop = $('stop');
    stop.addEventListener('click', () => {
      stop.disabled = true;
      call('stop_all', {})
        .then(render, () => {})
        .finally(() => {
          stop.disabled = false;
        });
    });
    for (const button of document.querySelectorAll('[data-pause]')) {
      button.addEventListener('click', () => {
        const value = button.dataset.pause;
        pause(value === 'resume' ? null : Number(value));
      });
    }
    $('resume').addEventListener('click', () => pause(0));
  }

  function pause(minutes) {
    call('vord_call', { method: 'POST', path: '/pause', body: { minutes } }).then(render, () => {});
  }

  function attachSettings() {
    const login = $('login');
    login.addEventListener('change', () => {
      const wanted = login.checked;
      call('login_item', { enabled: wanted }).then(
        (enabled) => {
          login.checked = enabled === true;
        },
        () => {
          login.checked = !wanted;
        }
      );
    });

    $('pointer-demo').addEventListener('click', () => {
      call('vord_call', { method: 'POST', path: '/pointer/demo' }).catch(() => {});
    });

    const unpair = $('unpair');
    unpair.addEventListener('click', () => {
      if (!page.armed) {
        page.armed = true;
        unpair.textContent = 'Click again to disconnect';
        clearTimeout(page.disarmTimer);
        page.disarmTimer = setTimeout(() => {
          page.armed = false;
          unpair.textContent = 'Disconnect this ' + page.word;
        }, DISARM_MS);
        return;
      }
      // Confirmed: one unpair per arming; the timer still restores the label.
      page.armed = false;
      page.tab = 'now';
      call('vord_call', { method: 'POST', path: '/unpair' }).then(render, () => {});
    });

    $('quit').addEventListener('click', () => {
      call('quit', {}).catch(() => {});
    });
  }

  function attachPairing() {
    const change = $('server-change');
    const editor = $('server-edit');
    const server = $('server');
    change.addEventListener('click', () => {
      if (editor.hidden) {
        editor.hidden = false;
        change.textContent = "Use vantorel's";
        server.focus();
      } else {
        editor.hidden = true;
        change.textContent = 'Change';
        server.value = '';
      }
    });

    const code = $('code');
    const button = $('pair-btn');
    $('pair-form').addEventListener('submit', (event) => {
      event.preventDefault();
      if (button.disabled) return;
      button.disabled = true;
      showPairError(null);
      call('pair', { code: code.value.trim().toUpperCase(), server: server.value.trim() || DEFAULT_SERVER })
        .then(
          (reply) => {
            render(reply);
            code.value = '';
          },
          (err) => showPairError(errorText(err))
        )
        .finally(() => {
          button.disabled = false;
        });
    });
  }

  // The pairing error, or none: while it shows, the code field is marked invalid and described
  // by it. It is an alert, so the text is written once it is shown, to be read out each time.
  function showPairError(message) {
    const error = $('pair-error');
    const code = $('code');
    error.hidden = message === null;
    error.textContent = message === null ? '' : message;
    if (message === null) {
      code.setAttribute('aria-invalid', 'false');
      code.removeAttribute('aria-describedby');
    } else {
      code.setAttribute('aria-invalid', 'true');
      code.setAttribute('aria-describedby', 'pair-error');
    }
  }

  // ---- host ----

  // What the page calls the computer it runs on: "PC" on Windows, "computer" on Linux (but not
  // Android), "Mac" elsewhere.
  function machineWord() {
    const agent = String(navigator.userAgent);
    if (agent.includes('Windows')) return 'PC';
    const host = String(navigator.platform) + ' ' + agent;
    if (host.includes('Linux') && !host.includes('Android')) return 'computer';
    return 'Mac';
  }

  // Off the Mac the page says the host's word for the computer and hides the Permissions tab,
  // whose rows are macOS privacy settings.
  function adaptToHost() {
    page.word = machineWord();
    if (page.word === 'Mac') return;
    const walker = document.createTreeWalker(document.body, NodeFilter.SHOW_TEXT);
    for (let node = walker.nextNode(); node; node = walker.nextNode()) {
      node.nodeValue = node.nodeValue.replace(/\bMac\b/g, page.word);
    }
    for (const button of tabButtons()) {
      if (button.dataset.tab === 'permissions') button.hidden = true;
    }
  }

  function bridgeCaller(bridge) {
    return (command, args) => new Promise((resolve, reject) => Promise.resolve(bridge.invoke(command, args)).then(resolve, reject));
  }

  // ---- preview mode: sample answers when the page runs outside the app ----

  function previewCaller() {
    const state = new URLSearchParams(location.search).get('state') || 'working';
    return (command, args) => Promise.resolve(previewAnswer(state, command, isObject(args) ? args : {}));
  }

  function previewAnswer(state, command, args) {
    const now = Date.now();
    const iso = (offsetMs) => new Date(now + offsetMs).toISOString();
    const base = { version: '0.5.2', server: DEFAULT_SERVER, name: "Robin's MacBook Air" };

    if (command === 'login_item') return true;
    if (command === 'status') {
      if (state === 'unpaired') return { version: '0.5.2', state: 'unpaired', activity: [] };
      const status = Object.assign({}, base, { state, activity: previewActivity(state, iso) });
      if (state === 'paused') status.pausedUntil = iso(3600000);
      return status;
    }
    if (command === 'vord_call' && typeof args.path === 'string') {
      if (args.path.startsWith('/history')) return previewHistory(iso);
      if (args.path === '/permissions') return { screen: true, accessibility: false };
    }
    return Object.assign({}, base, { state: 'idle', activity: [] });
  }

  function previewActivity(state, iso) {
    if (state === 'working') {
      return [{ id: 'a1', kind: 'command', who: 'Coordinator of Home', what: 'running `npm test -- --watch=false`', since: iso(-42000) }];
    }
    if (state === 'controlling') {
      return [
        { id: 'a2', kind: 'control', who: 'Coordinator of Test', what: 'controlling the mouse and keyboard in Safari until 22:40', since: iso(-130000) },
        { id: 'a3', kind: 'screen', what: 'your screen is shared with your agents', since: iso(-300000) },
      ];
    }
    return [];
  }

  function previewHistory(iso) {
    return [
      { at: iso(-60000), kind: 'command', what: 'running `git status`', who: 'Coordinator of Home', result: 'ok', durationMs: 120 },
      { at: iso(-600000), kind: 'screenshot', what: 'taking a screenshot of Xcode', who: 'Research Helper', result: 'ok' },
      { at: iso(-900000), kind: 'command', what: 'running `xcodebuild -scheme App build`', who: 'Coordinator of Home', result: 'failed', detail: 'exit code 1' },
      { at: iso(-3000000), kind: 'pause', what: 'paused agents until 21:00' },
      { at: iso(-90000000), kind: 'control', what: 'stopped controlling the mouse and keyboard (time)', who: 'Coordinator of Test', result: 'ok' },
      { at: iso(-90100000), kind: 'app', what: 'using Notes', who: 'Research Helper', result: 'refused', detail: 'paused' },
    ];
  }

  // The high-contrast variant follows the desktop's request for more contrast. The class may also
  // be set from outside (the app, from the desktop's theme), so it is only added at start.
  function followContrast() {
    if (typeof window.matchMedia !== 'function') return;
    const more = window.matchMedia('(prefers-contrast: more)');
    const apply = () => document.documentElement.classList.toggle('contrast-more', more.matches);
    if (more.matches) apply();
    if (typeof more.addEventListener === 'function') more.addEventListener('change', apply);
  }

  // ---- start-up ----

  function start() {
    const found = window.__VANTOREL__;
    const bridge = found && typeof found.invoke === 'function' ? found : null;
    call = bridge ? bridgeCaller(bridge) : previewCaller();

    adaptToHost();
    addIconSprite();
    followContrast();

    page.tab = 'now';
    page.last = { state: 'starting', activity: [] };

    for (const button of tabButtons()) button.addEventListener('click', () => selectTab(button.dataset.tab));
    $('tabs').addEventListener('keydown', tabKey);
    attachNow();
    attachSettings();
    attachPairing();

    $('server-label').textContent = host(DEFAULT_SERVER);

    if (bridge && typeof bridge.listen === 'function') {
      // The bridge calls a listener with the event's payload, the status record itself.
      const listened = (record) => {
        page.statusEvents++;
        render(record);
      };
      new Promise((resolve) => resolve(bridge.listen('status', listened))).catch(() => {});
    }

    document.addEventListener('visibilitychange', () => {
      if (document.hidden) return;
      draw(page.last);
      focusOnOpening();
    });
    document.addEventListener('focusin', (event) => {
      page.focus = event.target;
      page.focusView = event.target.closest('main');
    });
    document.addEventListener('keydown', wrapTab);

    // The web view reports one opening of the panel as two focus events, one when the view takes
    // the keyboard focus and one when its window becomes active, with no blur between them; only
    // a focus that follows a blur (or the first one) is a new opening.
    let focused = false;
    window.addEventListener('blur', () => {
      focused = false;
    });
    window.addEventListener('focus', () => {
      if (focused) return;
      focused = true;
      focusOnOpening();
      call('status', {})
        .then(renderStatusReply(), () => {})
        .then(() => {
          if (page.tab === 'history') loadHistory();
          else if (page.tab === 'permissions') loadPermissions();
        });
    });

    // A failed first call keeps what a status event may have brought meanwhile.
    call('status', {}).then(renderStatusReply(), () => render(page.last));

    setInterval(() => {
      if (page.tab === 'now') render(page.last);
    }, REFRESH_MS);
  }

  start();
})();
