// A real desktop started headless by scripts/desktops, driven from the tests: commands run inside it
// as its own user, whole-screen captures, clicks, and the changed areas between two captures.

import { execFile, spawn } from 'node:child_process';
import { chownSync, mkdirSync, mkdtempSync, readdirSync, rmSync, statSync } from 'node:fs';
import { join } from 'node:path';
import { promisify } from 'node:util';
import { root, buildDir, markLaunched, waitFor } from '../../e2e/lib/desktop.mjs';

const run = promisify(execFile);
const script = join(root, 'scripts', 'desktops');
export const shotDir = join(buildDir, 'desktop-shots');

// The programs each desktop needs, "a|b" for either; a desktop whose programs are missing is
// skipped, saying so.
const needs = {
  sway: ['sway', 'waybar', 'grim', 'Xwayland'],
  labwc: ['labwc', 'waybar', 'grim', 'Xwayland', 'wlr-randr', 'swaybg'],
  gnome: ['gnome-shell', 'Xvfb'],
  'gnome-bare': ['gnome-shell', 'Xvfb'],
  kde: ['plasmashell', 'kwin_x11', 'kded6|kded5'],
  'kde-wayland': ['plasmashell', 'kwin_wayland', 'kded6|kded5', 'Xvfb', 'Xwayland'],
  xfce: ['xfwm4', 'xfce4-panel'],
  mate: ['marco', 'mate-panel'],
  lxqt: ['lxqt-panel', 'openbox'],
};

const onPath = (program) => (process.env.PATH ?? '/usr/bin:/bin').split(':').some((dir) => {
  try {
    return statSync(join(dir, program)).isFile();
  } catch {
    return false;
  }
});

// The installed Plasma's major version: its daemon is kded6 from Plasma 6 on.
export const plasmaVersion = () => (onPath('kded6') ? 6 : 5);

// Why this desktop cannot run here, or null when it can.
export function missing(name) {
  if (process.getuid?.() !== 0) return 'the desktop tier runs as root (each desktop runs as a user of its own)';
  const absent = needs[name].filter((programs) => !programs.split('|').some(onPath));
  return absent.length ? `not installed (${absent.join(', ')}): run scripts/setup-desktops ${name.replace('-bare', '')}` : null;
}

// Whether this desktop was chosen: VANTOREL_DESKTOPS="sway xfce" runs only those; unset runs all.
export function chosen(name) {
  const list = process.env.VANTOREL_DESKTOPS?.split(/[\s,]+/).filter(Boolean);
  return !list || list.length === 0 || list.includes(name);
}

export class HostedDesktop {
  constructor(name) {
    this.name = name;
    this.children = [];
  }

  async start() {
    const { stdout } = await run(script, [this.name, 'start'], { maxBuffer: 1 << 20, timeout: 300000 });
    this.env = Object.fromEntries(stdout.split('\n').filter((line) => line.includes('='))
      .map((line) => [line.slice(0, line.indexOf('=')), line.slice(line.indexOf('=') + 1)]));
    this.width = Number(this.env.SCREEN_WIDTH);
    this.height = Number(this.env.SCREEN_HEIGHT);
    this.uid = Number(this.env.DESKTOP_UID);
    const [x, y, width, height] = (this.env.TRAY_AREA || `0,0,${this.width},0`).split(',').map(Number);
    this.trayArea = { x, y, width, height };
    this.wayland = Boolean(this.env.WAYLAND_DISPLAY);
    mkdirSync(shotDir, { recursive: true });
    return this;
  }

  async stop() {
    for (const child of this.children) {
      if (child.exitCode === null && child.signalCode === null) child.kill('SIGKILL');
    }
    await run(script, [this.name, 'stop']).catch(() => {});
  }

