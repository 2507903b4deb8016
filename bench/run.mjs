// The app against the floor host, side by side on one private desktop, in interleaved rounds; then
// the daemon client against libcurl. Prints median, min and max of every figure, and the ratio
// app/floor taken round by round. Started by bench/run, which builds first.

import { spawn, execFileSync } from 'node:child_process';
import { readFileSync, readdirSync } from 'node:fs';
import { cpus, loadavg } from 'node:os';
import { join } from 'node:path';
import { parseArgs } from 'node:util';
import {
  Desktop, makeHome, daemonRequest, waitFor, sleep, buildDir, comm, descendants, engineVersion,
} from '../tests/e2e/lib/desktop.mjs';
import { measured, kindOf, memoryByKind } from './processes.mjs';
import { RunCgroups } from './cgroups.mjs';
import { soak } from './pointer_soak.mjs';

export const USAGE = `usage: bench/run [options]

Builds, then measures vantorel against the floor host on a private virtual desktop, in
interleaved rounds, and the daemon client against libcurl. Never part of scripts/test.

  --rounds N            rounds of both programs (default 5)
  --records N           pointer records per path (default 600)
  --idle-seconds S      the idle CPU window (default 30)
  --pointer-minutes M   also M minutes of pointer for each program, memory read every 10 s
                        (default 0: left out; the row is meant for 10)
  -h, --help            this text, without building

VANTOREL_BUILD_DIR picks another build directory; VANTOREL_CONTENT_DRAWING (matted, tapped or plain)
forces how the app draws its overlay.`;

function readOptions() {
  try {
    return parseArgs({
      options: {
        rounds: { type: 'string', default: '5' },
        records: { type: 'string', default: '600' },
        'idle-seconds': { type: 'string', default: '30' },
        'pointer-minutes': { type: 'string', default: '0' },
        help: { type: 'boolean', short: 'h', default: false },
      },
    }).values;
  } catch (error) {
    console.error(`bench/run: ${error.message}\n\n${USAGE}`);
    process.exit(2);
  }
}
const options = readOptions();
const numbers = ['rounds', 'records', 'idle-seconds', 'pointer-minutes'].filter((name) => !Number.isFinite(Number(options[name])));
if (numbers.length) {
  console.error(`bench/run: not a number: ${numbers.map((name) => `--${name} ${options[name]}`).join(', ')}\n\n${USAGE}`);
  process.exit(2);
}
if (options.help) {
  console.log(USAGE);
  process.exit(0);
}
const ROUNDS = Math.max(1, Number(options.rounds));
const RECORDS = Math.max(10, Number(options.records));
const IDLE_SECONDS = Math.max(5, Number(options['idle-seconds']));
const POINTER_MINUTES = Math.max(0, Number(options['pointer-minutes']));
const AFTER_DEMO_SECONDS = 40;
// Work still going on once a program is ready is not idle: idle begins 10 s later, for both programs
// alike, and the work in between is shown on a row of its own.
const START_UP_TAIL_SECONDS = 10;
const RATE = 60;  // pointer records per second
const TICKS = Number(execFileSync('getconf', ['CLK_TCK'], { encoding: 'utf8' }).trim());
// A round is measured again when the machine stalled on memory for longer than this during it, or
// when the floor misbehaved; at most this many times.
const MEMORY_STALL_SECONDS = 0.1;
const ATTEMPTS = 3;

const now = () => process.hrtime.bigint();  // CLOCK_MONOTONIC, as the app and the floor stamp
const ms = (ns) => Number(ns) / 1e6;

// ---- processes ----

function cpuSeconds(pid) {
  try {
    const stat = readFileSync(`/proc/${pid}/stat`, 'utf8');
    const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
    return (Number(fields[11]) + Number(fields[12])) / TICKS;  // utime + stime
  } catch {
    return 0;
  }
}

// The scheduler's count of CPU nanoseconds for each thread now alive, where no control group counts
// the processes.
function threadRuntimes(pid) {
  const runtimes = new Map();
  let tids;
  try {
    tids = readdirSync(`/proc/${pid}/task`);
  } catch {
    return runtimes;
  }
  for (const tid of tids) {
    try {
      runtimes.set(tid, Number(readFileSync(`/proc/${pid}/task/${tid}/schedstat`, 'utf8').split(' ')[0]));
    } catch {}
  }
  return runtimes;
}

