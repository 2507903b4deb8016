// The app against the floor host, side by side on one private desktop, in interleaved rounds; then
// the daemon client against libcurl. Prints median, min and max of every figure, and the ratio
// app/floor taken round by round. Started by bench/run, which builds first.
//
//   node bench/run.mjs [--rounds N] [--records N] [--idle-seconds S]

import { spawn, execFileSync } from 'node:child_process';
import { readFileSync, readdirSync, existsSync } from 'node:fs';
import { cpus, loadavg } from 'node:os';
import { join } from 'node:path';
import { parseArgs } from 'node:util';
import { Desktop, makeHome, daemonRequest, waitFor, sleep, buildDir } from '../tests/e2e/lib/desktop.mjs';

const { values: options } = parseArgs({
  options: {
    rounds: { type: 'string', default: '5' },
    records: { type: 'string', default: '600' },
    'idle-seconds': { type: 'string', default: '30' },
  },
});
const ROUNDS = Math.max(1, Number(options.rounds));
const RECORDS = Math.max(10, Number(options.records));
const IDLE_SECONDS = Math.max(5, Number(options['idle-seconds']));
const AFTER_DEMO_SECONDS = 40;
// Work still going on once a program is ready is not idle: idle begins 10 s later, for both programs
// alike, and the work in between is shown on a row of its own.
const START_UP_TAIL_SECONDS = 10;
const RATE = 60;  // pointer records per second
const TICKS = Number(execFileSync('getconf', ['CLK_TCK'], { encoding: 'utf8' }).trim());

const now = () => process.hrtime.bigint();  // CLOCK_MONOTONIC, as the app and the floor stamp
const ms = (ns) => Number(ns) / 1e6;

// ---- processes ----

function children(pid) {
  try {
    return readFileSync(`/proc/${pid}/task/${pid}/children`, 'utf8').split(' ').filter(Boolean).map(Number);
  } catch {
    return [];
  }
}

function descendants(pid) {
  return children(pid).flatMap((child) => [child, ...descendants(child)]);
}

const comm = (pid) => {
  try {
    return readFileSync(`/proc/${pid}/comm`, 'utf8').trim();
  } catch {
    return null;
  }
};

// The measured processes: the program and everything it started but the daemon (and whatever the
// daemon started).
function measured(pid) {
  const found = [];
  const visit = (p) => {
    const name = comm(p);
    if (name === null || name === 'vord') return;
    found.push({ pid: p, name });
    for (const child of children(p)) visit(child);
  };
  visit(pid);
  return found;
}

function pssKib(pid) {
  try {
    return Number(readFileSync(`/proc/${pid}/smaps_rollup`, 'utf8').match(/^Pss:\s+(\d+)/m)[1]);
  } catch {
    return 0;
  }
}

function cpuSeconds(pid) {
  try {
    const stat = readFileSync(`/proc/${pid}/stat`, 'utf8');
    const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
    return (Number(fields[11]) + Number(fields[12])) / TICKS;  // utime + stime
  } catch {
    return 0;
  }
}

// The scheduler's exact count of CPU nanoseconds for each thread now alive. The process-wide figure
// above is in whole clock ticks (10 ms): too coarse for an idle window of a few tenths of a percent.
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

const totalPss = (pid) => measured(pid).reduce((sum, p) => sum + pssKib(p.pid), 0) / 1024;
// CPU seconds by kind of process, so the program, its web process and its network process show apart.
function kindOf(name) {
  if (name.startsWith('WebKitWebProc')) return 'web process';
  if (name.startsWith('WebKitNetwork')) return 'network process';
  return 'program';
}

function cpuByName(pid) {
  const byName = {};
  for (const p of measured(pid)) byName[kindOf(p.name)] = (byName[kindOf(p.name)] ?? 0) + cpuSeconds(p.pid);
  return byName;
}
const sum = (values) => Object.values(values).reduce((a, b) => a + b, 0);

// ---- one run of one program ----

class Program {
  constructor(desktop, kind) {
    this.desktop = desktop;
    this.kind = kind;
    this.lines = [];
    this.waiters = [];
  }

