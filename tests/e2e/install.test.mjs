// The Debian packages as a person installs them: built from the build directory, installed into a
// fresh root with dpkg, checked by the distribution's tools, and run from there. An upgrade that
// replaces the installed program while it runs takes effect at the daemon's restart request.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import {
  copyFileSync, chmodSync, existsSync, mkdirSync, mkdtempSync, readdirSync, readFileSync, readlinkSync, renameSync,
  rmSync, statSync, writeFileSync,
} from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { promisify } from 'node:util';
import {
  Desktop, TrayItem, makeHome, startApp, stopApp, waitFor, daemonRequest, capture, near, buildDir, root as repoRoot,
  webProcessFiles,
} from './lib/desktop.mjs';

const run = promisify(execFile);
const APP_ID = 'app.vantorel.desktop';
const asRoot = process.getuid() === 0;

let work;
let root;
let debs;
let desktop;

before(async () => {
  if (!asRoot) return;
  work = mkdtempSync(join(tmpdir(), 'vantorel-install-'));
  await run('cpack', ['--config', join(buildDir, 'CPackConfig.cmake'), '-B', join(work, 'packages')],
    { maxBuffer: 16 << 20 });
  debs = readdirSync(join(work, 'packages')).filter((name) => name.endsWith('.deb')).map((name) => join(work, 'packages', name));

  // A root of its own with an empty package database: nothing lands on this machine's system.
  root = join(work, 'root');
  mkdirSync(join(root, 'var/lib/dpkg/info'), { recursive: true });
  mkdirSync(join(root, 'var/lib/dpkg/updates'), { recursive: true });
  writeFileSync(join(root, 'var/lib/dpkg/status'), '');
  // The libraries the packages depend on are this machine's, which the empty database doesn't list.
  await run('dpkg', ['--root', root, '--log', '/dev/null', '--force-depends', '-i', ...debs]);
  desktop = await new Desktop().start({ tray: 'sni' });
});

after(async () => {
  await desktop?.stop();
  if (work) rmSync(work, { recursive: true, force: true });
});

const installed = (path) => join(root, 'usr', path);

// The process ids of the installed development daemon run for `home`.
function installedDaemons(home) {
  const vord = installed('lib/vantorel/vord');
  return readdirSync('/proc').filter((name) => /^\d+$/.test(name)).map(Number).filter((pid) => {
    try {
      return readFileSync(`/proc/${pid}/cmdline`, 'utf8') === `${vord}\0run\0--app\0`
        && readFileSync(`/proc/${pid}/environ`, 'utf8').split('\0').includes(`HOME=${home.home}`);
    } catch {
      return false;
    }
  });
}

// Children of `pid` that have ended and were never reaped.
function zombieChildren(pid) {
  return readdirSync('/proc').filter((name) => /^\d+$/.test(name)).filter((name) => {
    try {
      const stat = readFileSync(`/proc/${name}/stat`, 'utf8');
      const [state, parent] = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
      return Number(parent) === pid && state === 'Z';
    } catch {
      return false;
    }
  });
}

const descriptorsTo = (pid, target) => readdirSync(`/proc/${pid}/fd`).filter((fd) => {
  try {
    return readlinkSync(`/proc/${pid}/fd/${fd}`) === target;
  } catch {
    return false;
  }
}).length;

test('the packages are what the distribution expects', { skip: !asRoot && 'installs with dpkg, which needs root' }, async () => {
  assert.deepEqual(debs.map((deb) => deb.split('/').pop().split('_')[0]).sort(), ['vantorel', 'vantorel-dev-daemon']);
  const contents = async (deb) => (await run('dpkg-deb', ['--contents', deb])).stdout;
  const [main] = debs.filter((deb) => deb.split('/').pop().startsWith('vantorel_'));
  assert.doesNotMatch(await contents(main), /\/vord$/m, 'the development daemon is never in the main package');
  const fields = (await run('dpkg-deb', ['--field', main, 'Depends'])).stdout;
  assert.match(fields, /libwebkit2gtk-4\.1/, 'dependencies come from the binaries');

  const lint = await run('lintian', ['--fail-on', 'error', ...debs], { maxBuffer: 16 << 20 });
  assert.doesNotMatch(lint.stdout, /no-manual-page/);
  await run('desktop-file-validate', [installed(`share/applications/${APP_ID}.desktop`)]);
  const metainfo = installed(`share/metainfo/${APP_ID}.metainfo.xml`);
  const validated = await run('appstreamcli', ['validate', '--no-net', '--pedantic', metainfo]);
  assert.doesNotMatch(validated.stdout, /developer-(name-tag-deprecated|info-missing)/);
  // The form AppStream 1.0 asks for; older validators let it pass as an unknown tag.
  assert.match(readFileSync(metainfo, 'utf8'), /<developer id="[^"]+">\s*<name>[^<]+<\/name>\s*<\/developer>/);
  assert.doesNotMatch(readFileSync(metainfo, 'utf8'), /developer_name/);
  const manual = (await run('man', ['-l', '-P', 'cat', installed('share/man/man1/vantorel.1.gz')], { env: { ...process.env, MANWIDTH: '200' } })).stdout;
  assert.match(manual, /takes no options/);
  assert.match(manual, /~\/\.vantorel\/vord\.log/);
  for (const size of [16, 22, 24, 32, 48, 64, 128, 256, 512]) {
    const icon = installed(`share/icons/hicolor/${size}x${size}/apps/vantorel.png`);
    const { stdout } = await run('file', ['-b', icon]);
    assert.match(stdout, new RegExp(`PNG image data, ${size} x ${size}, 8-bit/color RGBA`), icon);
  }
  assert.ok(existsSync(installed('share/icons/hicolor/scalable/apps/vantorel.svg')));
});

