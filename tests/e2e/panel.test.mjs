// The panel page in the real app: pairing, the Now tab's actions, the other tabs, a held daemon
// request that must not hold up anything else, and quitting. Targets are found on the screen by
// the colours of the page's design, so the tests follow the layout rather than fixed coordinates.
// With VANTOREL_PANEL_SHOTS set to a directory, each state of the panel is also saved there.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync, rmSync } from 'node:fs';
import { join } from 'node:path';
import {
  Desktop, TrayItem, makeHome, startApp, waitFor, daemonRequest, requestLog, capture, colourBands, near, daemonPids,
} from './lib/desktop.mjs';

const rgb = (hex) => [0, 2, 4].map((i) => parseInt(hex.slice(i, i + 2), 16));
const colour = {
  card: rgb('111111'),
  raised: rgb('1f1f1f'),
  lineStrong: rgb('262626'),
  blue: rgb('3d8bff'),
  blueFill: rgb('0b2347'),
  green: rgb('4ade80'),
  red: rgb('ff453a'),
  redFill: rgb('2a1414'),
  amber: rgb('fbbf24'),
  warn: rgb('1a1508'),
};
const DEFAULT_SERVER = 'https://api.vantorel.app';
// The window holds the 380 x 540 panel and, around it, transparent room for the panel's shadow.
const ROOM = { top: 10, side: 16, bottom: 22 };
// A column inside the side padding of cards and list items (the content starts 16 px in, a card's
// own padding is 12 px or more), so that it meets each card's background from top to bottom.
const CARD_COLUMN = 24;

let desktop;
let home;
let app;
let tray;
let win;
let box;
const shots = process.env.VANTOREL_PANEL_SHOTS;

before(async () => {
  desktop = await new Desktop().start({ tray: 'sni' });
  home = makeHome();
  app = startApp(desktop, home);
  tray = await new TrayItem(desktop).find();
  if (shots) mkdirSync(shots, { recursive: true });
});

after(async () => {
  if (app.exitCode === null && app.signalCode === null) {
    await tray.choose('Quit vantorel').catch(() => {});
    await app.exited;
  }
  await desktop.stop();
  home.remove();
});

const statusLine = async () => (await tray.menu())[0].label;
const logged = (from, method, path) => requestLog(home).slice(from).filter((r) => r.method === method && r.path === path);
// The first such request the daemon got after the first `from` ones.
const request = (from, method, path) => waitFor(`${method} ${path}`, () => logged(from, method, path)[0]);
const some = (list) => list.length > 0 && list;

// Opens the panel from the tray's menu unless it is open; a choice that came within the guard
// after a hide is made again.
async function openPanel() {
  const [id] = await waitFor('the panel', async () => {
    const found = await desktop.windows('vantorel');
    if (found.length > 0) return found;
    await tray.choose('Open vantorel…');
    return null;
  }, 20000, 1000);
  win = await desktop.geometry(id);
  // Everything else looks at the panel itself.
  box = {
    x: win.x + ROOM.side, y: win.y + ROOM.top,
    width: win.width - 2 * ROOM.side, height: win.height - ROOM.top - ROOM.bottom,
  };
}

const look = () => capture(desktop, box);
const clickAt = (x, y) => desktop.click(box.x + Math.round(x), box.y + Math.round(y));
const clickMiddle = (band, fx = 0.5) => clickAt(band.x + band.width * fx, band.y + band.height / 2);

// Waits until `probe(image)` finds what it looks for on a fresh look at the panel.
const seen = (what, probe, timeout) => waitFor(what, async () => probe(await look()), timeout);

async function shoot(name) {
  if (!shots) return;
  const screen = join(shots, 'screen.png');
  await desktop.x('import', ['-silent', '-window', 'root', '-screen', screen]);
  await desktop.x('convert', [screen, '-crop', `${win.width + 20}x${win.height + 20}+${win.x - 10}+${win.y - 10}`,
    '+repage', join(shots, `${name}.png`)]);
  rmSync(screen);
}