  start(trayWatch) {
    this.home = makeHome();
    const executable = join(buildDir, this.kind === 'app' ? 'vantorel_bench_app' : 'vantorel_floor');
    this.trayWatch = trayWatch;
    this.trayMark = trayWatch.count;
    this.started = now();
    this.child = spawn(executable, [], {
      env: { ...this.desktop.env, HOME: this.home.home, XDG_CONFIG_HOME: this.home.configDir, VORD_DEV_SIMULATE: '0' },
      stdio: ['ignore', 'pipe', 'pipe'],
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
    return { seconds: ms(done - this.started) / 1000, cpu: sum(cpuByName(this.child.pid)) };
  }

  // Waits until the total PSS moves by less than 1 % over two seconds (at most 40 s).
  async settle() {
    let previous = totalPss(this.child.pid);
    for (let i = 0; i < 20; i++) {
      await sleep(2000);
      const total = totalPss(this.child.pid);
      if (Math.abs(total - previous) < previous / 100) return total;
      previous = total;
    }
    return previous;
  }

  async idleCpu(seconds) {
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
    return share;
  }

  request(method, path, body) {
    return daemonRequest(this.home, method, path, body);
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

// ---- the pointer: record written → overlay page handled it ----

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

// Percentiles of `records` latencies: `stamp(seq)` is when record `seq` started out, `echoed` when
// the page handled it. A move the app merged into a later one is handled when that later one is:
// the page is then as far behind as that echo says. Scanned from the newest record back, `next` is
// the earliest echo of this record or any later one.
function percentiles(stamp, echoed, echoLeg) {
  const latencies = [];
  let next;
  for (let seq = RECORDS - 1; seq >= 0; seq--) {
    const back = echoed.get(seq);
    if (back !== undefined && (next === undefined || back < next)) next = back;
    latencies.push(next === undefined ? Infinity : Math.max(0, ms(next - stamp(seq)) - echoLeg));
  }
  latencies.sort((a, b) => a - b);
  const at = (q) => latencies[Math.min(latencies.length - 1, Math.floor(q * latencies.length))];
  return { p50: at(0.5), p90: at(0.9), p99: at(0.99) };
}

// The echo leg alone: the page's mean round trip of its echo command, halved. The overlay is on
// screen, as while an agent works.
async function echoLeg(app) {
  await app.request('POST', '/dev/pointer', { record: { type: 'show', who: 'Bench' } });
  await sleep(1000);
  await app.request('POST', '/dev/pointer', { record: { type: 'bench-rtt', count: 200 } });
  const rtt = await app.line('the echo round trip', (line) => (line.startsWith('rtt ') ? Number(line.slice(4)) : undefined));
  return rtt / 2;
}

async function pointerLatency(app, path, leg) {
  await app.request('POST', '/dev/pointer', { record: { type: 'show', who: 'Bench' } });
  await sleep(1000);
  const written = new Map();  // the daemon's stamp: the record went out on the stream
  const requested = new Map();  // the bench's, before its request to the daemon
  const echoed = new Map();
  const waiter = (line) => {
    const match = line.match(/^echo (\d+) (\d+)$/);
    if (match) echoed.set(Number(match[1]), BigInt(match[2]));
  };
  app.waiters.push(waiter);
  const begin = now();
  for (let seq = 0; seq < RECORDS; seq++) {
    const due = begin + BigInt(Math.round((seq * 1e9) / RATE));
    const wait = ms(due - now());
    if (wait > 0) await sleep(wait);
    requested.set(seq, now());
    const reply = await app.request('POST', '/dev/pointer', { record: { type: 'move', ...path(seq), ms: 16, seq } });
    written.set(seq, BigInt(reply.written_ns));
  }
  await waitFor('the last echoes', () => echoed.size >= RECORDS, 20000).catch(() => {});
  app.waiters.splice(app.waiters.indexOf(waiter), 1);
  await app.request('POST', '/dev/pointer', { record: { type: 'hide' } });
  await sleep(1000);
  return {
    fromWrite: percentiles((seq) => written.get(seq), echoed, leg),
    fromRequest: percentiles((seq) => requested.get(seq), echoed, leg),
    lost: RECORDS - echoed.size,
  };
}

// ---- one round ----

async function measure(desktop, trayWatch, kind) {
  const program = new Program(desktop, kind).start(trayWatch);
  const figures = {};
  try {
    const ready = await program.ready();
    figures.startSeconds = ready.seconds;
    figures.startCpu = ready.cpu;
    figures.pssIdle = await program.settle();
    const tail = await program.idleCpu(START_UP_TAIL_SECONDS);
    figures.cpuStartUpTail = sum(tail);
    const cpu = await program.idleCpu(IDLE_SECONDS);
    figures.cpuIdle = sum(cpu);
    for (const [name, share] of Object.entries(cpu)) figures[`cpuIdle ${name}`] = share;
    if (kind === 'app') await program.request('POST', '/pointer/demo', {});
    // The demo runs for about five seconds; the floor waits as long, untouched.
    await sleep((5 + AFTER_DEMO_SECONDS) * 1000);
    figures.pssAfterDemo = totalPss(program.child.pid);
    if (kind === 'app') {
      figures.echoLeg = await echoLeg(program);
      for (const [name, path] of Object.entries(POINTER_PATHS)) {
        const cpuBefore = sum(cpuByName(program.child.pid));
        const pointer = await pointerLatency(program, path, figures.echoLeg);
        figures[`${name} cpuPer1000`] = ((sum(cpuByName(program.child.pid)) - cpuBefore) * 1000) / RECORDS;
        for (const q of ['p50', 'p90', 'p99']) {
          figures[`${name} ${q}`] = pointer.fromWrite[q];
          figures[`${name} ${q} from request`] = pointer.fromRequest[q];
        }
        figures[`${name} lost`] = pointer.lost;
      }
    }
  } finally {
    await program.stop();
  }
  return figures;
}

// ---- the daemon client against libcurl ----

function clientBenchmark() {
  const out = execFileSync(join(buildDir, 'vantorel_bench'), [
    '--benchmark_filter=StatusRoundTrip|SocketRoundTrip',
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

function row(label, app, floor, digits, unit) {
  const ratios = floor ? app.map((v, i) => (floor[i] > 0 ? v / floor[i] : undefined)) : [];
  console.log(`| ${label} | ${cell(app, digits)} ${unit} | ${floor ? `${cell(floor, digits)} ${unit}` : '—'} | ${
    floor ? `${cell(ratios, 2)}×` : '—'} |`);
}

function machine() {
  const [one, five, fifteen] = loadavg();
  return `${cpus().length} cores (${cpus()[0]?.model ?? 'unknown'}), load ${one.toFixed(2)} ${five.toFixed(2)} ${fifteen.toFixed(2)}`;
}

async function main() {
  console.log(`machine: ${machine()}`);
  const desktop = await new Desktop().start({ tray: 'sni' });
  const trayWatch = new TrayWatch(desktop);
  const results = { app: [], floor: [] };
  try {
    for (let round = 0; round < ROUNDS; round++) {
      // A B, then B A: neither program always runs on the machine the other has just warmed.
      const order = round % 2 ? ['floor', 'app'] : ['app', 'floor'];
      for (const kind of order) {
        // A run that fails leaves a gap in its column rather than ending the whole measurement.
        const figures = await measure(desktop, trayWatch, kind).catch((error) => {
          console.error(`round ${round + 1} ${kind} failed: ${error.message}`);
          return {};
        });
        results[kind].push(figures);
        console.error(`round ${round + 1} ${kind}: ${JSON.stringify(figures, (k, v) => (typeof v === 'number' ? Number(v.toFixed(3)) : v))}`);
      }
    }
  } finally {
    await desktop.stop();
  }
  const client = clientBenchmark();

  const col = (kind, key) => results[kind].map((f) => f[key]);
  console.log(`\n${ROUNDS} rounds; median (min–max); ratio = app / floor, round by round`);
  console.log('| figure | vantorel | floor host | ratio |');
  console.log('|---|---|---|---|');
  row('PSS, both pages loaded, panel hidden', col('app', 'pssIdle'), col('floor', 'pssIdle'), 1, 'MiB');
  row(`PSS after one pointer demo + ${AFTER_DEMO_SECONDS} s (floor: same wait)`, col('app', 'pssAfterDemo'),
    col('floor', 'pssAfterDemo'), 1, 'MiB');
  row('PSS after demo / PSS idle (app)', results.app.map((f) => f.pssAfterDemo / f.pssIdle), null, 2, '×');
  row(`idle CPU over ${IDLE_SECONDS} s, % of a core (app + web + network)`, col('app', 'cpuIdle'),
    col('floor', 'cpuIdle'), 2, '%');
  const names = new Set(results.app.flatMap((f) => Object.keys(f).filter((k) => k.startsWith('cpuIdle '))));
  for (const name of names) row(`  of which ${name.slice(8)}`, col('app', name), col('floor', name), 2, '%');
  row('exec → ready (app: tray registered and both pages loaded)', col('app', 'startSeconds'),
    col('floor', 'startSeconds'), 3, 's');
  row('CPU until ready (all processes measured)', col('app', 'startCpu'), col('floor', 'startCpu'), 2, 's');
  row(`CPU from the settled memory to idle, ${START_UP_TAIL_SECONDS} s, % of a core`, col('app', 'cpuStartUpTail'),
    col('floor', 'cpuStartUpTail'), 2, '%');
  for (const name of Object.keys(POINTER_PATHS)) {
    row(`pointer record written → page handled it, ${RATE}/s, path "${name}", p50`, col('app', `${name} p50`), null, 2, 'ms');
    row('  p90', col('app', `${name} p90`), null, 2, 'ms');
    row('  p99', col('app', `${name} p99`), null, 2, 'ms');
    row('  p50 from the bench\'s request (the daemon\'s handling of it counted)', col('app', `${name} p50 from request`), null, 2, 'ms');
    row('  p99 from the bench\'s request', col('app', `${name} p99 from request`), null, 2, 'ms');
    row('  records merged into a later one (never echoed themselves)', col('app', `${name} lost`), null, 0, '');
    row('  CPU per 1,000 pointer records (all processes measured)', col('app', `${name} cpuPer1000`), null, 2, 's');
  }
  row('echo leg subtracted (half the page\'s echo round trip)', col('app', 'echoLeg'), null, 2, 'ms');
  row('Unix socket write → read between two processes', client.socketOneWay, null, 3, 'ms');
  console.log('| daemon client: requests per second, ours / libcurl | ' +
    `${cell(client.ours, 0)} / ${cell(client.curl, 0)} | — | ${cell(client.ratio, 2)}× |`);
  console.log(`| daemon client: CPU per request, ours / libcurl | | | ${cell(client.cpuRatio, 2)}× |`);
  console.log(`\nmachine after: ${machine()}`);
}

await main();
