// A private desktop for end-to-end tests: a virtual X display with a window manager, a session
// bus, a compositor and a tray host, and helpers to start vantorel on it and look at the screen.

import { spawn, execFile, execFileSync } from 'node:child_process';
import { existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { promisify } from 'node:util';
import net from 'node:net';

const run = promisify(execFile);
export const root = resolve(new URL('../../..', import.meta.url).pathname);
export const buildDir = process.env.VANTOREL_BUILD_DIR ?? join(root, 'build');

export const sleep = (ms) => new Promise((done) => setTimeout(done, ms));

// Polls `probe` until it returns a truthy value; fails with `what` after `timeout` ms.
export async function waitFor(what, probe, timeout = 20000, every = 100) {
  const end = Date.now() + timeout;
  let last;
  for (;;) {
    try {
      last = await probe();
      if (last) return last;
    } catch (error) {
      last = error;
    }
    if (Date.now() > end) throw new Error(`timed out waiting for ${what} (last: ${last})`);
    await sleep(every);
  }
}

// A display number of VANTOREL_DISPLAYS ("from-to"; 90-399 by default) that no server holds; a
// lock and socket are cleared only where this user's server left them when it was killed.
function freeDisplay() {
  return Number(execFileSync(join(root, 'scripts', 'free-display'), ['--random', '90-399'], { encoding: 'utf8' }).trim());
}

// The process id a display's lock names, or nothing.
function lockHolder(n) {
  try {
    return Number(readFileSync(`/tmp/.X${n}-lock`, 'utf8').trim());
  } catch {
    return undefined;
  }
}

export class Desktop {
  constructor() {
    this.children = [];
    this.env = { ...process.env };
    delete this.env.WAYLAND_DISPLAY;
  }

  spawn(command, args, options = {}) {
    const child = spawn(command, args, { env: this.env, stdio: ['ignore', 'pipe', 'pipe'], ...options });
    child.output = '';
    child.stdout?.on('data', (chunk) => { child.output += chunk; });
    child.stderr?.on('data', (chunk) => { child.output += chunk; });
    child.exited = new Promise((done) => child.on('exit', (code, signal) => done({ code, signal })));
    this.children.push(child);
    return child;
  }

  // tray: 'sni' (a watcher and a tray host), 'watcher' (a watcher, no host), 'xembed', or 'none'.
  async start({ tray = 'sni', compositor = true, width = 1280, height = 800 } = {}) {
    const display = freeDisplay();
    this.display = `:${display}`;
    this.width = width;
    this.height = height;
    this.xserver = this.spawn('Xvfb', [this.display, '-screen', '0', `${width}x${height}x24`, '-nolisten', 'tcp']);
    await waitFor('the X server', () => existsSync(`/tmp/.X11-unix/X${display}`));
    this.env.DISPLAY = this.display;
    this.env.GDK_BACKEND = 'x11';

    const bus = this.spawn('dbus-daemon', ['--session', '--nofork', '--print-address=1']);
    this.env.DBUS_SESSION_BUS_ADDRESS = await waitFor('the session bus', () => bus.output.split('\n')[0].trim());

    this.spawn('openbox', ['--sm-disable']);
    if (compositor) this.spawn('xcompmgr', []);
    if (tray === 'sni' || tray === 'watcher') {
      this.spawn('status-notifier-watcher', []);
      await waitFor('the tray watcher', () => this.busHasName('org.kde.StatusNotifierWatcher'));
    }
    if (tray === 'sni') this.spawn('gtk-sni-tray-standalone', ['-w']);
    if (tray === 'xembed') this.spawn('trayer', ['--edge', 'top', '--align', 'right', '--widthtype', 'request', '--height', '26']);
    await waitFor('the window manager', async () => (await this.x('xprop', ['-root', '_NET_SUPPORTING_WM_CHECK'])).includes('window id'));
    return this;
  }

  async x(command, args) {
    const { stdout } = await run(command, args, { env: this.env, maxBuffer: 64 << 20 });
    return stdout;
  }

  async busHasName(name) {
    const out = await this.x('dbus-send', ['--session', '--print-reply', '--dest=org.freedesktop.DBus',
      '/org/freedesktop/DBus', 'org.freedesktop.DBus.ListNames']);
    return out.includes(`"${name}"`);
  }

  // Visible windows whose title matches `name` exactly, as X window ids.
  async windows(name, { visible = true } = {}) {
    try {
      const args = ['search', ...(visible ? ['--onlyvisible'] : []), '--name', `^${name}$`];
      return (await this.x('xdotool', args)).split('\n').filter(Boolean);
    } catch {
      return [];
    }
  }

  async geometry(id) {
    const out = await this.x('xdotool', ['getwindowgeometry', '--shell', id]);
    const value = (key) => Number(out.match(new RegExp(`${key}=(-?\\d+)`))[1]);
    return { x: value('X'), y: value('Y'), width: value('WIDTH'), height: value('HEIGHT') };
  }

  async click(x, y, button = 1) {
    await this.x('xdotool', ['mousemove', '--sync', String(x), String(y), 'click', String(button)]);
  }

  // The colour of one screen pixel as [r, g, b].
  async pixel(x, y) {
    const out = await this.x('convert', ['x:root', '-crop', `1x1+${x}+${y}`, '-depth', '8', 'txt:-']);
    const match = out.match(/\((\d+),(\d+),(\d+)/);
    return match.slice(1, 4).map(Number);
  }

  async stop() {
    for (const child of this.children.reverse()) {
      if (child.exitCode === null && child.signalCode === null) child.kill('SIGKILL');
    }
    await Promise.all(this.children.map((child) => child.exited));
    this.children = [];
    // Killed, the X server leaves its lock and socket behind; only ours are removed, never those of
    // a server that took the number first.
    if (this.display && lockHolder(this.display.slice(1)) === this.xserver.pid) {
      const n = this.display.slice(1);
      rmSync(`/tmp/.X${n}-lock`, { force: true });
      rmSync(`/tmp/.X11-unix/X${n}`, { force: true });
    }
  }
}

// A home directory of its own for one app run: the data directory and the autostart entry live in it.
// The app has run there before unless `firstLaunch` is set: the very first launch opens the panel.
export function makeHome({ firstLaunch = false } = {}) {
  const home = mkdtempSync(join(tmpdir(), 'vantorel-e2e-'));
  if (!firstLaunch) markLaunched(home);
  return {
    home,
    dataDir: join(home, '.vantorel'),
    configDir: join(home, '.config'),
    remove: () => rmSync(home, { recursive: true, force: true }),
  };
}

// The mark of a home in which the app has run before, so that a launch does not open the panel.
export function markLaunched(home) {
  mkdirSync(join(home, '.vantorel'), { recursive: true });
  writeFileSync(join(home, '.vantorel', 'launched'), '');
}

// The app (or `executable` with `args`) in the home `home`, with the development daemon not
// simulating agents; `stdio` as for spawn where the test talks to it.
export function startApp(desktop, home, { executable = join(buildDir, 'vantorel'), args = [], stdio, env = {} } = {}) {
  return desktop.spawn(executable, args, {
    env: {
      ...desktop.env,
      HOME: home.home,
      XDG_CONFIG_HOME: home.configDir,
      VORD_DEV_SIMULATE: '0',
      ...env,
    },
    ...(stdio ? { stdio } : {}),
  });
}

// One HTTP exchange with the daemon of `home`, as the app would make it.
export function daemonRequest(home, method, path, body) {
  return new Promise((resolveReply, reject) => {
    const text = body === undefined ? '' : JSON.stringify(body);
    const socket = net.connect({ path: join(home.dataDir, 'vord.sock') });
    let data = '';
    socket.on('connect', () => socket.end(`${method} ${path} HTTP/1.1\r\nHost: vord\r\nConnection: close\r\n` +
      `Content-Type: application/json\r\nContent-Length: ${Buffer.byteLength(text)}\r\n\r\n${text}`));
    socket.on('data', (chunk) => { data += chunk; });
    socket.on('error', reject);
    socket.on('end', () => {
      const bodyText = data.slice(data.indexOf('\r\n\r\n') + 4);
      try {
        resolveReply(JSON.parse(bodyText));
      } catch (error) {
        reject(error);
      }
    });
  });
}

// Every request the development daemon received, oldest first.
export function requestLog(home) {
  const file = join(home.dataDir, 'requests.log');
  if (!existsSync(file)) return [];
  return readFileSync(file, 'utf8').split('\n').filter(Boolean).map((line) => JSON.parse(line));
}

// A process that has ended but is not yet reaped (a zombie) counts as gone.
export function processAlive(pid) {
  try {
    const stat = readFileSync(`/proc/${pid}/stat`, 'utf8');
    return stat.slice(stat.lastIndexOf(')') + 2)[0] !== 'Z';
  } catch {
    return false;
  }
}

// The app's StatusNotifierItem, read and driven over the session bus the way a tray host does.
export class TrayItem {
  constructor(desktop) {
    this.desktop = desktop;
  }

  async gdbus(args) {
    return this.desktop.x('gdbus', ['call', '--session', ...args]);
  }

  // Waits for the item to register with the watcher; "<bus name>/<object path>" split in two.
  async find(timeout = 20000) {
    const text = await waitFor('the tray item', async () => {
      const out = await this.gdbus(['--dest', 'org.kde.StatusNotifierWatcher', '--object-path', '/StatusNotifierWatcher',
        '--method', 'org.freedesktop.DBus.Properties.Get', 'org.kde.StatusNotifierWatcher', 'RegisteredStatusNotifierItems']);
      const match = out.match(/'([^']+)'/);
      return match && match[1];
    }, timeout);
    const slash = text.indexOf('/');
    this.service = slash < 0 ? text : text.slice(0, slash);
    this.path = slash < 0 ? '/StatusNotifierItem' : text.slice(slash);
    return this;
  }

  // The unique bus name behind the item: a new one for each process image of the app.
  async owner() {
    const out = await this.gdbus(['--dest', 'org.freedesktop.DBus', '--object-path', '/org/freedesktop/DBus',
      '--method', 'org.freedesktop.DBus.GetNameOwner', this.service]);
    return out.match(/'([^']+)'/)[1];
  }

  async property(name) {
    return this.gdbus(['--dest', this.service, '--object-path', this.path,
      '--method', 'org.freedesktop.DBus.Properties.Get', 'org.kde.StatusNotifierItem', name]);
  }

  // The tooltip's title text.
  async tooltip() {
    const out = await this.property('ToolTip');
    const match = out.match(/\('[^']*', (?:@a\(iiay\) )?\[[^\]]*\], '((?:[^'\\]|\\.)*)'/);
    return match ? match[1] : out;
  }

  async menuPath() {
    const out = await this.property('Menu');
    return out.match(/objectpath '([^']+)'/)[1];
  }

  // The menu as [{id, label, enabled, separator}], top to bottom.
  async menu() {
    const out = await this.gdbus(['--dest', this.service, '--object-path', await this.menuPath(),
      '--method', 'com.canonical.dbusmenu.GetLayout', '--', '0', '-1', '[]']);
    const items = [];
    for (const match of out.matchAll(/<\((\d+), \{([^}]*)\}, @av \[\]\)>/g)) {
      const props = match[2];
      const label = props.match(/'label': <'((?:[^'\\]|\\.)*)'>/);
      items.push({
        id: Number(match[1]),
        label: label ? label[1] : '',
        enabled: !/'enabled': <false>/.test(props),
        separator: /'type': <'separator'>/.test(props),
      });
    }
    return items;
  }

  // Chooses the menu item with this label, as a tray host does when the user clicks it.
  async choose(label) {
    const item = (await this.menu()).find((entry) => entry.label === label);
    if (!item) throw new Error(`no menu item "${label}"`);
    await this.gdbus(['--dest', this.service, '--object-path', await this.menuPath(),
      '--method', 'com.canonical.dbusmenu.Event', String(item.id), 'clicked', '<0>', '0']);
  }
}

