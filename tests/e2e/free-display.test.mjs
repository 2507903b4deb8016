// How a display number is picked for the private desktops: from VANTOREL_DISPLAYS, and without
// ever taking away a display that another session may still use.

import { test } from 'node:test';
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { chownSync, existsSync, mkdirSync, rmSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { root } from './lib/desktop.mjs';

const script = join(root, 'scripts', 'free-display');

function pick(range, env = {}) {
  const result = spawnSync(script, [range], { env: { ...process.env, ...env }, encoding: 'utf8' });
  return { status: result.status, number: result.stdout.trim(), error: result.stderr.trim() };
}

// A range no one uses, found at the time of the test.
function unusedRange(size) {
  for (let from = 700; from < 900; from += size) {
    let clear = true;
    for (let n = from; n < from + size; n++) {
      if (existsSync(`/tmp/.X${n}-lock`) || existsSync(`/tmp/.X11-unix/X${n}`)) clear = false;
    }
    if (clear) return from;
  }
  throw new Error('no unused range of display numbers');
}

test('a display is picked from VANTOREL_DISPLAYS, never over what a live or foreign server holds', async (t) => {
  mkdirSync('/tmp/.X11-unix', { recursive: true });
  const dead = 2 ** 22 + 1; // above any process id this system hands out by default
  const cases = [
    // name, lock text (null for none), socket there, lock of another user, taken, files left in place
    ['a socket without a lock is left alone', null, true, false, false, true],
    ['a lock of a live process holds the number', `${process.pid}\n`, true, false, false, true],
    ["this user's lock of a process that has gone is cleared", `      ${dead}\n`, true, false, true, false],
    ["another user's lock of a process that has gone is left alone", `${dead}\n`, true, true, false, true],
    ['a lock that names no process holds the number', 'garbage\n', false, false, false, true],
    ['nothing there: free', null, false, false, true, false],
  ];
  for (const [name, lock, socket, foreign, taken, kept] of cases) {
    await t.test(name, { skip: foreign && process.getuid() !== 0 ? 'needs root to hand a file to another user' : false }, () => {
      const n = unusedRange(1);
      const lockFile = `/tmp/.X${n}-lock`;
      const socketFile = `/tmp/.X11-unix/X${n}`;
      try {
        if (lock !== null) writeFileSync(lockFile, lock);
        if (socket) writeFileSync(socketFile, '');
        if (foreign) chownSync(lockFile, 65534, 65534);
        const result = pick('1-2', { VANTOREL_DISPLAYS: `${n}-${n}` });
        assert.equal(result.status, taken ? 0 : 1, result.error);
        if (taken) assert.equal(result.number, String(n));
        else assert.match(result.error, new RegExp(`no free X display in ${n}-${n}`));
        assert.equal(existsSync(lockFile), kept && lock !== null);
        assert.equal(existsSync(socketFile), kept && socket);
      } finally {
        rmSync(lockFile, { force: true });
        rmSync(socketFile, { force: true });
      }
    });
  }
});

test('the range comes from the variable before the default, and a malformed one is refused', () => {
  const from = unusedRange(3);
  assert.equal(pick(`${from}-${from + 2}`).number, String(from), 'the default range without the variable');
  assert.equal(pick('1-2', { VANTOREL_DISPLAYS: `${from + 1}-${from + 2}` }).number, String(from + 1));
  for (const bad of ['300', '300-200', 'a-b', '1-2-3']) {
    const result = pick('1-2', { VANTOREL_DISPLAYS: bad });
    assert.equal(result.status, 2, bad);
    assert.match(result.error, /FROM-TO/);
  }
});
