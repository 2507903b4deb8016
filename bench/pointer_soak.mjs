// Minutes of pointer: the hand sweeping across the screen as an agent moves it, 60 move records a
// second with 60 ms glides (and a click every `clickEvery` records when asked), while the memory of
// every measured process is read every 10 s; then the hand hides and the memory is read for 60 s
// more. Used by bench/run.mjs for its "minutes of pointer" row, and alone for a curve:
//
//   node bench/pointer_soak.mjs [--minutes M] [--executable PATH] [--clicks N] [--out FILE.json]
//
// Alone, it starts its own private desktop and the given program (the bench build by default); the
// floor host (build/vantorel_floor) is handed the records on its input, as bench/run.mjs hands them.

import { spawn } from 'node:child_process';
import { writeFileSync } from 'node:fs';
import { basename, join } from 'node:path';
import { parseArgs } from 'node:util';
import { Desktop, makeHome, daemonRequest, waitFor, sleep, buildDir } from '../tests/e2e/lib/desktop.mjs';
import { measured, kindOf, memoryByKind } from './processes.mjs';

const RATE = 60;
const SAMPLE_SECONDS = 10;
const AFTER_HIDE_SECONDS = 60;

// Across most of a 1280 × 800 screen and back, never the same point twice in a row.
const sweep = (seq) => {
  const across = seq % 200;
  const x = 100 + (across < 100 ? across : 200 - across) * 10;
  const y = 100 + ((seq * 7) % 600);
  return { x, y };
};

// Runs the soak against the program `pid`, handing it each record through `send(record)`; its
// memory just before the hand shows is its idle figure. Returns the samples and the figures.
export async function soak({ pid, send, minutes, clickEvery = 0, log = () => {} }) {
  const idle = memoryByKind(pid);
  const samples = [];
  const begin = process.hrtime.bigint();
  const seconds = () => Number(process.hrtime.bigint() - begin) / 1e9;
  const sample = (phase) => {
    const m = memoryByKind(pid);
    const entry = { t: Math.round(seconds()), phase, ...m };
    samples.push(entry);
    log(entry);
  };
  await send({ type: 'show', who: 'Bench' });
  const records = Math.round(minutes * 60 * RATE);
  let nextSample = 0;
  for (let seq = 0; seq < records; seq++) {
    const due = (seq * 1000) / RATE;
    const wait = due - seconds() * 1000;
    if (wait > 0) await sleep(wait);
    if (seconds() >= nextSample) {
      sample('moving');
      nextSample += SAMPLE_SECONDS;
    }
    const record = clickEvery > 0 && seq % clickEvery === clickEvery - 1
      ? { type: 'click', ...sweep(seq) }
      : { type: 'move', ...sweep(seq), ms: 60 };
    await send(record);
  }
  sample('moving');
  await send({ type: 'hide' });
  const hidden = seconds();
  while (seconds() - hidden < AFTER_HIDE_SECONDS) {
    await sleep(SAMPLE_SECONDS * 1000);
    sample('hidden');
  }
  // Garbage collection makes a sawtooth of the curve: growth is the highest figure of the last
  // minute against the highest of the first.
  const moving = samples.filter((s) => s.phase === 'moving');
  const highest = (list) => Math.max(...list.map((s) => s['web process']?.pss ?? 0));
  const end = moving.at(-1).t;
  const last = samples.at(-1);
  return {
    samples,
    idle,
    webGrowthAfterFirstMinute: highest(moving.filter((s) => s.t > end - 60)) - highest(moving.filter((s) => s.t <= 60)),
    totalAboveIdleAfterHide: last.total.pss - idle.total.pss,
    totalAnonAboveIdleAfterHide: last.total.pssAnon - idle.total.pssAnon,
    webAnonAboveIdleAfterHide: (last['web process']?.pssAnon ?? 0) - (idle['web process']?.pssAnon ?? 0),
  };
}

async function main() {
  const { values } = parseArgs({
    options: {
      minutes: { type: 'string', default: '10' },
      executable: { type: 'string', default: join(buildDir, 'vantorel_bench_app') },
      clicks: { type: 'string', default: '0' },
      out: { type: 'string' },
    },
  });
  const floor = basename(values.executable) === 'vantorel_floor';
  const desktop = await new Desktop().start({ tray: 'sni' });
  const home = makeHome();
  const child = spawn(values.executable, [], {
    env: { ...desktop.env, HOME: home.home, XDG_CONFIG_HOME: home.configDir, VORD_DEV_SIMULATE: '0' },
    stdio: [floor ? 'pipe' : 'ignore', 'ignore', 'ignore'],
  });
  try {
    const request = (method, path, body) => daemonRequest(home, method, path, body);
    if (!floor) await waitFor('the daemon', () => request('GET', '/status').then(() => true), 60000, 200);
    await waitFor('the web process', () => measured(child.pid).some((p) => kindOf(p.name) === 'web process'), 60000);
    await sleep(15000);
    const result = await soak({
      pid: child.pid,
      send: floor
        ? async (record) => void child.stdin.write(`${JSON.stringify(record)}\n`)
        : (record) => request('POST', '/dev/pointer', { record }),
      minutes: Number(values.minutes),
      clickEvery: Number(values.clicks),
      log: (entry) => console.error(JSON.stringify(entry, (k, v) => (typeof v === 'number' ? Number(v.toFixed(1)) : v))),
    });
    const { samples, ...figures } = result;
    console.log(JSON.stringify(figures, (k, v) => (typeof v === 'number' ? Number(v.toFixed(1)) : v)));
    if (values.out) writeFileSync(values.out, JSON.stringify(result, null, 1));
  } finally {
    child.kill('SIGTERM');
    await sleep(2000);
    await desktop.stop();
    home.remove();
  }
}

if (process.argv[1] && import.meta.url.endsWith(process.argv[1].split('/').pop())) await main();