// CPU seconds of one process between two readings, exact when none of its threads ended in between
// (an ended thread takes its count with it), in whole ticks otherwise.
function cpuBetween(first, last) {
  const threadsLived = [...first.threads.keys()].every((tid) => last.threads.has(tid));
  if (!threadsLived) return last.ticks - first.ticks;
  let ns = 0;
  for (const [tid, runtime] of last.threads) ns += runtime - (first.threads.get(tid) ?? 0);
  return ns / 1e9;
}

// RSS, PSS and Pss_Anon summed over the measured processes, MiB.
const totalMemory = (pid) => memoryByKind(pid).total;

function cpuByName(pid) {
  const byName = {};
  for (const p of measured(pid)) byName[kindOf(p.name)] = (byName[kindOf(p.name)] ?? 0) + cpuSeconds(p.pid);
  return byName;
}
const sum = (values) => Object.values(values).reduce((a, b) => a + b, 0);

// Seconds the machine's tasks have stalled on memory so far (some of them), or 0 where not known.
function memoryStallSeconds() {
  try {
    return Number(readFileSync('/proc/pressure/memory', 'utf8').match(/^some .*total=(\d+)/m)[1]) / 1e6;
  } catch {
    return 0;
  }
}

// ---- one run of one program ----

let runs = 0;

class Program {
  constructor(desktop, kind, cgroups) {
    this.desktop = desktop;
    this.kind = kind;
    this.cgroups = cgroups;
    this.group = `${kind}-${++runs}`;
    this.lines = [];
    this.waiters = [];
  }

  start(trayWatch) {
    this.home = makeHome();
    const executable = join(buildDir, this.kind === 'app' ? 'vantorel_bench_app' : 'vantorel_floor');
    this.trayWatch = trayWatch;
    this.trayMark = trayWatch.count;
    const [command, args] = this.cgroups ? this.cgroups.spawnArgs(this.group, executable) : [executable, []];
    this.started = now();
    this.child = spawn(command, args, {
      env: { ...this.desktop.env, HOME: this.home.home, XDG_CONFIG_HOME: this.home.configDir, VORD_DEV_SIMULATE: '0' },
      stdio: [this.kind === 'floor' ? 'pipe' : 'ignore', 'pipe', 'pipe'],
    });
    this.exited = new Promise((done) => this.child.on('exit', done));
    let pending = '';
    this.child.stdout.on('data', (chunk) => {
      pending += chunk;
      let end;
      while ((end = pending.indexOf('\n')) >= 0) {
        const line = pending.slice(0, end);
        pending = pending.slice(end + 1);
        this.lines.push(line);
        for (const waiter of [...this.waiters]) waiter(line);
      }
    });
    this.child.stderr.on('data', () => {});
    return this;
  }

  // CPU seconds of the program and everything it started but the daemon so far: exact from its
  // control group, else the processes alive now in whole ticks.
  cpu() {
    return this.cgroups ? this.cgroups.cpuSeconds(this.group) : sum(cpuByName(this.child.pid));
  }

  // Once the program has started its processes, the daemon leaves its group (it is not measured)
  // and the web and network processes get groups of their own inside it, to tell them apart.
  separate() {
    if (!this.cgroups) return;
    for (const pid of descendants(this.child.pid)) {
      const name = comm(pid);
      if (name === 'vord') this.cgroups.move(pid, `${this.group}-daemon`);
      else if (name && kindOf(name) !== 'program') this.cgroups.move(pid, `${this.group}/${kindOf(name).split(' ')[0]}`);
    }
  }

  // Exact CPU seconds so far by kind of process, where the groups tell them apart.
  cpuByKind() {
    const kinds = { 'web process': 0, 'network process': 0 };
    for (const kind of Object.keys(kinds)) {
      try {
        kinds[kind] = this.cgroups.cpuSeconds(`${this.group}/${kind.split(' ')[0]}`);
      } catch {}
    }
    return { program: this.cpu() - kinds['web process'] - kinds['network process'], ...kinds };
  }

