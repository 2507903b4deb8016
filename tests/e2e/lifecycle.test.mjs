// Start-up, the daemon kept beside the app, a second launch, and quitting.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, readFileSync, rmSync } from 'node:fs';
import { join } from 'node:path';
import { Desktop, TrayItem, makeHome, startApp, waitFor, buildDir, processAlive, daemonPids, webProcessFiles } from './lib/desktop.mjs';

let desktop;
before(async () => { desktop = await new Desktop().start({ tray: 'watcher' }); });
after(async () => { await desktop.stop(); });

test('start-up keeps a daemon, enables start at login once, and quitting stops both', async () => {
  const home = makeHome();
  try {
    const app = startApp(desktop, home);
    await waitFor('the daemon socket', () => existsSync(join(home.dataDir, 'vord.sock')));
    const [daemon] = await waitFor('one daemon process', () => daemonPids(home).length === 1 && daemonPids(home));

    assert.ok(existsSync(join(home.dataDir, 'login-item')), 'first-run marker written');
    const entry = readFileSync(join(home.configDir, 'autostart', 'vantorel.desktop'), 'utf8');
    assert.match(entry, new RegExp(`^Exec=.*${join(buildDir, 'vantorel')}`, 'm'));
    assert.ok(existsSync(join(home.dataDir, 'vord.log')), 'daemon output goes to vord.log');

    const tray = await new TrayItem(desktop).find();
    const menu = await tray.menu();
    assert.deepEqual(menu.filter((item) => !item.separator).map((item) => item.label).slice(1),
      ['Stop everything', 'Open vantorel…', 'Quit vantorel']);
    assert.equal(menu.filter((item) => item.separator).length, 2);
    assert.equal(menu[0].enabled, false, 'the status line is never enabled');
    // What gives a hidden page's garbage back is loaded from beside the program.
    const part = join(buildDir, 'web-process', 'libvantorel_web_process.so');
    await waitFor('the web process with its part', () => webProcessFiles(app.pid).has(part));

    await tray.choose('Quit vantorel');
    const { code } = await waitFor('the app to exit', () => app.exitCode !== null && { code: app.exitCode }, 10000);
    assert.equal(code, 0);
    assert.equal(processAlive(daemon), false, 'the daemon was stopped before the app ended');
  } finally {
    home.remove();
  }
});

test('a later launch leaves start at login as the user set it', async () => {
  const home = makeHome();
  try {
    let app = startApp(desktop, home);
    const entry = join(home.configDir, 'autostart', 'vantorel.desktop');
    await waitFor('the autostart entry', () => existsSync(entry));
    let tray = await new TrayItem(desktop).find();
    await tray.choose('Quit vantorel');
    await app.exited;

    rmSync(entry);
    app = startApp(desktop, home);
    tray = await new TrayItem(desktop).find();
    assert.equal(existsSync(entry), false, 'switched off stays off');
    await tray.choose('Quit vantorel');
    await app.exited;
  } finally {
    home.remove();
  }
});

test('launching again while running opens the panel in the running app', async () => {
  const home = makeHome();
  try {
    const app = startApp(desktop, home);
    await new TrayItem(desktop).find();
    assert.deepEqual(await desktop.windows('vantorel'), [], 'the panel starts hidden');

    const second = startApp(desktop, home);
    const { code } = await second.exited;
    assert.equal(code, 0, 'the second launch hands over and ends');
    await waitFor('the panel', async () => (await desktop.windows('vantorel')).length === 1);
    assert.equal(app.exitCode, null, 'the first app keeps running');

    await (await new TrayItem(desktop).find()).choose('Quit vantorel');
    await app.exited;
  } finally {
    home.remove();
  }
});

test('SIGTERM ends the app through its exit path, killing a daemon that ignores SIGTERM', async () => {
  const home = makeHome();
  try {
    const app = startApp(desktop, home, { env: { VORD_DEV_IGNORE_TERM: '1' } });
    await new TrayItem(desktop).find();
    const [daemon] = await waitFor('the daemon', () => daemonPids(home).length === 1 && daemonPids(home));
    await waitFor('the daemon socket', () => existsSync(join(home.dataDir, 'vord.sock')));

    const sent = Date.now();
    app.kill('SIGTERM');
    const { code } = await waitFor('the app to end', () => app.exitCode !== null && { code: app.exitCode }, 15000);
    assert.equal(code, 0);
    assert.ok(Date.now() - sent >= 2900, 'the daemon was given its 3 seconds before SIGKILL');
    await waitFor('no daemon left behind', () => !processAlive(daemon), 5000);
  } finally {
    home.remove();
  }
});
