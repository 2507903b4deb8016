// What the accessibility tests need beyond a desktop: the probe build of the app, which runs
// scripts in its pages; the accessibility tree a screen reader is shown, read over the
// accessibility bus; axe-core run inside a page; and a stand-in notification service.

import { execFile } from 'node:child_process';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { promisify } from 'node:util';
import { buildDir, root, startApp, waitFor } from './desktop.mjs';

const run = promisify(execFile);
// Debian's own Python: the accessibility bindings are packages of the system.
const python = '/usr/bin/python3';
const treeScript = join(root, 'tests/e2e/accessibility_tree.py');
const notificationScript = join(root, 'tests/e2e/lib/notification_service.py');

// The name the probe build has on the accessibility bus: its program name.
export const probeName = 'vantorel_probe_app';

// The app of `home` as shipped, plus a way to run an async function body in one of its pages.
export class Probe {
  constructor(desktop, home, env = {}) {
    this.child = startApp(desktop, home, { executable: join(buildDir, probeName), stdio: ['pipe', 'pipe', 'pipe'], env });
    this.replies = new Map();
    this.next = 1;
    let buffer = '';
    this.child.stdout.on('data', (chunk) => {
      buffer += chunk;
      for (let end = buffer.indexOf('\n'); end >= 0; end = buffer.indexOf('\n')) {
        const line = buffer.slice(0, end);
        buffer = buffer.slice(end + 1);
        let reply;
        try {
          reply = JSON.parse(line);
        } catch {
          continue;
        }
        this.replies.get(reply.id)?.(reply);
        this.replies.delete(reply.id);
      }
    });
  }

  // What `script`, an async function body, returns in the page of `window`.
  run(script, window = 'panel') {
    const id = this.next++;
    return new Promise((resolve, reject) => {
      this.replies.set(id, (reply) => (reply.error === undefined ? resolve(reply.value) : reject(new Error(reply.error))));
      this.child.stdin.write(`${JSON.stringify({ id, window, script })}\n`);
    });
  }

  // Runs axe-core's rules on the page of `window`; its results' violations, each as
  // {id, impact, help, nodes: [target selectors]}.
  async axe(window = 'panel', options = {}) {
    const loaded = await this.run('return typeof axe === "object"', window);
    if (!loaded) {
      const source = readFileSync(join(root, 'node_modules/axe-core/axe.min.js'), 'utf8');
      await this.run(`${source}\nreturn typeof axe === "object"`, window);
    }
    return this.run(`const results = await axe.run(document, ${JSON.stringify(options)});
      return results.violations.map((v) => ({ id: v.id, impact: v.impact, help: v.help,
        nodes: v.nodes.map((n) => n.target.join(' ')) }));`, window);
  }
}

async function readTree(desktop, command) {
  const { stdout } = await run(python, [treeScript, command, probeName], { env: desktop.env, maxBuffer: 64 << 20 });
  return JSON.parse(stdout);
}

// The whole tree of the probe's accessibles, or null before it is on the bus.
export const accessibleTree = (desktop) => readTree(desktop, 'tree');
// The accessible with the keyboard focus, without its children, or null.
export const focusedAccessible = (desktop) => readTree(desktop, 'focused');

// Every accessible under `node`, depth first, each with its `path` of roles from `node` down.
export function accessibles(node, path = []) {
  if (!node) return [];
  const here = [...path, node.role];
  return [{ ...node, path: here }, ...(node.children ?? []).flatMap((child) => accessibles(child, here))];
}

// The page's document in the panel window's tree: the accessible the web process exposes.
export function panelDocument(tree) {
  const frame = (tree?.children ?? []).find((child) => child.role === 'frame' && child.name === 'vantorel');
  return accessibles(frame).find((node) => node.role === 'document web') ?? null;
}

// A screen reader's words for an accessible: its name, else the text it holds.
export const spoken = (node) => (node.name || node.text || '').replace(/\s+/g, ' ').trim();

// Every text a screen reader can reach in `node`'s subtree, joined in reading order.
export function readingText(node) {
  return accessibles(node).map(spoken).filter(Boolean).join(' | ');
}

// A session's stand-in notification service: it records every notification it is sent and can
// play the person choosing one of its actions.
export class NotificationService {
  constructor(desktop) {
    this.desktop = desktop;
    this.child = desktop.spawn(python, [notificationScript], { stdio: ['pipe', 'pipe', 'pipe'] });
  }

  async started() {
    await waitFor('the notification service', () => this.desktop.busHasName('org.freedesktop.Notifications'));
    return this;
  }

  // The notifications received so far: {id, app, summary, body, actions: [[id, label], ...]}.
  received() {
    return this.child.output.split('\n').filter((line) => line.startsWith('{')).map((line) => JSON.parse(line));
  }

  invoke(id, action) {
    this.child.stdin.write(`${JSON.stringify({ id, action })}\n`);
  }
}