// The tab bar: its rule (the row under the header drawn most in the strong line colour), the
// labels as runs of lit columns above it, and which label has the blue underline.
function tabBar(image) {
  let rule = -1;
  let most = 0;
  for (let y = 40; y < 160; y++) {
    let count = 0;
    for (let x = 2; x < image.width - 2; x++) if (near(image.at(x, y), colour.lineStrong, 3)) count++;
    if (count > most) [rule, most] = [y, count];
  }
  if (most < image.width / 2) return null;
  const lit = [];
  for (let x = 8; x < image.width - 8; x++) {
    for (let y = rule - 30; y < rule - 6; y++) {
      if (Math.max(...image.at(x, y)) > 60) {
        lit.push(x);
        break;
      }
    }
  }
  const labels = [];
  for (const x of lit) {
    const last = labels.at(-1);
    if (last && x - last.right <= 8) last.right = x;
    else labels.push({ left: x, right: x });
  }
  const active = labels.findIndex(({ left, right }) => {
    for (let x = left; x <= right; x++) if (near(image.at(x, rule), colour.blue, 12)) return true;
    return false;
  });
  return { rule, labels, active, y: rule - 19 };
}

// On Linux the Permissions tab, about macOS privacy settings, is not offered.
const TABS = ['now', 'history', 'settings'];

async function selectTab(name) {
  const bar = await seen('the tab bar', (image) => {
    const found = tabBar(image);
    return found && found.labels.length === TABS.length && found;
  });
  const label = bar.labels[TABS.indexOf(name)];
  await clickAt((label.left + label.right) / 2, bar.y);
  return seen(`the ${name} tab`, (image) => {
    const found = tabBar(image);
    return found && found.active === TABS.indexOf(name) && found;
  });
}

// The content area under the tab bar (or under the header when there is none).
const content = (image, top) => ({ x0: 8, y0: top, x1: image.width - 8, y1: image.height - 8 });

// Cards and items met by the card column: one vertical run per card.
const cardsIn = (image, top, fill = colour.card) => colourBands(image, fill, {
  region: { x0: CARD_COLUMN, x1: CARD_COLUMN + 1, y0: top, y1: image.height - 8 },
}).filter((run) => run.height >= 20);

// Full-width buttons of one colour, one band per row of buttons; a line as thin as a focused field's
// border is no button.
const buttons = (image, fill, top = 40) =>
  colourBands(image, fill, { minRun: 100, region: content(image, top) }).filter((band) => band.height >= 8);

test('pairing with a typed code sends it trimmed and upper-cased with the default server, then shows the Now tab', async () => {
  await openPanel();
  const [connect] = await seen('the Connect button', (image) => some(buttons(image, colour.blue)));
  assert.equal(tabBar(await look()), null, 'no tab bar before pairing');
  await shoot('1-unpaired');

  // The code field sits right above the Connect button, its background the card colour.
  const [field] = colourBands(await look(), colour.card, {
    minRun: 100, region: { x0: 8, x1: box.width - 8, y0: connect.y - 80, y1: connect.y - 2 },
  }).slice(-1);
  assert.ok(field, 'the code field above Connect');
  await clickMiddle(field);
  await desktop.x('xdotool', ['type', '--delay', '40', ' abcd1234 ']);

  const from = requestLog(home).length;
  await clickMiddle(connect);
  const pair = await request(from, 'POST', '/pair');
  assert.deepEqual(pair.body, { code: 'ABCD1234', server: DEFAULT_SERVER });

  const bar = await seen('the tab bar', (image) => tabBar(image));
  assert.equal(bar.labels.length, TABS.length);
  assert.equal(bar.active, 0, 'the Now tab is current');
  await seen('"Nothing running" with its green tile', (image) =>
    colourBands(image, colour.green, { minRun: 3, region: content(image, bar.rule + 2) }).length > 0);
  await waitFor('the tray to follow the pairing', async () => (await statusLine()) === 'Connected · nothing running');
  await shoot('2-idle');
});

