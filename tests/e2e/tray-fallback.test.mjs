// The tray without a daemon, and without a StatusNotifierItem host.
import { test, after } from 'node:test';
import assert from 'node:assert/strict';
import { copyFileSync, chmodSync, existsSync, mkdirSync, readFileSync, renameSync, rmSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { Desktop, TrayItem, makeHome, startApp, waitFor, buildDir, daemonRequest, trayIconCentre } from './lib/desktop.mjs';

const desktops = [];

// A copy of the app in a folder of its own under `home`, which it looks in for `vord`.
function appCopy(home) {
  const bin = join(home.home, 'bin');
  mkdirSync(bin);
  copyFileSync(join(buildDir, 'vantorel'), join(bin, 'vantorel'));
  chmodSync(join(bin, 'vantorel'), 0o755);
  return bin;
}
after(async () => { await Promise.all(desktops.map((d) => d.stop())); });

test('with the daemon gone the tray falls back to "Starting…" within about a second, and says so when it keeps ending', async () => {
  const desktop = await new Desktop().start({ tray: 'watcher' });
  desktops.push(desktop);
  const home = makeHome();
  // The app starts whatever `vord` lies beside it: here one that runs the real daemon only while allowed.
  const bin = appCopy(home);
  const allowed = join(home.home, 'daemon-allowed');
  writeFileSync(join(bin, 'vord'), `#!/bin/sh\n[ -e '${allowed}' ] && exec '${join(buildDir, 'vord')}' "$@"\nexit 1\n`);
  chmodSync(join(bin, 'vord'), 0o755);
  writeFileSync(allowed, '');
  try {
    const app = startApp(desktop, home, { executable: join(bin, 'vantorel') });
    const tray = await new TrayItem(desktop).find();
    const defaultImage = await tray.property('IconPixmap');
    await waitFor('the daemon', () => existsSync(join(home.dataDir, 'vord.sock')));
    await daemonRequest(home, 'POST', '/dev/state', { state: 'working' });
    await daemonRequest(home, 'POST', '/dev/activity', { kind: 'command', what: 'make' });
    await waitFor('working', async () => (await tray.menu())[0].label === 'An agent is working here');
    assert.notEqual(await tray.property('IconPixmap'), defaultImage);

    rmSync(allowed);
    await daemonRequest(home, 'POST', '/dev/exit', { status: 1 });
    await waitFor('"Starting…"', async () => (await tray.menu())[0].label === 'Starting…', 5000);
    const menu = await tray.menu();
    assert.equal(menu.find((item) => item.label === 'Stop everything').enabled, false);
    assert.equal(await tray.tooltip(), 'vantorel · Starting…');
    assert.equal(await tray.property('IconPixmap'), defaultImage);

    // The stand-in keeps ending at once: after a few tries the tray says so, until a daemon runs.
    const stops = 'vord stops right after it starts';
    await waitFor('the tray saying vord keeps stopping', async () => (await tray.menu())[0].label === stops, 30000);
    assert.equal(await tray.tooltip(), `vantorel · ${stops} · see ~/.vantorel/vord.log`);
    assert.match(readFileSync(join(home.dataDir, 'vord.log'), 'utf8'),
      /vantorel: vord \(.*\/vord\) ended 3 times in a row right after its start, the last time with exit status 1\n/);
    writeFileSync(allowed, '');
    await waitFor('the daemon\'s own state again', async () => (await tray.menu())[0].label === 'Not paired yet', 20000);

    await tray.choose('Quit vantorel');
    assert.equal((await app.exited).code, 0);
  } finally {
    home.remove();
  }
});

test('a daemon that cannot be started is said so in the tray and the log, until one is put in place', async () => {
  const desktop = await new Desktop().start({ tray: 'watcher' });
  desktops.push(desktop);
  const home = makeHome();
  const bin = appCopy(home);
  try {
    const app = startApp(desktop, home, { executable: join(bin, 'vantorel') });
    const tray = await new TrayItem(desktop).find();
    const missing = `vord is missing from ${bin}`;
    await waitFor('the tray saying vord is missing', async () => (await tray.menu())[0].label === missing, 10000);
    assert.equal(await tray.tooltip(), `vantorel · ${missing} · see ~/.vantorel/vord.log`);
    assert.equal((await tray.menu()).find((item) => item.label === 'Stop everything').enabled, false);
    const log = readFileSync(join(home.dataDir, 'vord.log'), 'utf8');
    assert.match(log, new RegExp(`^\\S+Z vantorel: couldn't start vord \\(${bin}/vord\\): No such file or directory \\(os error 2\\)\\n$`));

    copyFileSync(join(buildDir, 'vord'), join(bin, 'vord.new'));
    chmodSync(join(bin, 'vord.new'), 0o755);
    renameSync(join(bin, 'vord.new'), join(bin, 'vord'));
    await waitFor('the daemon\'s own state', async () => (await tray.menu())[0].label === 'Not paired yet', 20000);
    assert.equal(await tray.tooltip(), 'vantorel · Not paired yet');

    await tray.choose('Quit vantorel');
    assert.equal((await app.exited).code, 0);
  } finally {
    home.remove();
  }
});

test('with no StatusNotifierItem host the icon sits in an XEmbed tray and a left click opens the panel', async () => {
  const desktop = await new Desktop().start({ tray: 'xembed' });
  desktops.push(desktop);
  const home = makeHome();
  try {
    const app = startApp(desktop, home);
    await waitFor('the daemon', () => existsSync(join(home.dataDir, 'vord.sock')));
    const icon = await trayIconCentre(desktop, 26);
    await desktop.click(icon.x, icon.y);
    const [panel] = await waitFor('the panel', () => desktop.windows('vantorel'));
    const box = await desktop.geometry(panel);
    assert.ok(box.x >= 0 && box.x + box.width <= desktop.width, 'the panel is on the screen');
    assert.ok(Math.abs(box.x + box.width / 2 - icon.x) <= 16 || box.x + box.width === desktop.width,
      `the panel is under the icon (x ${box.x}, icon ${icon.x})`);

    app.kill('SIGTERM');
    assert.equal((await app.exited).code, 0);
  } finally {
    home.remove();
  }
});