  // The first line (already read or still to come) for which `match` returns a value.
  line(what, match, timeout = 180000) {
    for (const line of this.lines) {
      const value = match(line);
      if (value !== undefined) return Promise.resolve(value);
    }
    return new Promise((resolve, reject) => {
      const timer = setTimeout(() => reject(new Error(`timed out waiting for ${what}`)), timeout);
      const waiter = (line) => {
        const value = match(line);
        if (value === undefined) return;
        clearTimeout(timer);
        this.waiters.splice(this.waiters.indexOf(waiter), 1);
        resolve(value);
      };
      this.waiters.push(waiter);
    });
  }

  stamp(prefix) {
    return this.line(prefix, (line) => (line.startsWith(`${prefix} `) ? BigInt(line.slice(prefix.length + 1)) : undefined));
  }

  // Exec → ready: both pages loaded, and for the app its tray item registered too.
  async ready() {
    const stamps = this.kind === 'app'
      ? [this.stamp('loaded panel'), this.stamp('loaded pointer'), this.trayWatch.next(this.trayMark)]
      : [this.stamp('loaded')];
    const done = (await Promise.all(stamps)).reduce((a, b) => (a > b ? a : b));
    const cpu = this.cpu();
    this.separate();
    return { seconds: ms(done - this.started) / 1000, cpu };
  }

  // Waits until the total PSS moves by less than 1 % over two seconds (at most 40 s).
  async settle() {
    let previous = totalMemory(this.child.pid);
    for (let i = 0; i < 20; i++) {
      await sleep(2000);
      const total = totalMemory(this.child.pid);
      if (Math.abs(total.pss - previous.pss) < previous.pss / 100) return total;
      previous = total;
    }
    return previous;
  }

  // CPU over `seconds`, % of one core, in total and by kind of process.
  async idleCpu(seconds) {
    if (this.cgroups) {
      const before = this.cpuByKind();
      const begin = now();
      await sleep(seconds * 1000);
      const after = this.cpuByKind();
      const elapsed = ms(now() - begin) / 1000;
      const share = Object.fromEntries(Object.keys(after).map((kind) => [kind, (100 * (after[kind] - before[kind])) / elapsed]));
      return { total: sum(share), share };
    }
    const reading = () => new Map(measured(this.child.pid).map((p) => [p.pid, {
      kind: kindOf(p.name), ticks: cpuSeconds(p.pid), threads: threadRuntimes(p.pid),
    }]));
    const before = reading();
    const begin = now();
    await sleep(seconds * 1000);
    const after = reading();
    const elapsed = ms(now() - begin) / 1000;
    const share = {};
    for (const [pid, last] of after) {
      const first = before.get(pid) ?? { ticks: 0, threads: new Map() };
      share[last.kind] = (share[last.kind] ?? 0) + (100 * cpuBetween(first, last)) / elapsed;
    }
    return { total: sum(share), share };
  }

  // Hands the program one pointer record: the app through its daemon, the floor on its input.
  // Returns the moment the record was written to the program's stream where the daemon tells it.
  async send(record) {
    if (this.kind === 'app') {
      const reply = await daemonRequest(this.home, 'POST', '/dev/pointer', { record });
      return reply.written_ns === undefined ? undefined : BigInt(reply.written_ns);
    }
    this.child.stdin.write(`${JSON.stringify(record)}\n`);
    return undefined;
  }

  // The pointer demo: the app's daemon plays it; the floor is fed the same records with the same
  // pauses (dev/vord/pointer_streams.cpp).
  async demo() {
    if (this.kind === 'app') {
      await daemonRequest(this.home, 'POST', '/pointer/demo', {});
      return;
    }
    for (const [record, pause] of DEMO) {
      await this.send(record);
      await sleep(pause);
    }
  }

  async stop() {
    if (this.child.exitCode === null && this.child.signalCode === null) {
      const below = descendants(this.child.pid);
      this.child.kill('SIGTERM');
      const ended = await Promise.race([this.exited.then(() => true), sleep(10000).then(() => false)]);
      if (!ended) for (const pid of [this.child.pid, ...below]) try { process.kill(pid, 'SIGKILL'); } catch {}
    }
    this.home.remove();
  }
}

const DEMO = [
  [{ type: 'show', who: 'Coordinator of Home' }, 700],
  [{ type: 'move', x: 420, y: 300, ms: 600 }, 800],
  [{ type: 'click', x: 420, y: 300, count: 1, button: 'left' }, 600],
  [{ type: 'drag', x: 420, y: 300, toX: 760, toY: 420, ms: 700 }, 900],
  [{ type: 'type', label: 'Hello from your agent' }, 1000],
  [{ type: 'scroll', dy: 240 }, 700],
  [{ type: 'hide' }, 0],
];