// The release day of CMakeLists.txt's release entry, and that day at midnight UTC in seconds.
function releaseDay() {
  const day = readFileSync(join(repoRoot, 'CMakeLists.txt'), 'utf8').match(/^set\(VANTOREL_RELEASE_DATE (\d{4}-\d\d-\d\d)\)$/m)[1];
  return { day, epoch: Date.parse(`${day}T00:00:00Z`) / 1000 };
}

// The modification times (seconds) of every member of a package's file system.
async function memberTimes(deb) {
  const { stdout } = await run('sh', ['-c', 'dpkg-deb --fsys-tarfile "$1" | tar -t -v --full-time --utc', 'sh', deb], { maxBuffer: 16 << 20 });
  return new Set(stdout.trim().split('\n').map((line) => Date.parse(`${line.split(/\s+/).slice(3, 5).join('T')}Z`) / 1000));
}

test('the packages are dated from the release entry or SOURCE_DATE_EPOCH, and packing them again gives the same bytes',
  { skip: !asRoot && 'installs with dpkg, which needs root' }, async () => {
    const { day, epoch } = releaseDay();
    const changelog = (await run('sh', ['-c', 'zcat "$1"', 'sh', installed('share/doc/vantorel/changelog.Debian.gz')])).stdout;
    const dateLine = changelog.trim().split('\n').pop();
    assert.equal(Date.parse(dateLine.slice(dateLine.indexOf('>') + 3)) / 1000, epoch, dateLine);
    assert.match(readFileSync(installed(`share/metainfo/${APP_ID}.metainfo.xml`), 'utf8'), new RegExp(`<release version="[^"]+" date="${day}"/>`));

    const pack = async (dir, env) => {
      await run('cpack', ['--config', join(buildDir, 'CPackConfig.cmake'), '-B', dir], { maxBuffer: 16 << 20, env });
      return readdirSync(dir).filter((name) => name.endsWith('.deb')).sort();
    };
    const unset = { ...process.env };
    delete unset.SOURCE_DATE_EPOCH;
    await new Promise((done) => setTimeout(done, 1100)); // a later second than the first packing
    const again = join(work, 'again');
    const names = await pack(again, unset);
    assert.deepEqual(names, debs.map((deb) => deb.split('/').pop()).sort());
    for (const name of names) {
      assert.ok(readFileSync(join(again, name)).equals(readFileSync(join(work, 'packages', name))), `${name} differs`);
      assert.deepEqual(await memberTimes(join(again, name)), new Set([epoch]), name);
    }

    const chosen = epoch + 86400 * 3 + 7;
    const dated = join(work, 'dated');
    for (const name of await pack(dated, { ...unset, SOURCE_DATE_EPOCH: String(chosen) })) {
      assert.deepEqual(await memberTimes(join(dated, name)), new Set([chosen]), name);
    }
  });

