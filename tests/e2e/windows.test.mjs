// The windows live as long as the app: a window manager's close request on the open panel only
// hides it, and the tray opens it again.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { Desktop, TrayItem, makeHome, startApp, waitFor, stopApp } from './lib/desktop.mjs';

let desktop;
let home;
let app;
let tray;

before(async () => {
  desktop = await new Desktop().start({ tray: 'sni' });
  home = makeHome();
  app = startApp(desktop, home);
  tray = await new TrayItem(desktop).find();
});

after(async () => {
  await stopApp(app);
  await desktop.stop();
  home.remove();
});

const panels = () => desktop.windows('vantorel');

// Chooses "Open vantorel…" until the panel is on screen: a choice right after the panel lost the
// focus is ignored on purpose, so one try may not be enough.
const openPanel = () => waitFor('the panel', async () => {
  const shown = await panels();
  if (shown.length > 0) return shown;
  await tray.choose('Open vantorel…');
  return false;
}, 20000, 400);

test('Alt+F4 on the open panel hides it, and the tray opens it again', async () => {
  const [id] = await openPanel();
  await desktop.x('xdotool', ['windowactivate', '--sync', id]);
  await desktop.x('xdotool', ['key', '--clearmodifiers', 'alt+F4']);
  await waitFor('the panel to go', async () => (await panels()).length === 0);
  assert.equal(app.exitCode, null, 'the app is still running');

  const [again] = await openPanel();
  assert.equal(again, id, 'the same window came back');
});