// Stamps the registration of every tray item with the watcher, as its signal reaches the bus.
class TrayWatch {
  constructor(desktop) {
    this.stamps = [];
    this.waiters = [];
    this.monitor = desktop.spawn('dbus-monitor', ['--session',
      "type='signal',interface='org.kde.StatusNotifierWatcher',member='StatusNotifierItemRegistered'"]);
    this.monitor.stdout.on('data', (chunk) => {
      const at = now();
      for (const line of String(chunk).split('\n')) {
        if (!line.includes('member=StatusNotifierItemRegistered')) continue;
        this.stamps.push(at);
        for (const waiter of this.waiters.splice(0)) waiter();
      }
    });
  }

  get count() {
    return this.stamps.length;
  }

  // The stamp of the first registration after `mark` earlier ones.
  async next(mark) {
    await waitFor('the tray item to register', () => this.stamps.length > mark, 180000, 20);
    return this.stamps[mark];
  }
}

// Every rectangle drawn to the screen, stamped (bench/damage_watch.cpp).
class DamageWatch {
  constructor(desktop) {
    this.events = [];
    this.child = desktop.spawn(join(buildDir, 'vantorel_damage_watch'), []);
    let pending = '';
    this.child.stdout.on('data', (chunk) => {
      pending += chunk;
      let end;
      while ((end = pending.indexOf('\n')) >= 0) {
        const match = pending.slice(0, end).match(/^damage (\d+) (-?\d+) (-?\d+) (\d+) (\d+)$/);
        pending = pending.slice(end + 1);
        if (match) {
          const [at, x, y, width, height] = [BigInt(match[1]), ...match.slice(2).map(Number)];
          this.events.push({ at, x, y, width, height });
        }
      }
    });
    this.ready = waitFor('the damage watch', () => this.child.output.includes('ready'), 20000, 20);
  }

  // The first drawing to the screen from `at` on.
  firstFrom(at) {
    return this.events.find((e) => e.at >= at)?.at;
  }

  forget() {
    this.events = [];
  }
}

// ---- the pointer: record written → overlay page handled it → on screen ----

// Where the records put the hand, by number. Both paths move 10 to 13 px a record.
const POINTER_PATHS = {
  // Sweeps down and right, and jumps back 700 px within one record every second.
  sweeps: (seq) => ({ x: 200 + (seq % 60) * 10, y: 200 + (seq % 30) * 10 }),
  // Round and round a circle, once every 2 s.
  circle: (seq) => ({
    x: Math.round(640 + 250 * Math.cos((2 * Math.PI * seq) / 120)),
    y: Math.round(400 + 250 * Math.sin((2 * Math.PI * seq) / 120)),
  }),
};

// Percentiles of `records` latencies: `stamp(seq)` is when record `seq` started out, `done(seq)`
// when it was handled. A move the app merged into a later one is handled when that later one is:
// the page is then as far behind as that echo says. Scanned from the newest record back, `next` is
// the earliest handling of this record or any later one.
function percentiles(stamp, done, leg = 0) {
  const latencies = [];
  let next;
  for (let seq = RECORDS - 1; seq >= 0; seq--) {
    const back = done(seq);
    if (back !== undefined && (next === undefined || back < next)) next = back;
    const from = stamp(seq);
    latencies.push(next === undefined || from === undefined ? Infinity : Math.max(0, ms(next - from) - leg));
  }
  latencies.sort((a, b) => a - b);
  const at = (q) => latencies[Math.min(latencies.length - 1, Math.floor(q * latencies.length))];
  return { p50: at(0.5), p90: at(0.9), p99: at(0.99) };
}

// The echo leg alone: the page's mean round trip of its echo command, halved. The overlay is on
// screen, as while an agent works.
async function echoLeg(app) {
  await app.send({ type: 'show', who: 'Bench' });
  await sleep(1000);
  await app.send({ type: 'bench-rtt', count: 200 });
  const rtt = await app.line('the echo round trip', (line) => (line.startsWith('rtt ') ? Number(line.slice(4)) : undefined));
  return rtt / 2;
}