test('the panel is drawn rounded, with a shadow, on a transparent window: the desktop shows around it', async () => {
  await openPanel();
  const image = await capture(desktop, { ...win, height: win.height + 3 });
  // The desktop just below the window, as it is.
  const behind = image.at(win.width / 2, win.height + 2);
  const inPanel = (x, y) => image.at(box.x - win.x + x, box.y - win.y + y);
  assert.deepEqual([box.width, box.height], [380, 540]);
  assert.ok(near(inPanel(box.width / 2, 0), colour.lineStrong, 2), 'the outline along the top edge');

  // Outside the rounding the desktop shows: lightly shaded at the top corners, and under the
  // shadow, which falls downwards, at the bottom ones.
  const corners = [[0, 0, 1, 1, 2], [box.width - 1, 0, -1, 1, 2], [0, box.height - 1, 1, -1, 40], [box.width - 1, box.height - 1, -1, -1, 40]];
  for (const [x, y, dx, dy, shade] of corners) {
    const corner = inPanel(x, y);
    assert.ok(corner.every((v, i) => v <= behind[i] && v > 0 && v >= behind[i] / shade), `corner ${x},${y} shows the desktop (${corner})`);
    assert.deepEqual(inPanel(x + 14 * dx, y + 14 * dy), [0, 0, 0], 'inside the rounding the panel is black');
  }
  // The window's own corners lie beyond the shadow.
  for (const [x, y] of [[0, 0], [win.width - 1, 0], [0, win.height - 1], [win.width - 1, win.height - 1]]) {
    assert.ok(near(image.at(x, y), behind, 2), `window corner ${x},${y} is clear (${image.at(x, y)})`);
  }
  // Under the panel and at its sides the shadow is darkest close to the edge and gone at the
  // window's edge.
  const below = (d) => inPanel(box.width / 2, box.height - 1 + d)[0];
  const side = (d) => inPanel(box.width - 1 + d, box.height / 2)[0];
  assert.ok(below(4) < behind[0] - 20, `a shadow under the panel (${below(4)} on ${behind[0]})`);
  assert.ok(below(4) < below(10) && below(10) <= below(ROOM.bottom), 'fading out downwards');
  assert.ok(side(3) < behind[0] - 10, `a shadow at the side (${side(3)})`);
  assert.ok(near(inPanel(box.width / 2, box.height - 1 + ROOM.bottom), behind, 2), 'gone at the bottom edge');
  assert.ok(near(inPanel(box.width - 1 + ROOM.side, box.height / 2), behind, 2), 'gone at the side edge');
});

// The window's pixels outside the panel itself: the shadow and the desktop around it.
function margin(image) {
  const pixels = [];
  for (let y = 0; y < win.height; y++) {
    for (let x = 0; x < win.width; x++) {
      const inside = x >= ROOM.side && x < win.width - ROOM.side && y >= ROOM.top && y < win.height - ROOM.bottom;
      if (!inside) pixels.push(image.at(x, y));
    }
  }
  return pixels;
}

test('over a dark and a light desktop, the shadow is the same after 100 redraws as after the first', async () => {
  const redraws = 100;
  // Away from the panel, so that no control is drawn hovered.
  await desktop.x('xdotool', ['mousemove', '20', String(desktop.height - 20)]);
  for (const [name, backdrop] of [['dark', '#202020'], ['light', '#e4e4e4']]) {
    // A window the size of the screen in the backdrop's colour, under the panel.
    const under = desktop.spawn('xmessage', ['-geometry', `${desktop.width}x${desktop.height}+0+0`,
      '-xrm', `*background: ${backdrop}`, '-xrm', `*foreground: ${backdrop}`, '-title', 'backdrop', ' ']);
    try {
      // The backdrop takes the focus, which hides the panel; it is reopened once the backdrop has it.
      const [backdropId] = await waitFor('the backdrop', () => desktop.windows('backdrop').then((found) => found.length > 0 && found));
      await waitFor('the backdrop focused', async () => (await desktop.x('xdotool', ['getactivewindow'])).trim() === backdropId);
      await openPanel();
      const first = margin(await capture(desktop, win));
      await shoot(`margin-${name}-first`);
      // Each switch between paired and not paired draws the whole panel anew; every one is waited for.
      for (let i = 0; i < redraws; i++) {
        const paired = i % 2 === 1;
        // Paired again with the server it had, as the tests that follow expect it.
        await daemonRequest(home, 'POST', '/dev/state', paired ? { server: DEFAULT_SERVER } : { paired: false });
        await seen(paired ? 'the tab bar' : 'the Connect button',
          (image) => (paired ? tabBar(image) : some(buttons(image, colour.blue))));
      }
      const after = margin(await capture(desktop, win));
      await shoot(`margin-${name}-after-${redraws}`);
      const changed = after.filter((pixel, i) => !near(pixel, first[i], 2)).length;
      assert.equal(changed, 0, `${changed} of ${first.length} pixels around the panel changed over ${redraws} redraws on ${name}`);
    } finally {
      under.kill();
      await waitFor('the backdrop gone', async () => (await desktop.windows('backdrop')).length === 0);
    }
  }
});