  // A command inside the desktop; `env` adds to the desktop's environment.
  spawn(command, args = [], { env = {} } = {}) {
    const vars = Object.entries(env).map(([key, value]) => `${key}=${value}`);
    const child = spawn(script, [this.name, 'run', 'env', ...vars, command, ...args], { stdio: ['ignore', 'pipe', 'pipe'] });
    child.output = '';
    child.stdout.on('data', (chunk) => { child.output += chunk; });
    child.stderr.on('data', (chunk) => { child.output += chunk; });
    child.exited = new Promise((done) => child.on('exit', (code, signal) => done({ code, signal })));
    this.children.push(child);
    return child;
  }

  // Runs a command inside the desktop to its end and returns what it printed.
  async x(command, args = []) {
    const { stdout } = await run(script, [this.name, 'run', command, ...args], { maxBuffer: 64 << 20 });
    return stdout;
  }

  async move(x, y) {
    await run(script, [this.name, 'move', String(Math.round(x)), String(Math.round(y))]);
  }

  async click(x, y, button = 'left', count = 1) {
    await run(script, [this.name, 'click', String(Math.round(x)), String(Math.round(y)), button, String(count)]);
  }

  // The whole screen as raw RGB; saved as build/desktop-shots/<desktop>-<label>.png when labelled.
  async capture(label) {
    const file = join(shotDir, `${this.name}${this.variant ? `-${this.variant}` : ''}-${label ?? 'last'}.png`);
    await run(script, [this.name, 'shot', file]);
    const { stdout } = await run('convert', [file, '-depth', '8', 'rgb:-'], { encoding: 'buffer', maxBuffer: 64 << 20 });
    const width = this.width;
    return {
      file,
      width,
      height: this.height,
      at: (x, y) => {
        const i = (y * width + x) * 3;
        return [stdout[i], stdout[i + 1], stdout[i + 2]];
      },
    };
  }

  // A zoomed copy of one area of a saved capture, for a person to look at.
  async zoom(image, box, label, scale = 400) {
    const file = image.file.replace(/\.png$/, `-${label}.png`);
    await run('convert', [image.file, '-crop', `${box.width}x${box.height}+${box.x}+${box.y}`, '+repage', '-scale', `${scale}%`, file]);
    return file;
  }

  // A program of the tier's own (click-target, vpointer) from the copy the desktop's user can run.
  program(name) {
    return join(this.env.APP_DIR, name);
  }

  // A home for one app run, owned by the desktop's user, where the app has run before (the very
  // first launch opens the panel).
  makeHome() {
    const base = this.env.DESKTOP_STATE;
    const home = mkdtempSync(join(base, 'app-'));
    const own = (path) => {
      chownSync(path, this.uid, this.uid);
      if (statSync(path).isDirectory()) for (const entry of readdirSync(path)) own(join(path, entry));
    };
    mkdirSync(join(home, '.config'), { recursive: true });
    markLaunched(home);
    own(home);
    return { home, dataDir: join(home, '.vantorel'), configDir: join(home, '.config'), remove: () => rmSync(home, { recursive: true, force: true }) };
  }

  // vantorel with the development daemon, from the desktop's copy of the build; backend is
  // GDK_BACKEND ('wayland', 'x11'), or unset.
  startApp(home, { backend, env = {} } = {}) {
    return this.spawn(this.program('vantorel'), [], {
      env: { HOME: home.home, XDG_CONFIG_HOME: home.configDir, VORD_DEV_SIMULATE: '0', ...(backend ? { GDK_BACKEND: backend } : {}), ...env },
    });
  }
}

const luma = ([r, g, b]) => 0.299 * r + 0.587 * g + 0.114 * b;
export const differs = (a, b, threshold = 40) => Math.abs(a[0] - b[0]) + Math.abs(a[1] - b[1]) + Math.abs(a[2] - b[2]) > threshold;

