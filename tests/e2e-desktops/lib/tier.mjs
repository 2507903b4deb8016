// The behaviours every desktop is held to, run against one real desktop: the icon can be seen,
// a left click opens the panel next to the bar and a second closes it, the menu opens, focus loss
// hides the panel, and a click under the agent's hand reaches the window beneath.
//
// `known` names the behaviours a desktop cannot pass yet, each with the reason: they still run and
// are reported as TODO with that reason, so a fix shows up as a passing TODO.

import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { TrayItem, daemonRequest, stopApp, waitFor, near } from '../../e2e/lib/desktop.mjs';
import { HostedDesktop, changedAreas, chosen, contrast, missing, settled } from './hosted.mjs';

// The name tag under the hand, the easiest part of its drawing to find on the screen.
const TAG_BLUE = [61, 139, 255];
// A panel is at least this big; anything smaller that appears is something else (a menu, a tooltip).
const PANEL_MIN = 300;

// `doubleClick`: the host activates the item on a double click and shows its menu on a single one
// (GNOME's AppIndicator extension).
export function desktopTier(name, { variant, backend, doubleClick = false, known = {} } = {}) {
  const why = (chosen(name) ? null : `not chosen in VANTOREL_DESKTOPS`) ?? missing(name);
  const label = variant ? `${name} (${variant})` : name;
  const check = (behaviour, body) => test(`${label}: ${behaviour}`, {
    skip: why ?? false,
    todo: known[behaviour] ?? false,
    timeout: 180000,
  }, body);

  let desktop;
  let home;
  let app;
  let tray;
  let bare;
  let icon;
  const screen = () => ({ x: 0, y: 0, width: desktop.width, height: desktop.height });
  const bar = () => desktop.trayArea;
  const barAtTop = () => bar().y < desktop.height / 2;
  // Away from the bar, menus and the icon: the bare desktop.
  const away = () => ({ x: 40, y: barAtTop() ? desktop.height - 60 : 80 });

  // The icon's own look (a host's hover highlight, its pressed state) is the icon's, not something
  // new: the bar around the icon is left out of what is looked for.
  const iconSurroundings = () => (icon ? [{
    x: icon.box.x - 16, y: bar().y, width: icon.box.width + 32, height: bar().height,
  }] : []);

  // The biggest new thing on the screen since `reference`, once it is at least `min` in both sides;
  // what is on the screen instead is kept as a screenshot when nothing comes. What only went away
  // (a tooltip that was on the reference) shows the bare desktop again: not new.
  const appeared = (what, reference, min = PANEL_MIN, area = screen()) => waitFor(what, async () => {
    const now = await desktop.capture();
    const [largest] = changedAreas(reference, now, area, { except: bare, ignore: iconSurroundings() });
    return largest && largest.width >= min && largest.height >= min && largest;
  }, 30000, 300).catch(async (error) => {
    await desktop.capture('not-appeared');
    throw error;
  });

  // What is left where `box` was is kept as a screenshot when it does not go.
  const gone = (what, reference, box) => waitFor(what, async () =>
    changedAreas(reference, await desktop.capture(), box).every((a) => a.width < 40 || a.height < 40), 15000, 300)
    .catch(async (error) => {
      await desktop.capture('not-gone');
      throw error;
    });

  // As a person's hand moves on after a click on the icon, the pointer leaves it for the bare
  // desktop: resting on the icon, it would bring up the host's hover highlight and tooltip, which
  // are neither the panel nor the menu.
  const clickIcon = async (button, count) => {
    await desktop.click(icon.x, icon.y, button, count);
    await desktop.move(away().x, away().y);
  };
  const activate = () => clickIcon('left', doubleClick ? 2 : 1);

  const record = (body) => daemonRequest(home, 'POST', '/dev/pointer', { record: body });

  // A panel that a failed test left open is closed with the icon, so that it spoils no later test.
  const closePanel = async () => {
    const [open] = changedAreas(bare, await desktop.capture(), screen());
    if (icon && open && open.width >= PANEL_MIN && open.height >= PANEL_MIN) {
      await activate();
      await gone('the panel to close', bare, open).catch(() => {});
    }
  };

  before(async () => {
    if (why) return;
    desktop = new HostedDesktop(name);
    desktop.variant = variant;
    await desktop.start();
    bare = await settled(desktop, screen(), 'bare');
    home = desktop.makeHome();
    app = desktop.startApp(home, { backend });
    tray = new TrayItem(desktop);
    if (desktop.env.TRAY_AREA) await tray.find(60000).catch(() => {});
  });

  after(async () => {
    if (why) return;
    if (app) await stopApp(app);
    await desktop.stop();
    home?.remove();
    if (app?.output) console.log(`# ${label}: app output:\n${app.output.split('\n').map((l) => `#   ${l}`).join('\n')}`);
  });

  check('the tray icon can be seen on the panel', async () => {
    assert.ok(tray.service, `the app registered no tray item (app output: ${app.output.trim() || 'none'})`);
    // Any change at all, however faint: how well it stands out is measured below.
    const iconAreas = (now) =>
      changedAreas(bare, now, bar(), { threshold: 0 }).filter((a) => a.width <= 64 && a.height <= 64);
    await waitFor('the icon on the panel', async () => iconAreas(await desktop.capture('icon')).length > 0, 30000, 500);
    // A host may bring a new item in with an animation (Plasma grows it from a dot): the icon is
    // measured once the bar has stopped changing.
    const still = await settled(desktop, bar(), 'icon');
    const shown = { now: still, areas: iconAreas(still) };
    assert.ok(shown.areas.length > 0, 'the icon stays on the panel');
    // Where several things changed (a clock, another applet still coming up), the icon is what
    // changes with the app's state, there and back.
    const changeTo = async (state, from, label) => {
      await daemonRequest(home, 'POST', '/dev/state', { state });
      const now = await waitFor('the icon to change with the state', async () => {
        const next = await desktop.capture(label);
        return changedAreas(from, next, bar(), { threshold: 0 }).length > 0 && next;
      }, 15000, 500).catch(() => null);
      return { now, moved: now ? changedAreas(from, now, bar(), { threshold: 0 }) : [] };
    };
    const there = await changeTo('idle', shown.now, 'icon-idle');
    const idle = there.now;
    const back = idle ? await changeTo(null, idle, 'icon-back') : { moved: [] };
    const overlaps = (a, moved) => moved.some((m) => m.x < a.x + a.width && a.x < m.x + m.width);
    const box = shown.areas.find((a) => overlaps(a, there.moved) && overlaps(a, back.moved)) ??
      shown.areas.find((a) => overlaps(a, there.moved)) ?? shown.areas[0];
    icon = { x: box.x + box.width / 2, y: box.y + box.height / 2, box };
    const pad = { x: Math.max(box.x - 8, 0), y: bar().y, width: box.width + 16, height: bar().height };
    const crops = [await desktop.zoom(shown.now, pad, 'zoom')];
    if (idle) crops.push(await desktop.zoom(idle, pad, 'zoom'));
    const seen = contrast(bare, shown.now, box);
    console.log(`# ${label}: icon at ${box.x},${box.y} ${box.width}x${box.height}; not paired: ${seen.strong} strong pixels, ` +
      `largest step ${seen.largest}; crops ${crops.join(' ')}`);
    assert.ok(seen.strong >= 12, `the not-paired icon stands out from the panel (${seen.strong} pixels differ clearly, largest step ${seen.largest})`);
    if (idle) {
      const lit = contrast(bare, idle, box);
      assert.ok(lit.strong >= 12, `the connected icon stands out from the panel (${lit.strong} pixels, largest step ${lit.largest})`);
    }
  });

  const activation = doubleClick ? 'a double click' : 'a left click';
  check(`${activation} opens the panel next to the bar at the icon's end; a second one closes it`, async () => {
    assert.ok(icon, 'the icon was found on the panel');
    const reference = await desktop.capture('before-panel');
    await activate();
    const panel = await appeared('the panel', reference).catch(async (error) => {
      // Whatever came up instead (a host's menu) goes away with a click on the bare desktop.
      await desktop.capture('no-panel');
      await desktop.click(away().x, away().y);
      throw error;
    });
    await desktop.capture('panel');
    console.log(`# ${label}: panel at ${panel.x},${panel.y} ${panel.width}x${panel.height} after a click at ${Math.round(icon.x)},${Math.round(icon.y)}`);
    // Closed before the placement is judged, so that a misplaced panel leaves nothing open behind it;
    // one that the second click did not close (it landed on the panel) is closed by focus loss.
    await activate();
    await gone('the panel to close on a second click', reference, panel).catch(async (error) => {
      await desktop.click(away().x, away().y);
      await gone('the panel to close on focus loss', reference, panel).catch(() => {});
      throw error;
    });

    assert.ok(panel.x >= 0 && panel.y >= 0 && panel.x + panel.width <= desktop.width && panel.y + panel.height <= desktop.height,
      'the panel lies inside the screen');
    if (barAtTop()) {
      assert.ok(panel.y >= bar().y + bar().height - 1, `the panel is clear of the bar (top ${panel.y})`);
      assert.ok(panel.y <= bar().y + bar().height + 48, `the panel sits next to the bar (top ${panel.y})`);
    } else {
      assert.ok(panel.y + panel.height <= bar().y + 1, `the panel is clear of the bar (bottom ${panel.y + panel.height})`);
      assert.ok(panel.y + panel.height >= bar().y - 48, `the panel sits next to the bar (bottom ${panel.y + panel.height})`);
    }
    assert.ok(icon.x >= panel.x - 48 && icon.x <= panel.x + panel.width + 48,
      `the panel is at the icon's end of the screen (panel ${panel.x}..${panel.x + panel.width}, icon ${Math.round(icon.x)})`);
  });

  check('a right click on the icon opens the menu, and a click elsewhere closes it', async () => {
    assert.ok(icon, 'the icon was found on the panel');
    const reference = await desktop.capture('before-menu');
    await clickIcon('right', 1);
    const menu = await appeared('the menu', reference, 80);
    await desktop.capture('menu');
    console.log(`# ${label}: menu at ${menu.x},${menu.y} ${menu.width}x${menu.height}`);
    assert.ok(menu.width < 500 && menu.height < 500, `a menu, not the panel (${menu.width}x${menu.height})`);
    await desktop.click(away().x, away().y);
    await gone('the menu to close', reference, menu);
  });

  check('the panel hides when another window takes the focus', async () => {
    assert.ok(icon, 'the icon was found on the panel');
    const target = desktop.spawn(desktop.program('click-target'), ['maximized'], { env: backend ? { GDK_BACKEND: backend } : {} });
    try {
      await appeared('the other window', bare);
      const reference = await settled(desktop, screen(), 'window');
      await activate();
      const panel = await appeared('the panel', reference);
      // As a person would, click once the panel has come up fully and taken the focus.
      await settled(desktop, panel, 'focus-panel');
      // A spot of the other window away from the panel and the bar: across the screen from the icon.
      // (What changed may include more than the panel: the other window's title bar greys as it
      // loses the focus.)
      const spot = {
        x: Math.round(icon.x > desktop.width / 2 ? desktop.width / 4 : (desktop.width * 3) / 4),
        y: Math.round(desktop.height / 2),
      };
      await desktop.click(spot.x, spot.y);
      await desktop.capture('focus-lost');
      // Where the panel was, the other window shows again, or the bare desktop if the click ended it.
      await waitFor('the panel to hide', async () => {
        const now = await desktop.capture('focus-end');
        const clear = (reference) => changedAreas(reference, now, panel).every((a) => a.width < 40 || a.height < 40);
        return clear(reference) || clear(bare);
      }, 15000, 300);
    } finally {
      await stopApp(target);
      await closePanel();
    }
  });

  // The hand over a maximized window, in the middle of the screen; the same spot is then clicked.
  // The first showing can take long on a loaded machine: the overlay's page loads then.
  const underHand = async (body, { count = false } = {}) => {
    await waitFor('the pointer stream', async () => (await record({ type: 'move', x: 0, y: 0, ms: 0 })).streams > 0, 30000);
    // The window beneath is the desktop's own kind (native Wayland on a Wayland desktop), whatever
    // backend the app runs on: a click meant for any window must reach it.
    const native = { GDK_BACKEND: desktop.wayland ? 'wayland' : 'x11' };
    const target = desktop.spawn(desktop.program('click-target'), ['maximized', ...(count ? ['count'] : [])], { env: native });
    try {
      await appeared('the window beneath', bare);
      const at = { x: Math.round(desktop.width / 2), y: Math.round(desktop.height / 2) };
      await record({ type: 'show', who: 'Tester' });
      await record({ type: 'move', ...at, ms: 0 });
      const drawn = await waitFor('the hand drawn', async () => {
        const now = await desktop.capture('hand');
        let count = 0;
        for (let y = at.y + 10; y < at.y + 60; y++) for (let x = at.x - 10; x < at.x + 140; x++) if (near(now.at(x, y), TAG_BLUE, 12)) count++;
        return count > 100;
      }, 60000, 500).catch(() => false);
      console.log(`# ${label}: hand ${drawn ? 'drawn' : 'NOT drawn'} over the window beneath`);
      await body(at, target, drawn);
    } finally {
      await record({ type: 'hide' }).catch(() => {});
      await stopApp(target);
    }
  };

  check('the agent\'s hand is drawn above the other windows', async () => {
    await underHand(async (at, target, drawn) => assert.ok(drawn, 'the hand was drawn within a minute'));
  });

  // Each click on the spot under the hand must reach the window beneath: with the hand resting
  // there, and while it moves to and fro across the spot (the overlay draws a new frame each time).
  check('with the agent\'s hand shown, clicks on the window beneath reach it, while the hand rests and while it moves', async () => {
    await underHand(async (at, target) => {
      const clicks = () => target.output.split('\n').filter((line) => line === 'clicked').length;
      const outcomes = [];
      const clickAt = async (how) => {
        const before = clicks();
        await desktop.click(at.x, at.y);
        const reached = await waitFor('the click to reach the window beneath', () => clicks() > before, 5000, 100)
          .catch(() => false);
        outcomes.push({ how, reached });
        if (!reached) await desktop.capture(`hand-click-${outcomes.length}`);
      };
      for (let i = 0; i < 5; i++) await clickAt('resting');
      for (let i = 0; i < 5; i++) {
        await record({ type: 'move', x: at.x + (i % 2 ? -200 : 200), y: at.y, ms: 0 });
        await record({ type: 'move', x: at.x + (i % 2 ? 200 : -200), y: at.y, ms: 1500 });
        await new Promise((done) => setTimeout(done, 500));
        await clickAt('moving');
      }
      await record({ type: 'move', ...at, ms: 0 });
      await desktop.capture('hand-click');
      const reached = (how) => outcomes.filter((o) => o.how === how && o.reached).length;
      const total = reached('resting') + reached('moving');
      console.log(`# ${label}: clicks under the hand: ${total} of ${outcomes.length} reached the window beneath ` +
        `(resting ${reached('resting')} of 5, moving ${reached('moving')} of 5)`);
      assert.equal(target.exitCode, null, 'the window beneath is still open');
      assert.equal(total, outcomes.length,
        `every click under the hand reached the window beneath (${total} of ${outcomes.length}; the overlay took the others)`);
    }, { count: true });
  });
}
