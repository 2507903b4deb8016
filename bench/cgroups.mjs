// Control groups made for one bench run (cgroup v2), so that the CPU time of every process a
// program ran is counted exactly, threads and processes that ended within the window included.
// Where no cgroup v2 hierarchy can be written, `open()` returns null and the caller falls back to
// reading /proc.

import { existsSync, mkdirSync, readFileSync, rmdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';

function hierarchy() {
  const mounts = readFileSync('/proc/mounts', 'utf8').split('\n').map((line) => line.split(' '));
  const mount = mounts.find((fields) => fields[2] === 'cgroup2')?.[1];
  if (!mount) return null;
  const own = readFileSync('/proc/self/cgroup', 'utf8').split('\n').find((line) => line.startsWith('0::'));
  return own ? join(mount, own.slice(3)) : mount;
}

export class RunCgroups {
  static open(tag) {
    try {
      const base = hierarchy();
      if (!base) return null;
      const path = join(base, `vantorel-bench-${tag}-${process.pid}`);
      mkdirSync(path);
      return new RunCgroups(path);
    } catch {
      return null;
    }
  }

  constructor(path) {
    this.path = path;
    this.made = new Set();
  }

  // The directory of the group `name` ("a" or "a/b"), made on first use.
  group(name) {
    const path = join(this.path, name);
    if (!this.made.has(name)) {
      if (!existsSync(path)) mkdirSync(path, { recursive: true });
      this.made.add(name);
    }
    return path;
  }

  // Moves the running process `pid` (all its threads) into `name`.
  move(pid, name) {
    writeFileSync(join(this.group(name), 'cgroup.procs'), String(pid));
  }

  // CPU seconds used so far by everything that ever ran in `name`.
  cpuSeconds(name) {
    const stat = readFileSync(join(this.group(name), 'cpu.stat'), 'utf8');
    return Number(stat.match(/^usage_usec (\d+)/m)[1]) / 1e6;
  }

  // The command line that starts `executable` inside `name`: the shell joins the group, then
  // becomes the program, so the program's pid is the child's.
  spawnArgs(name, executable, args = []) {
    return ['sh', ['-c', 'echo $$ > "$0/cgroup.procs" && exec "$@"', this.group(name), executable, ...args]];
  }

  // Removes the groups, inner ones first; what still runs in one is moved to the run's parent. A
  // process that has just been ended may hold its group for a moment longer: waited for, briefly.
  async remove() {
    const parent = join(this.path, '..', 'cgroup.procs');
    const inner = [...this.made].sort((a, b) => b.split('/').length - a.split('/').length);
    for (const name of [...inner, '']) {
      const path = join(this.path, name);
      for (let attempt = 0; attempt < 50 && existsSync(path); attempt++) {
        try {
          for (const pid of readFileSync(join(path, 'cgroup.procs'), 'utf8').split('\n').filter(Boolean)) {
            try { writeFileSync(parent, pid); } catch {}
          }
          rmdirSync(path);
        } catch {
          await new Promise((done) => setTimeout(done, 100));
        }
      }
    }
  }
}
