// The app keeps its daemon running: a daemon that ends is started again, and a daemon that asks
// for it restarts the whole app.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync } from 'node:fs';
import { join } from 'node:path';
import { Desktop, TrayItem, makeHome, startApp, waitFor, daemonRequest, daemonPids, stopApp } from './lib/desktop.mjs';

let desktop;
before(async () => { desktop = await new Desktop().start({ tray: 'watcher' }); });
after(async () => { await desktop.stop(); });

// The one daemon of `home`; nothing while there is none or, briefly, two.
const daemonPid = (home) => {
  const pids = daemonPids(home);
  return pids.length === 1 ? pids[0] : null;
};

test('a daemon that exits is started again', async () => {
  const home = makeHome();
  const app = startApp(desktop, home);
  try {
    const first = await waitFor('the daemon', () => daemonPid(home));
    await waitFor('the daemon socket', () => existsSync(join(home.dataDir, 'vord.sock')));
    await daemonRequest(home, 'POST', '/dev/exit', { status: 3 });
    const second = await waitFor('a new daemon', async () => {
      const pid = await daemonPid(home);
      return pid !== first && pid;
    });
    assert.notEqual(second, first);
    assert.ok(existsSync(join(home.dataDir, 'vord.log')));

    await (await new TrayItem(desktop).find()).choose('Quit vantorel');
    assert.equal((await app.exited).code, 0);
  } finally {
    await stopApp(app);
    home.remove();
  }
});

test('exit status 75 with the restart marker restarts the app, which starts a new daemon', async () => {
  const home = makeHome();
  const app = startApp(desktop, home);
  try {
    const owner = await (await new TrayItem(desktop).find()).owner();
    const first = await waitFor('the daemon', () => daemonPid(home));
    await waitFor('the daemon socket', () => existsSync(join(home.dataDir, 'vord.sock')));
    await daemonRequest(home, 'POST', '/dev/exit', { status: 75, restart_app: true });

    // The app runs again as the same process, with a new connection to the bus.
    const again = await waitFor('the tray item of the restarted app', async () => {
      const item = await new TrayItem(desktop).find();
      return (await item.owner()) !== owner && item;
    });
    const second = await waitFor('the new daemon', async () => {
      const pid = await daemonPid(home);
      return pid !== first && pid;
    });
    assert.notEqual(second, first);
    assert.equal(app.exitCode, null, 'the app process lives on');
    assert.equal(existsSync(join(home.dataDir, 'restart-app')), false, 'the marker is used up');

    await again.choose('Quit vantorel');
    assert.equal((await app.exited).code, 0);
  } finally {
    await stopApp(app);
    home.remove();
  }
});
