// The tray icon follows the daemon, its menu acts, and a left click opens the panel under it.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { Desktop, TrayItem, makeHome, startApp, waitFor, daemonRequest, requestLog, trayIconCentre } from './lib/desktop.mjs';

let desktop;
let home;
let app;
let tray;

before(async () => {
  desktop = await new Desktop().start({ tray: 'sni' });
  home = makeHome();
  app = startApp(desktop, home);
  tray = await new TrayItem(desktop).find();
  // The tests steer the daemon, which may still be on its way up when the tray item appears.
  await waitFor('the daemon answering', async () => (await daemonRequest(home, 'GET', '/status')).state);
});

after(async () => {
  await tray.choose('Quit vantorel').catch(() => {});
  await app.exited;
  await desktop.stop();
  home.remove();
});

const statusLine = async () => (await tray.menu())[0];
const stopItem = async () => (await tray.menu()).find((item) => item.label === 'Stop everything');

test('the status line, stop item and tooltip follow the daemon', async () => {
  const cases = [
    { state: 'unpaired', label: 'Not paired yet' },
    { state: 'paused', label: 'Agents are paused' },
    { state: 'offline', label: 'Offline: reconnecting…' },
    { state: 'controlling', label: 'An agent is controlling this computer' },
    { state: 'sharing', label: 'Your screen is shared' },
    { state: 'something new', label: 'Starting…' },
    { state: 'idle', label: 'Connected · nothing running' },
  ];
  const image = {};
  for (const { state, label } of cases) {
    await daemonRequest(home, 'POST', '/dev/state', { state });
    await waitFor(`the tray to show ${state}`, async () => (await statusLine()).label === label);
    assert.equal(await tray.tooltip(), `vantorel · ${label}`);
    assert.equal((await statusLine()).enabled, false);
    assert.equal((await stopItem()).enabled, false, `nothing runs while ${state}`);
    image[state] = await tray.property('IconPixmap');
  }
  // One image for idle, one for control (sharing too), and the default one for the rest.
  assert.equal(image.sharing, image.controlling);
  for (const state of ['paused', 'offline', 'something new']) assert.equal(image[state], image.unpaired, state);
  assert.equal(new Set([image.unpaired, image.idle, image.controlling]).size, 3);

  await daemonRequest(home, 'POST', '/dev/state', { state: 'working' });
  const { id } = await daemonRequest(home, 'POST', '/dev/activity', { kind: 'command', what: 'npm test' });
  await waitFor('one activity', async () => (await statusLine()).label === 'An agent is working here');
  assert.equal((await stopItem()).enabled, true);
  await daemonRequest(home, 'POST', '/dev/activity', { kind: 'command', what: 'make' });
  await waitFor('two activities', async () => (await statusLine()).label === '2 things running for agents');
  assert.ok(id);
  image.working = await tray.property('IconPixmap');
  assert.equal(new Set(Object.values(image)).size, 4, 'working has an image of its own');
});

test('"Stop everything" asks the daemon and the tray follows its answer at once', async () => {
  await daemonRequest(home, 'POST', '/dev/state', { state: null });
  await daemonRequest(home, 'POST', '/dev/pair-now', {});
  await daemonRequest(home, 'POST', '/dev/activity', { kind: 'command', what: 'sleep 100' });
  await waitFor('the stop item enabled', async () => (await stopItem()).enabled);

  const before = requestLog(home).length;
  await tray.choose('Stop everything');
  await waitFor('the stop request', () => requestLog(home).slice(before).some((r) => r.method === 'POST' && r.path === '/stop-all'));
  await waitFor('the stop item disabled', async () => !(await stopItem()).enabled);
  assert.equal((await statusLine()).label, 'Connected · nothing running');
});

test('a left click opens the panel centred under the icon; a second click closes it', async () => {
  const icon = await trayIconCentre(desktop);
  await desktop.click(icon.x, icon.y);
  const [panel] = await waitFor('the panel', () => desktop.windows('vantorel'));
  const box = await desktop.geometry(panel);
  // Centred on the click, then kept on the screen: an icon near the edge pulls the panel in.
  const centred = Math.min(Math.max(icon.x - box.width / 2, 0), desktop.width - box.width);
  assert.ok(Math.abs(box.x - centred) <= 12, `panel under the icon (x ${box.x}, expected about ${centred})`);
  assert.ok(box.y >= 30 - 1, 'the panel does not cover the tray bar');

  await desktop.click(icon.x, icon.y);
  await waitFor('the panel to close', async () => (await desktop.windows('vantorel')).length === 0);
});

test('a right click opens the menu under the icon and leaves the panel closed', async () => {
  const icon = await trayIconCentre(desktop);
  const spot = [icon.x + 60, 45];
  const desk = await desktop.pixel(...spot);
  await desktop.click(icon.x, icon.y, 3);
  await waitFor('the menu', async () => {
    const [r, g, b] = await desktop.pixel(...spot);
    return Math.abs(r - desk[0]) + Math.abs(g - desk[1]) + Math.abs(b - desk[2]) > 60;
  });
  assert.deepEqual(await desktop.windows('vantorel'), [], 'a right click does not toggle the panel');
  await desktop.x('xdotool', ['key', 'Escape']);
});

test('the panel hides when another window takes the focus', async () => {
  await tray.choose('Open vantorel…');
  await waitFor('the panel', () => desktop.windows('vantorel'));
  await desktop.click(20, desktop.height - 20);
  await waitFor('the panel to hide', async () => (await desktop.windows('vantorel')).length === 0);
});