// The centre of the drawn tray icon in the tray host's bar along the top of the screen: the middle
// of the columns whose pixels differ from the bar's own colour at its left end.
export async function trayIconCentre(desktop, barHeight = 30) {
  return waitFor('the icon in the tray bar', async () => {
    const out = await desktop.x('convert', ['x:root', '-crop', `${desktop.width}x${barHeight}+0+0`, '-depth', '8', 'txt:-']);
    const pixels = [...out.matchAll(/^(\d+),(\d+): \((\d+),(\d+),(\d+)/gm)].map((m) => m.slice(1).map(Number));
    const [, , ...background] = pixels[0];
    const columns = pixels.filter(([, , r, g, b]) =>
      Math.abs(r - background[0]) + Math.abs(g - background[1]) + Math.abs(b - background[2]) > 60).map(([x]) => x);
    if (columns.length === 0) return null;
    return { x: Math.round((Math.min(...columns) + Math.max(...columns)) / 2), y: Math.round(barHeight / 2) };
  });
}

// Process ids of the development daemons whose data directory is `home`'s.
export function daemonPids(home) {
  let out = '';
  try {
    out = execFileSync('pgrep', ['-f', '-x', `${join(buildDir, 'vord')} run --app`], { encoding: 'utf8' });
  } catch {
    return [];
  }
  return out.split('\n').filter(Boolean).map(Number).filter((pid) => {
    try {
      return readFileSync(`/proc/${pid}/environ`, 'utf8').split('\0').includes(`HOME=${home.home}`);
    } catch {
      return false;
    }
  });
}

// The installed WebKitGTK's version, as "2.50.6" ("unknown" where pkg-config cannot tell).
export function engineVersion() {
  try {
    return execFileSync('pkg-config', ['--modversion', 'webkit2gtk-4.1'], { encoding: 'utf8' }).trim();
  } catch {
    return 'unknown';
  }
}

// A process's children, all its descendants, and its name (null once it has gone), from /proc.
export function children(pid) {
  try {
    return readFileSync(`/proc/${pid}/task/${pid}/children`, 'utf8').split(' ').filter(Boolean).map(Number);
  } catch {
    return [];
  }
}

export function descendants(pid) {
  return children(pid).flatMap((child) => [child, ...descendants(child)]);
}

export const comm = (pid) => {
  try {
    return readFileSync(`/proc/${pid}/comm`, 'utf8').trim();
  } catch {
    return null;
  }
};

// The web processes that `pid` started.
export const webProcesses = (pid) => descendants(pid).filter((p) => comm(p) === 'WebKitWebProces');

// The files mapped by the web processes that `pid` started.
export function webProcessFiles(pid) {
  const files = new Set();
  for (const child of webProcesses(pid)) {
    try {
      for (const line of readFileSync(`/proc/${child}/maps`, 'utf8').split('\n')) {
        const path = line.split(/\s+/)[5];
        if (path?.startsWith('/')) files.add(path);
      }
    } catch {}
  }
  return files;
}

// A rectangle of the screen read once as raw RGB; at(x, y) is relative to the rectangle. The screen
// is read as the compositor shows it (-screen): read window by window, a transparent window's
// clear pixels would come out black.
export async function capture(desktop, { x, y, width, height }) {
  const { stdout } = await run('import', ['-silent', '-window', 'root', '-screen', '-depth', '8', 'rgb:-'],
    { env: desktop.env, encoding: 'buffer', maxBuffer: 64 << 20 });
  // Bytes per sample: import may write 16-bit samples (most significant byte first) whatever -depth says.
  const size = stdout.length / (desktop.width * desktop.height * 3);
  return {
    width,
    height,
    at(px, py) {
      const i = ((y + py) * desktop.width + x + px) * 3 * size;
      return [stdout[i], stdout[i + size], stdout[i + 2 * size]];
    },
  };
}

export const near = (pixel, rgb, tolerance = 4) => pixel.every((value, i) => Math.abs(value - rgb[i]) <= tolerance);

// The areas of `image` painted in `rgb`, found row by row: a row counts when it holds a run of at
// least `minRun` such pixels, and touching counted rows make one band {x, y, width, height}, its
// x extent spanning all the row's runs. Bands are listed top to bottom.
export function colourBands(image, rgb, { minRun = 1, tolerance = 4, region } = {}) {
  const { x0 = 0, y0 = 0, x1 = image.width, y1 = image.height } = region ?? {};
  const bands = [];
  let open = null;
  for (let y = y0; y < y1; y++) {
    let left = Infinity;
    let right = -Infinity;
    let run = 0;
    for (let x = x0; x < x1; x++) {
      run = near(image.at(x, y), rgb, tolerance) ? run + 1 : 0;
      if (run >= minRun) {
        left = Math.min(left, x - run + 1);
        right = Math.max(right, x);
      }
    }
    if (right < 0) {
      open = null;
      continue;
    }
    if (!open) {
      open = { x: left, y, right, bottom: y };
      bands.push(open);
    }
    open.x = Math.min(open.x, left);
    open.right = Math.max(open.right, right);
    open.bottom = y;
  }
  return bands.map(({ x, y, right, bottom }) => ({ x, y, width: right - x + 1, height: bottom - y + 1 }));
}

// Ends an app that a failed test left running, through its own exit path so its daemon goes too;
// otherwise it would keep the session's single-instance name and take over the next test's launch.
export async function stopApp(app) {
  if (app.exitCode === null && app.signalCode === null) {
    app.kill('SIGTERM');
    await app.exited;
  }
}