function stampsOf(program, prefix) {
  const stamps = new Map();
  const waiter = (line) => {
    const match = line.match(new RegExp(`^${prefix} (\\d+) (\\d+)$`));
    if (match) stamps.set(Number(match[1]), BigInt(match[2]));
  };
  program.waiters.push(waiter);
  return { stamps, stop: () => program.waiters.splice(program.waiters.indexOf(waiter), 1) };
}

// Hands the program the path's records at the rate, between a "show" and a "hide" with a second of
// pause around them; `numbered` ones are echoed once handled. `sent(seq, at)` learns each write.
async function playPath(program, path, { numbered, sent = () => {}, handled = async () => {} }) {
  await program.send({ type: 'show', who: 'Bench' });
  await sleep(1000);
  const begin = now();
  for (let seq = 0; seq < RECORDS; seq++) {
    const due = begin + BigInt(Math.round((seq * 1e9) / RATE));
    const wait = ms(due - now());
    if (wait > 0) await sleep(wait);
    sent(seq, now(), await program.send({ type: 'move', ...path(seq), ms: 16, ...(numbered ? { seq } : {}) }));
  }
  await handled();
  await program.send({ type: 'hide' });
  await sleep(1000);
}

async function pointerLatency(program, path, leg, damage) {
  const written = new Map();  // the record went out on the program's stream (the daemon's stamp)
  const requested = new Map();  // the bench's, before handing it on
  const echoes = stampsOf(program, 'echo');
  const fed = stampsOf(program, 'fed');  // the floor read it
  damage.forget();
  await playPath(program, path, {
    numbered: true,
    sent: (seq, at, wrote) => {
      requested.set(seq, at);
      if (wrote !== undefined) written.set(seq, wrote);
    },
    handled: async () => {
      await waitFor('the last echoes', () => echoes.stamps.size >= RECORDS, 20000).catch(() => {});
      await sleep(200);
    },
  });
  echoes.stop();
  fed.stop();
  const wrote = (seq) => written.get(seq) ?? fed.stamps.get(seq);
  const subtract = program.kind === 'app' ? leg : 0;
  return {
    fromWrite: percentiles(wrote, (seq) => echoes.stamps.get(seq), subtract),
    fromRequest: percentiles((seq) => requested.get(seq), (seq) => echoes.stamps.get(seq), subtract),
    // The page draws a record's change in its next frame: the first drawing to the screen once it
    // has handled the record shows it.
    toPixels: percentiles(wrote, (seq) => {
      const handled = echoes.stamps.get(seq);
      return handled === undefined ? undefined : damage.firstFrom(handled);
    }),
    lost: RECORDS - echoes.stamps.size,
  };
}

// ---- one round ----

async function measure(context, kind) {
  const { desktop, trayWatch, cgroups, damage } = context;
  const program = new Program(desktop, kind, cgroups).start(trayWatch);
  const figures = {};
  const withDesktop = () => program.cpu() + (cgroups ? cgroups.cpuSeconds('desktop') : 0);
  try {
    const ready = await program.ready();
    figures.startSeconds = ready.seconds;
    figures.startCpu = ready.cpu;
    const idle = await program.settle();
    figures.pssIdle = idle.pss;
    figures.pssAnonIdle = idle.pssAnon;
    figures.cpuStartUpTail = (await program.idleCpu(START_UP_TAIL_SECONDS)).total;
    const cpu = await program.idleCpu(IDLE_SECONDS);
    figures.cpuIdle = cpu.total;
    for (const [name, share] of Object.entries(cpu.share)) figures[`cpuIdle ${name}`] = share;
    // The demo runs for about five seconds; both programs show and draw their overlay in it.
    await program.demo();
    await sleep((AFTER_DEMO_SECONDS + (kind === 'app' ? 5 : 0)) * 1000);
    const afterDemo = totalMemory(program.child.pid);
    figures.pssAfterDemo = afterDemo.pss;
    figures.pssAnonAfterDemo = afterDemo.pssAnon;
    figures.echoLeg = kind === 'app' ? await echoLeg(program) : 0;
    if (kind === 'app') await program.send({ type: 'hide' });
    for (const [name, path] of Object.entries(POINTER_PATHS)) {
      const pointer = await pointerLatency(program, path, figures.echoLeg, damage);
      // The CPU of the same records unnumbered: no echo, which only the measurement needs.
      const cpuBefore = program.cpu();
      const allBefore = withDesktop();
      const kindsBefore = cgroups ? program.cpuByKind() : {};
      await playPath(program, path, { numbered: false, handled: () => sleep(200) });
      figures[`${name} cpuPer1000`] = ((program.cpu() - cpuBefore) * 1000) / RECORDS;
      figures[`${name} cpuPer1000 with X`] = ((withDesktop() - allBefore) * 1000) / RECORDS;
      if (cgroups) {
        for (const [kind, seconds] of Object.entries(program.cpuByKind())) {
          figures[`${name} cpuPer1000 ${kind}`] = ((seconds - kindsBefore[kind]) * 1000) / RECORDS;
        }
      }
      for (const q of ['p50', 'p90', 'p99']) {
        figures[`${name} ${q}`] = pointer.fromWrite[q];
        figures[`${name} ${q} from request`] = pointer.fromRequest[q];
        figures[`${name} ${q} to pixels`] = pointer.toPixels[q];
      }
      figures[`${name} lost`] = pointer.lost;
    }
  } finally {
    await program.stop();
  }
  return figures;
}

