// GNOME Shell without the AppIndicator extension: no tray at all. The app says so once, and
// launching it again (as the application list does) still brings up the panel.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { stopApp, waitFor } from '../e2e/lib/desktop.mjs';
import { HostedDesktop, changedAreas, chosen, missing, settled } from './lib/hosted.mjs';

const why = (chosen('gnome-bare') ? null : 'not chosen in VANTOREL_DESKTOPS') ?? missing('gnome-bare');
let desktop;
let home;
let app;
let bare;

before(async () => {
  if (why) return;
  desktop = await new HostedDesktop('gnome-bare').start();
  bare = await settled(desktop, { x: 0, y: 0, width: desktop.width, height: desktop.height }, 'bare');
  home = desktop.makeHome();
  app = desktop.startApp(home);
});

after(async () => {
  if (why) return;
  if (app) await stopApp(app);
  await desktop.stop();
  home?.remove();
  if (app?.output) console.log(`# gnome-bare: app output:\n${app.output.split('\n').map((l) => `#   ${l}`).join('\n')}`);
});

test('gnome-bare: with no tray host the app says so in one line', {
  skip: why ?? false,
  timeout: 120000,
}, async () => {
  const line = await waitFor('a line about the missing tray', () => app.output.split('\n').find((l) => /tray/i.test(l)), 30000)
    .catch(() => null);
  assert.ok(line, `no line about the missing tray host (app output: ${app.output.trim() || 'none'})`);
  assert.equal(app.exitCode, null, 'the app keeps running');
});

test('gnome-bare: launching the app again opens the panel', { skip: why ?? false, timeout: 120000 }, async () => {
  const again = desktop.startApp(home);
  const panel = await waitFor('the panel', async () => {
    const [largest] = changedAreas(bare, await desktop.capture('reopen'), { x: 0, y: 0, width: desktop.width, height: desktop.height });
    return largest && largest.width >= 200 && largest.height >= 200 && largest;
  }, 30000, 500);
  console.log(`# gnome-bare: panel at ${panel.x},${panel.y} ${panel.width}x${panel.height}`);
  const { code } = await again.exited;
  assert.equal(code, 0, 'the second launch hands over to the running app and ends');
});
