// The processes a bench measures and what they use, read from /proc.

import { readFileSync } from 'node:fs';
import { children, comm } from '../tests/e2e/lib/desktop.mjs';

// The measured processes: the program and everything it started but the daemon (and whatever the
// daemon started).
export function measured(pid) {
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

// The program, its web process and its network process, apart.
export function kindOf(name) {
  if (name.startsWith('WebKitWebProc')) return 'web process';
  if (name.startsWith('WebKitNetwork')) return 'network process';
  return 'program';
}

// Resident, proportional and proportional anonymous memory of one process, KiB. Pss_Anon leaves out
// the library pages shared with the rest of the machine, which move PSS between runs.
export function memoryKib(pid) {
  try {
    const text = readFileSync(`/proc/${pid}/smaps_rollup`, 'utf8');
    const field = (name) => Number(text.match(new RegExp(`^${name}:\\s+(\\d+)`, 'm'))?.[1] ?? 0);
    return { rss: field('Rss'), pss: field('Pss'), pssAnon: field('Pss_Anon') };
  } catch {
    return { rss: 0, pss: 0, pssAnon: 0 };
  }
}

// Memory of the measured processes below `pid`, by kind (program, web process, network process) and
// in total, MiB.
export function memoryByKind(pid) {
  const kinds = {};
  for (const p of measured(pid)) {
    const kind = kindOf(p.name);
    const m = memoryKib(p.pid);
    const into = (kinds[kind] ??= { rss: 0, pss: 0, pssAnon: 0 });
    for (const key of Object.keys(into)) into[key] += m[key] / 1024;
  }
  const total = { rss: 0, pss: 0, pssAnon: 0 };
  for (const m of Object.values(kinds)) for (const key of Object.keys(total)) total[key] += m[key];
  return { ...kinds, total };
}