// Why a round's figures do not count, or null.
function spoiled(figures, stalled) {
  if (stalled > MEMORY_STALL_SECONDS) return `the machine stalled on memory for ${stalled.toFixed(2)} s`;
  for (const kind of ['app', 'floor']) {
    if (figures[kind].startSeconds === undefined) return `the ${kind} failed`;
  }
  if (figures.floor.startSeconds > 10) return `the floor took ${figures.floor.startSeconds.toFixed(1)} s to start`;
  return null;
}

// ---- minutes of pointer ----

async function pointerMinutes(context, kind) {
  const program = new Program(context.desktop, kind, context.cgroups).start(context.trayWatch);
  try {
    await program.ready();
    await program.settle();
    return await soak({
      pid: program.child.pid,
      send: (record) => program.send(record),
      minutes: POINTER_MINUTES,
      log: (entry) => console.error(`${kind} minutes of pointer: ${JSON.stringify(entry, (k, v) => (typeof v === 'number' ? Number(v.toFixed(1)) : v))}`),
    });
  } finally {
    await program.stop();
  }
}

// ---- the daemon client against libcurl ----

function clientBenchmark() {
  const out = execFileSync(join(buildDir, 'vantorel_bench'), [
    '--benchmark_filter=StatusRoundTrip|SocketRoundTrip|MatteCombineWindow|MatteCopyWindow',
    `--benchmark_repetitions=${Math.max(ROUNDS, 5)}`,
    '--benchmark_enable_random_interleaving=true',
    '--benchmark_min_time=2',
    '--benchmark_format=json',
  ], { encoding: 'utf8', stdio: ['ignore', 'pipe', 'ignore'] });
  const runs = JSON.parse(out).benchmarks.filter((b) => b.run_type === 'iteration');
  const by = (name) => runs.filter((b) => b.run_name === name).sort((a, b) => a.repetition_index - b.repetition_index);
  const ours = by('BM_StatusRoundTrip/real_time');
  const curl = by('BM_StatusRoundTripCurl/real_time');
  const socket = by('BM_SocketRoundTrip/real_time');
  const perSecond = (b) => 1e9 / toNs(b.real_time, b.time_unit);
  return {
    ours: ours.map(perSecond),
    curl: curl.map(perSecond),
    ratio: ours.map((b, i) => perSecond(b) / perSecond(curl[i])),
    cpuRatio: ours.map((b, i) => toNs(b.cpu_time, b.time_unit) / toNs(curl[i].cpu_time, curl[i].time_unit)),
    socketOneWay: socket.map((b) => toNs(b.real_time, b.time_unit) / 2 / 1e6),
    matte: by('BM_MatteCombineWindow').map((b) => toNs(b.cpu_time, b.time_unit) / 1e6),
    copy: by('BM_MatteCopyWindow').map((b) => toNs(b.cpu_time, b.time_unit) / 1e6),
  };
}

function toNs(value, unit) {
  return value * { ns: 1, us: 1e3, ms: 1e6, s: 1e9 }[unit];
}

// ---- report ----