test('the installed app runs from its link in bin with the daemon beside it, and start at login names the installed program',
  { skip: !asRoot && 'installs with dpkg, which needs root' }, async () => {
    const home = makeHome();
    const app = startApp(desktop, home, { executable: installed('bin/vantorel') });
    try {
      const tray = await new TrayItem(desktop).find(30000);
      await waitFor('the installed daemon', () => installedDaemons(home).length === 1);
      const entry = await waitFor('the autostart entry',
        () => readFileSync(join(home.configDir, 'autostart', 'vantorel.desktop'), 'utf8'));
      assert.match(entry, new RegExp(`^Exec=${installed('bin/vantorel')}$`, 'm'));
      assert.match(entry, new RegExp(`^TryExec=${installed('bin/vantorel')}$`, 'm'), 'skipped once the package is removed');

      // The panel page draws its cards.
      await tray.choose('Open vantorel…');
      const [panel] = await waitFor('the panel', async () => {
        const found = await desktop.windows('vantorel');
        return found.length > 0 && found;
      });
      const box = await desktop.geometry(panel);
      await waitFor('the panel page drawn', async () => {
        const image = await capture(desktop, box);
        let card = 0;
        for (let y = 0; y < box.height; y += 2) for (let x = 0; x < box.width; x += 2) if (near(image.at(x, y), [17, 17, 17])) card++;
        return card > 1000;
      });

      // The overlay page draws the agent's hand with its blue name tag.
      const record = (body) => daemonRequest(home, 'POST', '/dev/pointer', { record: body });
      await waitFor('the pointer stream', async () => (await record({ type: 'move', x: 0, y: 0, ms: 0 })).streams > 0, 30000);
      await record({ type: 'show', who: 'Tester' });
      await record({ type: 'move', x: 600, y: 400, ms: 0 });
      await waitFor('the hand on the overlay', async () => {
        const tag = { x: 590, y: 410, width: 150, height: 50 };
        const image = await capture(desktop, tag);
        let blue = 0;
        for (let y = 0; y < tag.height; y++) for (let x = 0; x < tag.width; x++) if (near(image.at(x, y), [61, 139, 255], 12)) blue++;
        return blue > 100;
      });
      await record({ type: 'hide' });
      const part = installed('lib/vantorel/web-process/libvantorel_web_process.so');
      assert.ok(webProcessFiles(app.pid).has(part), 'the web process loaded its part from the private directory');

      await tray.choose('Quit vantorel');
      assert.equal((await app.exited).code, 0);
    } finally {
      await stopApp(app);
      home.remove();
    }
  });

test('an upgrade that replaces the running program takes effect when the daemon asks for a restart, leaving nothing behind',
  { skip: !asRoot && 'installs with dpkg, which needs root' }, async () => {
    const home = makeHome();
    const program = installed('lib/vantorel/vantorel');
    const app = startApp(desktop, home, { executable: installed('bin/vantorel') });
    try {
      let owner = await (await new TrayItem(desktop).find(30000)).owner();
      await waitFor('the installed daemon', () => installedDaemons(home).length === 1);
      const restart = async () => {
        const [daemon] = installedDaemons(home);
        await daemonRequest(home, 'POST', '/dev/exit', { status: 75, restart_app: true });
        const item = await waitFor('the tray item of the restarted app', async () => {
          const found = await new TrayItem(desktop).find();
          return (await found.owner()) !== owner && found;
        }, 60000);
        owner = await item.owner();
        await waitFor('the new daemon', () => installedDaemons(home).length === 1 && installedDaemons(home)[0] !== daemon, 30000);
        return item;
      };

      // As dpkg does it: the new file is written beside the old one and renamed over it.
      copyFileSync(program, `${program}.dpkg-new`);
      chmodSync(`${program}.dpkg-new`, 0o755);
      renameSync(`${program}.dpkg-new`, program);
      const { ino } = statSync(program);
      assert.match(readlinkSync(`/proc/${app.pid}/exe`), / \(deleted\)$/, 'the running image is the old file');

      await restart();
      assert.equal(app.exitCode, null, 'the app process lives on');
      assert.equal(readlinkSync(`/proc/${app.pid}/exe`), program, 'the new program runs');
      assert.equal(statSync(`/proc/${app.pid}/exe`).ino, ino);

      // The old images' helper processes are reaped and their descriptors closed, restart after restart.
      const randoms = descriptorsTo(app.pid, '/dev/urandom');
      await restart();
      await restart();
      assert.deepEqual(zombieChildren(app.pid), []);
      assert.ok(descriptorsTo(app.pid, '/dev/urandom') <= randoms,
        `descriptors to /dev/urandom grew from ${randoms} to ${descriptorsTo(app.pid, '/dev/urandom')}`);

      await (await new TrayItem(desktop).find()).choose('Quit vantorel');
      assert.deepEqual(await app.exited, { code: 0, signal: null }, app.output);
      assert.doesNotMatch(app.output, /CRITICAL/, 'restarts print no diagnostics of the libraries');
    } finally {
      await stopApp(app);
      home.remove();
    }
  });