// The changed areas between two captures within `area`, largest first, as boxes. The screen is
// cut into blocks of `block` pixels; a block counts when enough of its pixels changed, and
// touching counted blocks make one area. A pixel that `after` shows as `except` shows it does not
// count as changed, nor does one inside a box of `ignore`.
export function changedAreas(before, after, area, { block = 4, share = 0.1, threshold = 40, except, ignore = [] } = {}) {
  const ignored = (x, y) => ignore.some((b) => x >= b.x && x < b.x + b.width && y >= b.y && y < b.y + b.height);
  const cols = Math.ceil(area.width / block);
  const rows = Math.ceil(area.height / block);
  const hot = new Uint8Array(cols * rows);
  for (let by = 0; by < rows; by++) {
    for (let bx = 0; bx < cols; bx++) {
      let changed = 0;
      let total = 0;
      for (let y = area.y + by * block; y < Math.min(area.y + (by + 1) * block, area.y + area.height); y++) {
        for (let x = area.x + bx * block; x < Math.min(area.x + (bx + 1) * block, area.x + area.width); x++) {
          total++;
          const now = after.at(x, y);
          if (ignored(x, y) || !differs(before.at(x, y), now, threshold)) continue;
          if (!except || differs(except.at(x, y), now, threshold)) changed++;
        }
      }
      if (changed > 0 && changed >= share * total) hot[by * cols + bx] = 1;
    }
  }
  const areas = [];
  const seen = new Uint8Array(cols * rows);
  for (let start = 0; start < hot.length; start++) {
    if (!hot[start] || seen[start]) continue;
    let [x0, y0, x1, y1, blocks] = [Infinity, Infinity, -1, -1, 0];
    const stack = [start];
    seen[start] = 1;
    while (stack.length) {
      const i = stack.pop();
      const bx = i % cols;
      const by = Math.floor(i / cols);
      blocks++;
      [x0, y0, x1, y1] = [Math.min(x0, bx), Math.min(y0, by), Math.max(x1, bx), Math.max(y1, by)];
      for (const [dx, dy] of [[1, 0], [-1, 0], [0, 1], [0, -1]]) {
        const nx = bx + dx;
        const ny = by + dy;
        const j = ny * cols + nx;
        if (nx >= 0 && ny >= 0 && nx < cols && ny < rows && hot[j] && !seen[j]) {
          seen[j] = 1;
          stack.push(j);
        }
      }
    }
    const x = area.x + x0 * block;
    const y = area.y + y0 * block;
    areas.push({
      x, y,
      width: Math.min((x1 + 1) * block, area.width) - x0 * block,
      height: Math.min((y1 + 1) * block, area.height) - y0 * block,
      blocks,
    });
  }
  return areas.sort((a, b) => b.width * b.height - a.width * a.height);
}

// How well the icon stands out from the bare panel: the pixels of `box` whose brightness differs
// from the same pixel of the bare panel by at least `step` (of 255), and the largest difference.
export function contrast(bare, shown, box, step = 40) {
  let strong = 0;
  let largest = 0;
  for (let y = box.y; y < box.y + box.height; y++) {
    for (let x = box.x; x < box.x + box.width; x++) {
      const d = Math.abs(luma(shown.at(x, y)) - luma(bare.at(x, y)));
      if (d >= step) strong++;
      largest = Math.max(largest, d);
    }
  }
  return { strong, largest: Math.round(largest) };
}

// A text field's blinking caret (the panel focuses its code field) changes for as long as it has
// the focus: a change no larger than one does not keep the screen from settling.
const caretSized = (changed) => changed.width <= 8 && changed.height <= 32;

// The screen once it has shown the same for three seconds: a desktop paints for a while after it starts.
export async function settled(desktop, area, label) {
  let last = await desktop.capture(label);
  let since = Date.now();
  return waitFor('the screen to settle', async () => {
    const next = await desktop.capture(label);
    if (changedAreas(last, next, area).some((changed) => !caretSized(changed))) since = Date.now();
    last = next;
    return Date.now() - since >= 3000 && next;
  }, 60000, 300);
}