function stats(values) {
  const finite = values.filter((v) => v !== undefined && !Number.isNaN(v)).sort((a, b) => a - b);
  if (finite.length === 0) return null;
  const mid = finite.length >> 1;
  const median = finite.length % 2 ? finite[mid] : (finite[mid - 1] + finite[mid]) / 2;
  return { median, min: finite[0], max: finite[finite.length - 1] };
}

function cell(values, digits) {
  const s = stats(values);
  if (!s) return '—';
  const f = (v) => (Number.isFinite(v) ? v.toFixed(digits) : '∞');
  return `${f(s.median)} (${f(s.min)}–${f(s.max)})`;
}

function row(label, app, floor, digits, unit, { ratio = true } = {}) {
  const ratios = floor && ratio ? app.map((v, i) => (floor[i] > 0 ? v / floor[i] : undefined)) : [];
  console.log(`| ${label} | ${cell(app, digits)} ${unit} | ${floor ? `${cell(floor, digits)} ${unit}` : '—'} | ${
    floor && ratio ? `${cell(ratios, 2)}×` : '—'} |`);
}

function machine() {
  const [one, five, fifteen] = loadavg();
  return `${cpus().length} cores (${cpus()[0]?.model ?? 'unknown'}), load ${one.toFixed(2)} ${five.toFixed(2)} ${fifteen.toFixed(2)}`;
}

const rounded = (figures) => JSON.stringify(figures, (k, v) => (typeof v === 'number' ? Number(v.toFixed(3)) : v));

