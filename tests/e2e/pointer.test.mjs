// The agent's hand on the overlay: drawn above other windows where the daemon's records put it,
// never in the way of clicks, taken away by "hide" and "conceal" and brought back by "reveal".
import { describe, test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { join } from 'node:path';
import {
  Desktop, makeHome, startApp, stopApp, waitFor, daemonRequest, capture, near, buildDir, engineVersion,
  webProcesses, sleep,
} from './lib/desktop.mjs';

// The name tag under the hand, the easiest part of the drawing to find on the screen.
const TAG_BLUE = [61, 139, 255];

let desktop;
let home;
let app;
let overlay;

const record = (body) => daemonRequest(home, 'POST', '/dev/pointer', { record: body });

const viewable = async (id) => (await desktop.x('xwininfo', ['-id', id])).includes('Map State: IsViewable');

// Pixels of the name tag in the box where it hangs below and to the right of a fingertip at (x, y).
async function tagPixels(x, y) {
  const box = { x: x - 10, y: y + 10, width: 150, height: 50 };
  const image = await capture(desktop, box);
  let count = 0;
  for (let py = 0; py < box.height; py++) {
    for (let px = 0; px < box.width; px++) if (near(image.at(px, py), TAG_BLUE, 12)) count++;
  }
  return count;
}

// The hand's fill, and the place of its fingertip: the topmost pixel of that fill near (x, y).
const HAND_YELLOW = [252, 234, 43];

async function fingertipNear(x, y) {
  const box = { x: x - 20, y: y - 20, width: 40, height: 40 };
  const image = await capture(desktop, box);
  for (let py = 0; py < box.height; py++) {
    for (let px = 0; px < box.width; px++) {
      if (near(image.at(px, py), HAND_YELLOW, 24)) return { x: box.x + px, y: box.y + py };
    }
  }
  return null;
}

// How much darker than the backdrop the screen is `below` pixels under the hand's lowest outline in
// the column `x`.
async function shadeBelowHand(x, y, below) {
  const box = { x, y, width: 1, height: 60 };
  const image = await capture(desktop, box);
  const grey = (py) => image.at(0, py).reduce((sum, v) => sum + v, 0) / 3;
  const backdrop = grey(box.height - 1);
  let outline = -1;
  for (let py = 0; py < box.height; py++) if (grey(py) < backdrop - 60) outline = py;
  assert.ok(outline >= 0, `the hand's outline crosses the column ${x}`);
  return backdrop - grey(outline + below);
}

const handAt = (x, y) => waitFor(`the hand at ${x},${y}`, async () => (await tagPixels(x, y)) > 100);

// Shows the hand with its fingertip on (x, y), with no glide, and waits until it is drawn there.
async function showAt(x, y) {
  await record({ type: 'show', who: 'Tester' });
  await record({ type: 'move', x, y, ms: 0 });
  await waitFor('the overlay mapped', () => viewable(overlay));
  await handAt(x, y);
}

// A desktop with the app started on it, its pointer stream open and its overlay found.
function onDesktop(options) {
  before(async () => {
    desktop = await new Desktop().start({ tray: 'none', ...options });
    home = makeHome();
    app = startApp(desktop, home);
    // A record reaches nobody until the app has opened its stream; a move of the hidden hand is harmless.
    await waitFor('the pointer stream', async () => (await record({ type: 'move', x: 0, y: 0, ms: 0 })).streams > 0, 30000);
    [overlay] = await waitFor('the overlay window', async () => {
      const found = await desktop.windows('vantorel pointer', { visible: false });
      return found.length > 0 && found;
    });
    // The overlay stays away until "show".
    await waitFor('the overlay hidden', async () => !(await viewable(overlay)), 30000);
  });

  after(async () => {
    await stopApp(app);
    await desktop.stop();
    home.remove();
  });
}

const glideLeavesNoCopies = async () => {
  // A glide leaves no copies of the hand where it has been.
  await showAt(300, 300);
  await record({ type: 'move', x: 600, y: 400, ms: 300 });
  await handAt(600, 400);
  for (const [x, y] of [[300, 300], [400, 333], [500, 367]]) {
    assert.equal(await tagPixels(x, y), 0, `no copy of the hand left at ${x},${y}`);
  }

  const area = { x: 560, y: 380, width: 200, height: 80 };
  const shown = await capture(desktop, area);

  await record({ type: 'conceal' });
  await waitFor('the overlay unmapped', async () => !(await viewable(overlay)));
  assert.equal(await tagPixels(600, 400), 0);

  await record({ type: 'reveal' });
  await waitFor('the overlay mapped again', () => viewable(overlay));
  await handAt(600, 400);
  const revealed = await capture(desktop, area);
  let differing = 0;
  for (let py = 0; py < area.height; py++) {
    for (let px = 0; px < area.width; px++) if (!near(shown.at(px, py), revealed.at(px, py), 8)) differing++;
  }
  assert.ok(differing < 20, `the same drawing comes back (${differing} pixels differ)`);

  await record({ type: 'hide' });
  await waitFor('the overlay unmapped after "hide"', async () => !(await viewable(overlay)), 10000);
  assert.equal(await tagPixels(600, 400), 0);
};

// Each frame of a glide redraws the overlay only around the hand's way: a redraw of whole bands of
// the screen on every frame costs the CPU of a full-screen repaint, 60 times a second.
const glideRedrawsAroundTheHand = async () => {
  await showAt(300, 300);
  const watch = desktop.spawn(join(buildDir, 'vantorel_damage_watch'), [overlay]);
  try {
    await waitFor('the damage watch', () => watch.output.includes('ready'), 20000);
    await record({ type: 'move', x: 600, y: 400, ms: 300 });
    await handAt(600, 400);
    await waitFor('a glide drawn', () => watch.output.includes('damage '));
  } finally {
    watch.kill();
  }
  // The hand with its name tag, from its fingertip at each end of the way, and then some.
  const around = { left: 300 - 150, top: 300 - 150, right: 600 + 300, bottom: 400 + 200 };
  const redrawn = [...watch.output.matchAll(/^damage \d+ (-?\d+) (-?\d+) (\d+) (\d+)$/gm)].map((m) => m.slice(1).map(Number));
  assert.ok(redrawn.length > 0);
  // On a loaded machine the engine now and then repaints the hand's rows from the screen's left
  // edge once as a glide ends (seen matted and tapped alike); a view that redrew whole bands would
  // stray on every frame.
  const strays = redrawn.filter(([x, y, width, height]) =>
    x < around.left || y < around.top || x + width > around.right || y + height > around.bottom);
  assert.ok(strays.length <= 1 && strays.length < redrawn.length / 4,
    `redrawn away from the hand's way: ${strays.map(([x, y, w, h]) => `${w}x${h}+${x}+${y}`).join(', ')} of ${redrawn.length} redraws`);
  await record({ type: 'conceal' });
  await waitFor('the overlay unmapped', async () => !(await viewable(overlay)));
};

// WebKitGTK 2.54 gives the view no region of what an update changed: each update redraws the whole
// view, and with a compositor the whole overlay window with it (measured), whatever the app does.
const engineRedrawsWholeView = (() => {
  const [major, minor] = engineVersion().split('.').map(Number);
  return major > 2 || (major === 2 && minor >= 54);
})();

const glideTitle = 'the hand glides without leaving copies; "conceal" and "reveal" take it away and bring back the same drawing; "hide" ends it';

describe('with a compositor', () => {
  onDesktop({ compositor: true });

  test('the hand is drawn above a normal window where the record puts it, and a click passes through to that window', async () => {
    const message = desktop.spawn('xmessage', ['-geometry', '+300+200', '-buttons', 'Press me:7', 'beneath the hand']);
    const [window] = await waitFor('the message window', async () => {
      const found = await desktop.windows('xmessage');
      return found.length > 0 && found;
    });
    // The button is the lowest of the message window's inner windows.
    const tree = await desktop.x('xwininfo', ['-tree', '-id', window]);
    const inner = [...tree.matchAll(/(\d+)x(\d+)[+-]-?\d+[+-]-?\d+\s+\+(-?\d+)\+(-?\d+)/g)]
      .map((m) => ({ width: Number(m[1]), height: Number(m[2]), x: Number(m[3]), y: Number(m[4]) }));
    const button = inner.reduce((low, box) => (box.y > low.y ? box : low));
    const x = button.x + Math.round(button.width / 2);
    const y = button.y + Math.round(button.height / 2);

    assert.equal(await tagPixels(x, y), 0, 'nothing of the hand before "show"');
    await showAt(x, y);
    assert.equal(await tagPixels(x + 400, y + 200), 0, 'the hand is drawn only where it was put');

    await desktop.click(x, y);
    const { code } = await waitFor('the message window to take the click', () => message.exitCode !== null && message.exited);
    assert.equal(code, 7, 'the button beneath the hand was pressed');
    assert.equal(await viewable(overlay), true, 'the click left the overlay alone');
    await record({ type: 'conceal' });
    await waitFor('the overlay unmapped', async () => !(await viewable(overlay)));
  });

  test('the hand points at the record\'s point and casts its shadow below it', async () => {
    await showAt(400, 300);
    const tip = await fingertipNear(400, 300);
    const tipAt = `the fingertip at ${JSON.stringify(tip)}`;
    assert.ok(tip && Math.abs(tip.x - 400) <= 1 && tip.y >= 300 && tip.y <= 302, tipAt);
    // Soft: a few pixels below the outline the shadow still shows; far below it has faded.
    const near4 = await shadeBelowHand(396, 300, 4);
    const far = await shadeBelowHand(396, 300, 25);
    assert.ok(near4 >= 8, `the shadow is ${near4} darker than the backdrop 4 pixels below the hand`);
    assert.ok(far <= 3, `the shadow is ${far} darker than the backdrop 25 pixels below the hand`);
    await record({ type: 'conceal' });
    await waitFor('the overlay unmapped', async () => !(await viewable(overlay)));
  });

  test('a hand hidden long enough for its page to give its memory back is drawn again by the same page', async () => {
    await showAt(400, 300);
    const [web] = webProcesses(app.pid);
    await record({ type: 'hide' });
    await waitFor('the overlay unmapped', async () => !(await viewable(overlay)));
    // The page is asked once the window has been hidden for 10 s.
    await sleep(15000);
    await showAt(500, 350);
    assert.ok(webProcesses(app.pid).includes(web), 'the web process lived through it');
    const tip = await fingertipNear(500, 350);
    assert.ok(tip && Math.abs(tip.x - 500) <= 1, `the hand drawn whole again, its fingertip at ${JSON.stringify(tip)}`);
    await record({ type: 'conceal' });
    await waitFor('the overlay unmapped', async () => !(await viewable(overlay)));
  });

  test('the demo shows the overlay with the hand where the demo puts it, and "hide" ends it', async () => {
    await daemonRequest(home, 'POST', '/pointer/demo', {});
    await waitFor('the overlay mapped', () => viewable(overlay));
    // The drag ends at (760, 420); the hand stays there through typing and scrolling.
    await handAt(760, 420);
    await waitFor('the overlay unmapped after "hide"', async () => !(await viewable(overlay)), 30000);
  });

  test(glideTitle, glideLeavesNoCopies);

  test('a glide redraws the overlay only around the hand',
    { skip: engineRedrawsWholeView && 'this engine redraws the whole view on every update' }, glideRedrawsAroundTheHand);
});

// Without a compositor the X server shows the overlay's own pixels: whatever the view leaves in
// them is on screen as it is.
describe('on a plain X server, without a compositor', () => {
  onDesktop({ compositor: false });

  test('around the hand the window beneath stays in sight: the overlay is cut to what it draws', async () => {
    const message = desktop.spawn('xmessage', ['-geometry', '500x200+300+200', 'beneath the hand']);
    await waitFor('the message window', async () => (await desktop.windows('xmessage')).length > 0);
    const box = { x: 320, y: 230, width: 460, height: 150 };
    const before = await capture(desktop, box);
    await showAt(550, 250);
    const shown = await capture(desktop, box);
    let blackened = 0;
    for (let py = 0; py < box.height; py++) {
      for (let px = 0; px < box.width; px++) {
        if (near(shown.at(px, py), [0, 0, 0], 24) && !near(before.at(px, py), [0, 0, 0], 24)) blackened++;
      }
    }
    // The hand's black outline is a few dozen pixels; a window painted black would be tens of thousands.
    assert.ok(blackened < 400, `${blackened} pixels of the window beneath turned black`);
    await record({ type: 'conceal' });
    await waitFor('the overlay unmapped', async () => !(await viewable(overlay)));
    message.kill();
  });

  test(glideTitle, glideLeavesNoCopies);

  test('a glide redraws the overlay only around the hand', glideRedrawsAroundTheHand);
});
