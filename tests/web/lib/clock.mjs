// A fake clock for a page in jsdom: Date, performance.now, timers, intervals and animation frames all follow
// `clock.now`, which moves only when a test advances it.

export const FRAME_MS = 16;

export function installClock(window, start = 0) {
  const clock = { now: start, timers: [], nextId: 1 };
  const RealDate = window.Date;
  class FakeDate extends RealDate {
    constructor(...args) {
      if (args.length === 0) super(clock.now);
      else super(...args);
    }
    static now() {
      return clock.now;
    }
  }
  window.Date = FakeDate;
  const add = (fn, ms, every) => {
    const id = clock.nextId++;
    clock.timers.push({ id, fn, at: clock.now + Math.max(0, Number(ms) || 0), every });
    return id;
  };
  const remove = (id) => {
    clock.timers = clock.timers.filter((t) => t.id !== id);
  };
  window.setTimeout = (fn, ms) => add(fn, ms, null);
  window.setInterval = (fn, ms) => add(fn, ms, Math.max(1, Number(ms) || 0));
  window.clearTimeout = remove;
  window.clearInterval = remove;
  window.requestAnimationFrame = (fn) => add(() => fn(clock.now), FRAME_MS, null);
  window.performance.now = () => clock.now;
  window.cancelAnimationFrame = remove;

  // Runs the earliest timer due by `end`, if any, and says whether there was one.
  clock.step = (end) => {
    const due = clock.timers.filter((t) => t.at <= end).sort((a, b) => a.at - b.at || a.id - b.id)[0];
    if (!due) return false;
    clock.now = due.at;
    if (due.every) due.at += due.every;
    else remove(due.id);
    due.fn();
    return true;
  };
  // Moves time on by `ms`, running each timer that falls due, in order.
  clock.advance = (ms) => {
    const end = clock.now + ms;
    while (clock.step(end));
    clock.now = end;
  };
  return clock;
}