async function main() {
  console.log(`machine: ${machine()}; WebKitGTK ${engineVersion()}; overlay drawing: ${process.env.VANTOREL_CONTENT_DRAWING || 'by the engine'}`);
  const desktop = await new Desktop().start({ tray: 'sni' });
  const cgroups = RunCgroups.open('run');
  if (cgroups) {
    // The X server and the compositor do the drawing a program hands them: counted with it.
    for (const child of desktop.children) {
      if (['Xvfb', 'xcompmgr'].includes(child.spawnfile)) cgroups.move(child.pid, 'desktop');
    }
  } else {
    console.log('no cgroup v2 to write: CPU read from /proc (whole ticks where a thread ended), the X server not counted');
  }
  const context = { desktop, trayWatch: new TrayWatch(desktop), cgroups, damage: new DamageWatch(desktop) };
  await context.damage.ready;
  const results = { app: [], floor: [] };
  const dropped = [];
  const soaks = {};
  try {
    for (let round = 0; round < ROUNDS; round++) {
      // A B, then B A: neither program always runs on the machine the other has just warmed.
      const order = round % 2 ? ['floor', 'app'] : ['app', 'floor'];
      for (let attempt = 1; ; attempt++) {
        const stallBefore = memoryStallSeconds();
        const figures = {};
        for (const kind of order) {
          // A run that fails leaves a gap in its column rather than ending the whole measurement.
          figures[kind] = await measure(context, kind).catch((error) => {
            console.error(`round ${round + 1} ${kind} failed: ${error.message}`);
            return {};
          });
          console.error(`round ${round + 1} ${kind}: ${rounded(figures[kind])}`);
        }
        const why = spoiled(figures, memoryStallSeconds() - stallBefore);
        if (why && attempt < ATTEMPTS) {
          dropped.push(`round ${round + 1}, attempt ${attempt}: ${why}`);
          console.error(`round ${round + 1} dropped and measured again: ${why}`);
          continue;
        }
        if (why) dropped.push(`round ${round + 1}, attempt ${attempt}: ${why} (kept: the last attempt)`);
        for (const kind of order) results[kind].push(figures[kind]);
        break;
      }
    }
    if (POINTER_MINUTES > 0) {
      for (const kind of ['app', 'floor']) soaks[kind] = await pointerMinutes(context, kind);
    }
  } finally {
    await desktop.stop();
    await cgroups?.remove();
  }
  const client = clientBenchmark();

  const col = (kind, key) => results[kind].map((f) => f[key]);
  const both = (label, key, digits, unit, options) => row(label, col('app', key), col('floor', key), digits, unit, options);
  console.log(`\n${ROUNDS} rounds; median (min–max); ratio = app / floor, round by round`);
  console.log(dropped.length ? `rounds measured again: ${dropped.join('; ')}` : 'no round was measured again');
  console.log('| figure | vantorel | floor host | ratio |');
  console.log('|---|---|---|---|');
  both('PSS, both pages loaded, panel hidden', 'pssIdle', 1, 'MiB');
  both('  Pss_Anon of it', 'pssAnonIdle', 1, 'MiB');
  both(`PSS after one pointer demo + ${AFTER_DEMO_SECONDS} s (both drew their overlay)`, 'pssAfterDemo', 1, 'MiB');
  both('  Pss_Anon of it', 'pssAnonAfterDemo', 1, 'MiB');
  row('PSS after demo / PSS idle (app)', results.app.map((f) => f.pssAfterDemo / f.pssIdle), null, 2, '×');
  both(`idle CPU over ${IDLE_SECONDS} s, % of a core (app + web + network)`, 'cpuIdle', 2, '%');
  const names = new Set(results.app.flatMap((f) => Object.keys(f).filter((k) => k.startsWith('cpuIdle '))));
  for (const name of names) both(`  of which ${name.slice(8)}`, name, 2, '%');
  both('exec → ready (app: tray registered and both pages loaded)', 'startSeconds', 3, 's');
  both('CPU until ready (all processes measured)', 'startCpu', 2, 's');
  both(`CPU from the settled memory to idle, ${START_UP_TAIL_SECONDS} s, % of a core`, 'cpuStartUpTail', 2, '%');
  for (const name of Object.keys(POINTER_PATHS)) {
    const latency = { ratio: false };
    both(`pointer, ${RATE}/s, path "${name}": record written → page handled it, p50`, `${name} p50`, 2, 'ms', latency);
    both('  p90', `${name} p90`, 2, 'ms', latency);
    both('  p99', `${name} p99`, 2, 'ms', latency);
    both('  record written → the next frame on screen once the page handled it (X Damage), p50', `${name} p50 to pixels`, 2, 'ms', latency);
    both('  the same, p99', `${name} p99 to pixels`, 2, 'ms', latency);
    both('  p99 from the bench\'s request (app: the daemon\'s handling counted)', `${name} p99 from request`, 2, 'ms', latency);
    both('  records merged into a later one (never echoed themselves)', `${name} lost`, 0, '', latency);
    both('  CPU per 1,000 records: program, web and network processes', `${name} cpuPer1000`, 2, 's');
    for (const kind of ['program', 'web process']) both(`    of which ${kind}`, `${name} cpuPer1000 ${kind}`, 2, 's');
    both('  CPU per 1,000 records, X server and compositor counted', `${name} cpuPer1000 with X`, 2, 's');
  }
  row('echo leg subtracted (half the page\'s echo round trip; the floor\'s is not)', col('app', 'echoLeg'), null, 2, 'ms');
  if (POINTER_MINUTES > 0) {
    const soakRow = (label, key) => row(label, [soaks.app[key]], [soaks.floor[key]], 1, 'MiB', { ratio: false });
    soakRow(`${POINTER_MINUTES} minutes of pointer: web process PSS growth after the first minute`, 'webGrowthAfterFirstMinute');
    soakRow('  all processes, PSS above idle 60 s after the hand hid', 'totalAboveIdleAfterHide');
    soakRow('  all processes, Pss_Anon above idle 60 s after the hand hid', 'totalAnonAboveIdleAfterHide');
    soakRow('  web process, Pss_Anon above idle 60 s after the hand hid', 'webAnonAboveIdleAfterHide');
    for (const kind of ['app', 'floor']) {
      console.log(`${kind} web process PSS every 10 s: ${soaks[kind].samples.map((s) => (s['web process']?.pss ?? 0).toFixed(0)).join(' ')}`);
    }
  }
  row('Unix socket write → read between two processes', client.socketOneWay, null, 3, 'ms');
  row('matte: a whole 1280 × 800 window worked out from its two drawings (floor: copied once)', client.matte, client.copy, 3, 'ms');
  console.log('| daemon client: requests per second, ours / libcurl | ' +
    `${cell(client.ours, 0)} / ${cell(client.curl, 0)} | — | ${cell(client.ratio, 2)}× |`);
  console.log(`| daemon client: CPU per request, ours / libcurl | | | ${cell(client.cpuRatio, 2)}× |`);
  console.log(`\nmachine after: ${machine()}`);
}

await main();
