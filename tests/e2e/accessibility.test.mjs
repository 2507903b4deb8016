// The app as a person who uses a screen reader, the keyboard alone, larger text, reduced motion or
// high contrast meets it: the real app (its probe build, which can run scripts in its pages) under
// a virtual desktop with the accessibility bus. The panel's accessible tree is read back in each
// state as a screen reader gets it, xdotool is the keyboard, and axe-core runs inside the real
// view. With VANTOREL_A11Y_SHOTS set to a directory, screenshots and each state's tree are saved
// there.
import { test, describe, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync, rmSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { Desktop, TrayItem, makeHome, waitFor, daemonRequest, stopApp } from './lib/desktop.mjs';
import {
  Probe, NotificationService, accessibleTree, focusedAccessible, accessibles, panelDocument, spoken, readingText,
} from './lib/accessibility.mjs';

const shots = process.env.VANTOREL_A11Y_SHOTS;
if (shots) mkdirSync(shots, { recursive: true });

// The panel's configured size; the page draws its 380 x 540 panel in it with room for a shadow.
const PANEL = { width: 412, height: 572 };
// The window draws the room for the panel's shadow around the view; the room does not grow with the text.
const ROOM = { width: 32, height: 32 };
// axe-core's rules for WCAG A and AA. Colour contrast is left out: the default look keeps its
// colours, and the high-contrast variant is asked for on its own.
const AXE = { runOnly: { type: 'tag', values: ['wcag2a', 'wcag2aa', 'wcag21a', 'wcag21aa'] },
  rules: { 'color-contrast': { enabled: false } } };

const key = (desktop, ...keys) => desktop.x('xdotool', ['key', '--clearmodifiers', '--delay', '60', ...keys]);
const panelShown = async (desktop) => (await desktop.windows('vantorel')).length > 0;

// Opens the panel from the tray's menu unless it is open; a choice that came within the guard
// after a hide is made again.
async function openPanel(desktop, tray) {
  const [id] = await waitFor('the panel', async () => {
    const found = await desktop.windows('vantorel');
    if (found.length > 0) return found;
    await tray.choose('Open vantorel…');
    return null;
  }, 20000, 1000);
  return desktop.geometry(id);
}

async function reopenWithKeyboardFocus(desktop, tray) {
  await key(desktop, 'Escape');
  await waitFor('the panel to hide', async () => !(await panelShown(desktop)));
  return openPanel(desktop, tray);
}

async function shoot(desktop, name, box) {
  if (!shots) return;
  const screen = join(shots, `${name}.screen.png`);
  await desktop.x('import', ['-silent', '-window', 'root', '-screen', screen]);
  await desktop.x('convert', [screen, '-crop', `${box.width}x${box.height}+${box.x}+${box.y}`, '+repage',
    join(shots, `${name}.png`)]);
  rmSync(screen);
}

function keep(name, tree) {
  if (shots) writeFileSync(join(shots, `${name}.tree.json`), JSON.stringify(tree, null, 1));
}

// The panel's document once `ready` holds for its accessibles; the last tree read is kept.
async function panelTree(desktop, what, ready) {
  return waitFor(what, async () => {
    const doc = panelDocument(await accessibleTree(desktop));
    return doc && ready(accessibles(doc), doc) && doc;
  });
}

// axe-core's WCAG violations in the panel's page; with shots kept, its best practices are saved too.
async function axeViolations(probe, name) {
  const violations = await probe.axe('panel', AXE);
  if (shots) {
    const practices = await probe.axe('panel', { runOnly: { type: 'tag', values: ['best-practice'] } });
    writeFileSync(join(shots, `${name}.axe.json`), JSON.stringify({ wcag: violations, bestPractice: practices }, null, 1));
  }
  return violations;
}

const named = (nodes, role, name) => nodes.find((n) => n.role === role && (name instanceof RegExp ? name.test(spoken(n)) : spoken(n) === name));
const liveness = (node) => node.attributes.live ?? node.attributes['container-live'];

describe('the panel as a screen reader and the keyboard meet it', () => {
  let desktop;
  let home;
  let probe;
  let tray;

  before(async () => {
    desktop = await new Desktop().start({ tray: 'sni' });
    home = makeHome();
    probe = new Probe(desktop, home);
    tray = await new TrayItem(desktop).find();
  });

  after(async () => {
    await stopApp(probe.child);
    await desktop.stop();
    home.remove();
  });

  test('not paired: the view is read in full, the code field is named and has the focus once it opens', async () => {
    const box = await openPanel(desktop, tray);
    assert.ok(await probe.run('return document.hasFocus()'), 'the page has the keyboard focus as the panel opens');
    const doc = await panelTree(desktop, 'the pairing view', (nodes) => named(nodes, 'push button', 'Connect'));
    keep('1-not-paired', doc);
    const nodes = accessibles(doc);
    assert.ok(named(nodes, 'heading', 'Connect this computer'));
    assert.ok(named(nodes, 'entry', 'Pairing code'), 'the code field is named by a label, not its placeholder');
    assert.match(readingText(doc), /Server:? ?\|? ?api\.vantorel\.app/, 'the server line is read');
    const focused = await focusedAccessible(desktop);
    assert.equal(focused?.role, 'entry', 'a code typed right away lands in the field');
    await shoot(desktop, 'text-1x', box);
    assert.deepEqual(await axeViolations(probe, '1-not-paired'), []);
  });

  test('a pairing error is an alert, and the field is invalid and described by it', async () => {
    await key(desktop, 'ctrl+a', 'BackSpace');
    await desktop.x('xdotool', ['type', '--delay', '40', 'ABCD123']);
    await key(desktop, 'Return');
    const doc = await panelTree(desktop, 'the pairing error', (nodes) => nodes.some((n) => /isn't valid/.test(spoken(n))));
    keep('2-pairing-error', doc);
    const nodes = accessibles(doc);
    const alert = nodes.find((n) => /isn't valid/.test(spoken(n)) && (n.role === 'notification' || liveness(n) === 'assertive'));
    assert.ok(alert, 'the error is announced as an alert');
    const field = named(nodes, 'entry', 'Pairing code');
    assert.ok(field?.states.includes('invalid-entry'), 'the field is invalid while the error shows');
    assert.ok((field.relations['described-by'] ?? []).some((text) => /isn't valid/.test(text)) ||
      /isn't valid/.test(field.description), 'the field is described by the error');
    assert.deepEqual(await axeViolations(probe, '2-pairing-error'), []);
  });

  test('working: the status pill is a polite live region and the Now tab is a selected tab', async () => {
    await daemonRequest(home, 'POST', '/dev/pair-now', {});
    await daemonRequest(home, 'POST', '/dev/activity', { kind: 'command', who: 'Coordinator', what: 'running `make`' });
    const doc = await panelTree(desktop, 'the Now tab at work', (nodes) => nodes.some((n) => /running `?make/.test(spoken(n))));
    keep('3-working', doc);
    const nodes = accessibles(doc);
    const list = nodes.find((n) => n.role === 'list' && accessibles(n).some((m) => /running `?make/.test(spoken(m))));
    assert.ok(list, 'the running activities are a list');
    assert.match(readingText(list), /Coordinator/);
    const pill = nodes.find((n) => /^Working$/.test(spoken(n)) || /Working/.test(n.text ?? ''));
    assert.ok(pill, 'the pill reads Working');
    assert.equal(liveness(pill), 'polite', 'the pill announces its changes politely');
    assert.ok(nodes.some((n) => n.role === 'page tab list'), 'the tabs are a tab list');
    const now = named(nodes, 'page tab', /^Now/);
    assert.ok(now?.states.includes('selected'), 'Now is the selected tab');
    assert.deepEqual(await axeViolations(probe, '3-working'), []);
  });

  test('Escape hides the panel; reopened, the focus is on the selected tab and arrows move between tabs', async () => {
    const box = await reopenWithKeyboardFocus(desktop, tray);
    const focused = await waitFor('the focus on a tab', async () => {
      const node = await focusedAccessible(desktop);
      return node?.role === 'page tab' && node;
    });
    assert.match(spoken(focused), /^Now/);
    assert.ok(focused.states.includes('selected'));
    await shoot(desktop, 'focus-after-escape-reopen', box);

    await key(desktop, 'Right');
    const history = await waitFor('History selected', async () => {
      const node = await focusedAccessible(desktop);
      return node?.role === 'page tab' && /^History/.test(spoken(node)) && node;
    });
    assert.ok(history.states.includes('selected'), 'the arrow selects the tab it moves to');
    await key(desktop, 'End');
    await waitFor('the last tab', async () => /^Settings/.test(spoken((await focusedAccessible(desktop)) ?? {})));
    await key(desktop, 'Home');
    await waitFor('the first tab', async () => /^Now/.test(spoken((await focusedAccessible(desktop)) ?? {})));
  });

  test('every Tab stop is a named control a screen reader can speak', async () => {
    const seen = [];
    for (let i = 0; i < 12; i++) {
      await key(desktop, 'Tab');
      const node = await focusedAccessible(desktop);
      assert.ok(node, `Tab stop ${i + 1} lands on something (after ${seen.join(', ')})`);
      assert.ok(spoken(node), `Tab stop ${i + 1} (${node.role}) has a name`);
      seen.push(`${node.role} "${spoken(node)}"`);
    }
  });

  test('History: its rows are read in full, under days that are headings', async () => {
    const { id } = await daemonRequest(home, 'POST', '/dev/activity', { kind: 'command', who: 'Coordinator', what: 'running `npm test`' });
    await daemonRequest(home, 'POST', '/dev/activity/end', { id, result: 'failed', detail: 'exit status 1' });
    await reopenWithKeyboardFocus(desktop, tray);
    await waitFor('a tab focused', async () => (await focusedAccessible(desktop))?.role === 'page tab');
    await key(desktop, 'Home', 'Right');
    const doc = await panelTree(desktop, 'the History tab', (nodes) =>
      nodes.some((n) => n.role === 'page tab' && /^History/.test(spoken(n)) && n.states.includes('selected')) &&
      nodes.some((n) => /npm test/.test(spoken(n))));
    keep('4-history', doc);
    const nodes = accessibles(doc);
    assert.ok(nodes.some((n) => n.role === 'heading' && /today/i.test(spoken(n))), 'the day is a heading');
    const panel = named(nodes, 'scroll pane', 'History');
    assert.ok(panel, 'the History tab panel is named by its tab');
    const row = readingText(panel);
    for (const part of [/Coordinator/, /npm test/, /failed/i, /exit status 1/]) assert.match(row, part);
    assert.deepEqual(await axeViolations(probe, '4-history'), []);
  });

  test('Settings: every label is read with its value', async () => {
    await key(desktop, 'End');
    const doc = await panelTree(desktop, 'the Settings tab', (nodes) =>
      nodes.some((n) => n.role === 'page tab' && /^Settings/.test(spoken(n)) && n.states.includes('selected')));
    keep('5-settings', doc);
    const text = readingText(doc);
    for (const label of ['This computer', 'Server', 'Version']) assert.match(text, new RegExp(label));
    assert.deepEqual(await axeViolations(probe, '5-settings'), []);
  });

  test('while an agent controls the computer the tray asks for attention, and the hand is kept from the screen reader', async () => {
    await daemonRequest(home, 'POST', '/dev/pair-now', {});
    const stream = () => daemonRequest(home, 'POST', '/dev/pointer', { record: { type: 'move', x: 0, y: 0, ms: 0 } });
    await waitFor('the pointer stream', async () => (await stream()).streams > 0, 30000);
    const { id } = await daemonRequest(home, 'POST', '/dev/activity', { kind: 'control', who: 'Coordinator', what: 'using Notes' });
    await daemonRequest(home, 'POST', '/dev/pointer', { record: { type: 'show', who: 'Coordinator' } });
    await daemonRequest(home, 'POST', '/dev/pointer', { record: { type: 'move', x: 600, y: 400, ms: 0 } });
    await waitFor('NeedsAttention', async () => (await tray.property('Status')).includes("'NeedsAttention'"));
    await waitFor('the overlay on screen', async () => (await desktop.windows('vantorel pointer')).length > 0);

    const tree = await accessibleTree(desktop);
    keep('6-controlling', tree);
    const overlay = accessibles(tree).filter((n) => n.name === 'vantorel pointer' ||
      (n.role === 'document web' && /pointer/i.test(n.name)));
    assert.deepEqual(overlay.map((n) => `${n.role} ${n.name}`), [], 'nothing of the overlay is shown to assistive technology');
    assert.ok(await probe.run('return document.body.inert || document.documentElement.getAttribute("aria-hidden") === "true"', 'pointer'),
      'the overlay page keeps itself from assistive technology too');

    await daemonRequest(home, 'POST', '/dev/activity/end', { id });
    await waitFor('Active again', async () => (await tray.property('Status')).includes("'Active'"));
  });
});

// Larger text: the window grows with the page's zoom and nothing is cut.
const cutScript = `
  const cut = [];
  const describe = (el) => el.tagName.toLowerCase() + (el.id ? '#' + el.id : '') + ' "' + (el.textContent || el.value || '').trim().slice(0, 30) + '"';
  const shown = (el) => el.getClientRects().length > 0 && getComputedStyle(el).visibility !== 'hidden';
  for (const el of document.querySelectorAll('button, input, a[href], [role="tab"]')) {
    if (!shown(el)) continue;
    el.scrollIntoView({ block: 'nearest', inline: 'nearest' });
    const r = el.getBoundingClientRect();
    if (r.left < -0.5 || r.top < -0.5 || r.right > innerWidth + 0.5 || r.bottom > innerHeight + 0.5) cut.push(describe(el) + ' out of sight');
  }
  for (const el of document.querySelectorAll('body *')) {
    if (shown(el) && getComputedStyle(el).textOverflow === 'ellipsis' && el.scrollWidth > el.clientWidth + 1) cut.push(describe(el) + ' cut short');
  }
  if (document.documentElement.scrollWidth > innerWidth + 1) cut.push('the page is wider than its window');
  scrollTo(0, 0);
  return cut;`;

describe('larger text', () => {
  const cases = [
    { dpi: 120, factor: 1.25, screen: { width: 1920, height: 1200 } },
    { dpi: 144, factor: 1.5, screen: { width: 1920, height: 1200 } },
    { dpi: 192, factor: 2, screen: { width: 1920, height: 1200 } },
    // Too little room to grow all the way: the window takes the room there is and the page scrolls.
    { dpi: 144, factor: 1.5, screen: { width: 1280, height: 800 }, cramped: true },
  ];
  for (const { dpi, factor, screen, cramped } of cases) {
    test(`at ${factor}× text on ${screen.width}×${screen.height} the panel grows${cramped ? ' as far as it can' : ''} and nothing is cut`, async () => {
      const desktop = await new Desktop().start({ tray: 'sni', ...screen });
      const home = makeHome();
      let probe;
      try {
        await desktop.x('sh', ['-c', `echo 'Xft.dpi: ${dpi}' | xrdb -merge`]);
        probe = new Probe(desktop, home);
        const tray = await new TrayItem(desktop).find();
        const box = await openPanel(desktop, tray);
        const zoom = await waitFor('the page', () => probe.run(
          `return document.readyState === "complete" && (outerWidth - ${ROOM.width}) / innerWidth`));
        assert.ok(Math.abs(zoom - factor) < 0.02, `the page is zoomed ${factor}× (${zoom})`);
        const workHeight = screen.height - 30;
        const grown = (length, room) => Math.floor((length - room) * factor) + room;
        const expected = {
          width: grown(PANEL.width, ROOM.width),
          height: Math.min(grown(PANEL.height, ROOM.height), workHeight),
        };
        assert.equal(box.width, expected.width);
        assert.ok(Math.abs(box.height - expected.height) <= 1, `height ${box.height}, expected ${expected.height}`);
        assert.ok(box.y + box.height <= screen.height && box.x + box.width <= screen.width, 'inside the screen');
        assert.ok(box.y <= 40, 'still next to the bar');
        await waitFor('the pairing view', () => probe.run('return !!document.querySelector("button") && [...document.querySelectorAll("button")].some((b) => b.getClientRects().length)'));
        if (!cramped) await shoot(desktop, `text-${factor}x`, box);
        assert.deepEqual(await probe.run(cutScript), []);
      } finally {
        if (probe) await stopApp(probe.child);
        await desktop.stop();
        home.remove();
      }
    });
  }
});

describe('the desktop\'s preferences reach the pages', () => {
  test('animations off and a high-contrast theme: both pages report reduced motion, the panel uses its high-contrast look', async () => {
    const desktop = await new Desktop().start({ tray: 'sni' });
    const home = makeHome();
    mkdirSync(join(home.configDir, 'gtk-3.0'), { recursive: true });
    writeFileSync(join(home.configDir, 'gtk-3.0', 'settings.ini'),
      '[Settings]\ngtk-enable-animations=false\ngtk-theme-name=HighContrast\n');
    const probe = new Probe(desktop, home);
    try {
      const tray = await new TrayItem(desktop).find();
      await openPanel(desktop, tray);
      for (const window of ['panel', 'pointer']) {
        assert.equal(await waitFor(`the ${window} page`, () => probe.run('return document.readyState === "complete" && matchMedia("(prefers-reduced-motion: reduce)").matches', window)), true,
          `the ${window} page reports reduced motion`);
      }
      assert.equal(await probe.run('return document.documentElement.classList.contains("contrast-more")'), true,
        'the panel is told of the high-contrast theme');
      await daemonRequest(home, 'POST', '/dev/pair-now', {});
      await daemonRequest(home, 'POST', '/dev/activity', { kind: 'command', who: 'Coordinator', what: 'running `make`' });
      const moving = await waitFor('the working pill', () => probe.run(`
        const pill = document.querySelector('#pill');
        if (!pill || !/Working/.test(pill.textContent)) return null;
        return { animations: document.getAnimations().filter((a) => a.playState === 'running')
          .map((a) => a.animationName ?? a.constructor.name) };`));
      assert.deepEqual(moving.animations, [], 'nothing pulses or glides');
    } finally {
      await stopApp(probe.child);
      await desktop.stop();
      home.remove();
    }
  });
});

describe('the first launch', () => {
  test('opens the panel next to the icon, without a click', async () => {
    const desktop = await new Desktop().start({ tray: 'sni' });
    const home = makeHome({ firstLaunch: true });
    const probe = new Probe(desktop, home);
    try {
      await waitFor('the panel, opened by itself', () => panelShown(desktop));
      const [id] = await desktop.windows('vantorel');
      const box = await desktop.geometry(id);
      assert.ok(box.y <= 40 && box.x + box.width >= desktop.width - 20, 'next to the bar at its tray end');
      await stopApp(probe.child);

      const again = new Probe(desktop, home);
      await new TrayItem(desktop).find();
      await new Promise((done) => setTimeout(done, 1500));
      assert.equal(await panelShown(desktop), false, 'a later launch leaves the panel closed');
      await stopApp(again.child);
    } finally {
      await stopApp(probe.child);
      await desktop.stop();
      home.remove();
    }
  });

  test('without a tray, one desktop notification says where the app is; without a notification service nothing breaks', async () => {
    for (const withService of [true, false]) {
      const desktop = await new Desktop().start({ tray: 'none' });
      const home = makeHome({ firstLaunch: true });
      const service = withService ? await new NotificationService(desktop).started() : null;
      const probe = new Probe(desktop, home);
      try {
        await waitFor('the panel, opened by itself', () => panelShown(desktop));
        if (service) {
          const [told] = await waitFor('the notification', () => service.received().length > 0 && service.received());
          assert.match(told.summary, /vantorel is running/);
          assert.match(told.body, /AppIndicator/);
          assert.equal(told.hints['desktop-entry'], 'app.vantorel.desktop', 'the notification names the app\'s menu entry');
          await new Promise((done) => setTimeout(done, 1000));
          assert.equal(service.received().length, 1, 'told once');
        }
        assert.match(probe.child.output, /no system tray found/);
        assert.equal(probe.child.exitCode, null, 'the app runs on');
      } finally {
        await stopApp(probe.child);
        await desktop.stop();
        home.remove();
      }
    }
  });
});