test('running activities show as items, and "Stop everything" asks the daemon to stop them', async () => {
  await openPanel();
  const ago = (s) => new Date(Date.now() - s * 1000).toISOString();
  await daemonRequest(home, 'POST', '/dev/activity', { kind: 'command', who: 'Coordinator of Home', what: 'running `npm test`', since: ago(42) });
  await daemonRequest(home, 'POST', '/dev/activity', {
    kind: 'screenshot', what: 'taking a screenshot of an editor window whose title is far too long to fit on one line', since: ago(130),
  });
  const { rule } = tabBar(await look());
  const image = await seen('two items and the stop button', (shot) =>
    cardsIn(shot, rule + 2).length === 2 && buttons(shot, colour.red).length === 1 && shot);
  const [stop] = buttons(image, colour.red);
  const items = cardsIn(image, rule + 2);
  assert.ok(items[1].y + items[1].height < stop.y, 'the items stand above the stop button');
  assert.equal(colourBands(image, colour.blueFill, { minRun: 20, region: content(image, rule + 2) }).length > 0, true, 'badges on blue tiles');
  await shoot('3-working');

  const from = requestLog(home).length;
  await clickMiddle(stop);
  await waitFor('POST /stop-all', () => logged(from, 'POST', '/stop-all').length === 1);
  await seen('the items and the stop button gone', (shot) => cardsIn(shot, rule + 2).length === 0 && buttons(shot, colour.red).length === 0);
  assert.equal(await statusLine(), 'Connected · nothing running');
});

test('"Pause 1 hour" pauses with 60 minutes and shows the paused card; "Resume" ends it', async () => {
  await openPanel();
  const { rule } = tabBar(await look());
  const pauseRow = (await seen('the pause row', (image) => some(buttons(image, colour.raised, rule + 2)))).at(-1);
  assert.ok(pauseRow.width > box.width / 2, 'both pause buttons side by side');

  let from = requestLog(home).length;
  await clickMiddle(pauseRow, 0.25);
  const pause = await request(from, 'POST', '/pause');
  assert.deepEqual(pause.body, { minutes: 60 });

  const image = await seen('the paused card', (shot) => cardsIn(shot, rule + 2, colour.warn).length === 1 && shot);
  assert.equal(buttons(image, colour.raised, rule + 2).length, 0, 'no pause row while paused');
  assert.ok(colourBands(image, colour.amber, { minRun: 3, region: { x0: box.width / 2, x1: box.width - 8, y0: 8, y1: rule } }).length > 0,
    'the amber pill');
  await waitFor('the tray to show the pause', async () => (await statusLine()) === 'Agents are paused');
  await shoot('4-paused');

  const [card] = cardsIn(image, rule + 2, colour.warn);
  const [resume] = colourBands(image, colour.blue, { minRun: 20, region: { x0: 8, x1: box.width - 8, y0: card.y, y1: card.y + card.height } });
  from = requestLog(home).length;
  await clickMiddle(resume);
  const resumed = await request(from, 'POST', '/pause');
  assert.deepEqual(resumed.body, { minutes: 0 });
  await seen('the paused card gone', (shot) => cardsIn(shot, rule + 2, colour.warn).length === 0);
});

test('an agent in control shows as an alert item under a red pill', async () => {
  await openPanel();
  const { id } = await daemonRequest(home, 'POST', '/dev/activity', {
    kind: 'control', who: 'Coordinator of Test', what: 'controlling the mouse and keyboard in Safari',
    since: new Date(Date.now() - 130000).toISOString(),
  });
  const other = await daemonRequest(home, 'POST', '/dev/activity', { kind: 'command', who: 'Coordinator of Home', what: 'running `make -j2 all`' });
  const { rule } = tabBar(await look());
  await seen('the alert item and the plain one', (image) =>
    cardsIn(image, rule + 2, colour.redFill).length === 1 && cardsIn(image, rule + 2).length === 1 &&
    colourBands(image, colour.red, { minRun: 20, region: { x0: box.width / 2, x1: box.width - 8, y0: 8, y1: rule } }).length > 0);
  await shoot('5-controlling');
  await daemonRequest(home, 'POST', '/dev/activity/end', { id });
  await daemonRequest(home, 'POST', '/dev/activity/end', { id: other.id, result: 'failed', detail: 'exit code 2' });
});

test('a daemon request held for a while delays neither another page command nor the tray', async () => {
  await openPanel();
  await daemonRequest(home, 'POST', '/dev/hang', { path: '/history', ms: 15000, count: 2 });
  const from = requestLog(home).length;
  let bar = await selectTab('history');
  await waitFor('the held GET /history', () => logged(from, 'GET', '/history?limit=300').length === 1);
  // Until the held reply comes the tab says it is loading, and that is all it draws.
  const loading = await seen('the history loading', (image) => lit(image, content(image, bar.rule + 4)) && image);
  const held = (image) => !changed(image, loading, content(image, bar.rule + 4));

  // A page command: pause from the Now tab while the history request is held.
  bar = await selectTab('now');
  const row = (await seen('the pause row', (image) => some(buttons(image, colour.raised, bar.rule + 2)))).at(-1);
  await clickMiddle(row, 0.75);
  await seen('the paused card', (image) => cardsIn(image, bar.rule + 2, colour.warn).length === 1);
  const [forever] = logged(from, 'POST', '/pause');
  assert.deepEqual(forever.body, { minutes: null });

  // Back on History: its second load is held as well, and the first has not come back yet.
  bar = await selectTab('history');
  await waitFor('the second held GET /history', () => logged(from, 'GET', '/history?limit=300').length === 2);
  assert.ok(held(await look()), 'the history is still being held');

  // The tray: its status follows the daemon while the page's requests are held.
  await daemonRequest(home, 'POST', '/dev/state', { paused: false });
  await waitFor('the tray to show the resume', async () => (await statusLine()) === 'Connected · nothing running');
  assert.ok(held(await look()), 'the tray did not wait for the held request');

  await seen('the history once the hold ends', (image) => !held(image), 40000);
});

// Whether any pixel of `region` differs between two looks at the panel.
function changed(image, before, { x0, y0, x1, y1 }) {
  for (let y = y0; y < y1; y++) {
    for (let x = x0; x < x1; x++) if (!near(image.at(x, y), before.at(x, y), 10)) return true;
  }
  return false;
}

// Whether anything is drawn brighter than the darkest greys in `region`.
function lit(image, { x0, y0, x1, y1 }) {
  for (let y = y0; y < y1; y++) for (let x = x0; x < x1; x++) if (Math.max(...image.at(x, y)) > 40) return true;
  return false;
}

test('History and Settings load their data when selected', async () => {
  await openPanel();

  let from = requestLog(home).length;
  let bar = await selectTab('history');
  await waitFor('GET /history?limit=300', () => logged(from, 'GET', '/history?limit=300').length === 1);
  // One badge tile per history row, red for the stopped ones; the column crosses the tiles' left part.
  const rows = (image) => [colour.raised, colour.redFill].flatMap((fill) => colourBands(image, fill, {
    region: { x0: 20, x1: 21, y0: bar.rule + 2, y1: image.height - 8 },
  })).filter((run) => run.height >= 15);
  await seen('the history rows', (image) => rows(image).length >= 3);
  await shoot('6-history');

  bar = await selectTab('settings');
  const settings = await seen('the settings cards and actions', (shot) =>
    cardsIn(shot, bar.rule + 2).length === 3 && buttons(shot, colour.raised, bar.rule + 2).length >= 1 && shot);
  await shoot('7-settings');

  // Names far too long for the panel stay on one line, cut short: neither the header nor the
  // settings fields grow.
  const long = 'The workstation under the stairs in the back office of the third floor';
  await daemonRequest(home, 'POST', '/dev/state', { name: long });
  // The header's second line, "<name> · <host>", now reaches across to the pill.
  const header = await seen('the long name in the header', (shot) => lit(shot, { x0: 190, y0: 30, x1: 260, y1: 60 }) && shot);
  assert.equal(tabBar(header).rule, bar.rule, 'the header keeps its height');
  await selectTab('now');
  bar = await selectTab('settings');
  const [fields] = cardsIn(settings, bar.rule + 2);
  const stretched = await seen('the long name in the settings', (shot) =>
    lit(shot, { x0: 130, y0: fields.y + 8, x1: 250, y1: fields.y + 28 }) && shot);
  assert.deepEqual(cardsIn(stretched, bar.rule + 2)[0], fields, 'the fields card keeps its height');
  await shoot('8-long-name');
  await daemonRequest(home, 'POST', '/dev/state', { name: 'vm' });
});

test('"Quit vantorel" in Settings ends the app with status 0', async () => {
  await openPanel();
  const bar = await selectTab('settings');
  // The two action buttons stack at the bottom of the tab; Quit is the lower one.
  const actions = (await seen('the action buttons', (image) => some(buttons(image, colour.raised, bar.rule + 2)))).at(-1);
  await clickAt(actions.x + actions.width / 2, actions.y + actions.height - 20);
  const { code, signal } = await waitFor('the app to end', () => app.exitCode !== null || app.signalCode !== null ? app.exited : null);
  assert.equal(signal, null);
  assert.equal(code, 0);
  await waitFor('the daemon to stop with the app', () => daemonPids(home).length === 0);
});
