// The overlay page as shipped (web/pointer.html, then web/pointer.js) in jsdom, driven through a
// fake bridge's `pointer` events and a fake clock that runs its timers and animation frames.

import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { JSDOM } from 'jsdom';
import { FRAME_MS, installClock } from './lib/clock.mjs';

const webDir = new URL('../../web/', import.meta.url);
const html = readFileSync(new URL('pointer.html', webDir), 'utf8');
const script = readFileSync(new URL('pointer.js', webDir), 'utf8');

// `media` lists the media queries that match, as the desktop's settings would make them.
async function openPointer({ media = [] } = {}) {
  const dom = new JSDOM(html, { url: 'https://localhost/pointer.html', runScripts: 'outside-only' });
  const { window } = dom;
  const clock = installClock(window);
  window.matchMedia = (query) => ({ media: query, matches: media.includes(query) });
  const listeners = [];
  window.__VANTOREL__ = {
    invoke: () => Promise.reject('the overlay page calls no command'),
    listen(event, handler) {
      listeners.push({ event, handler });
      return Promise.resolve(listeners.length);
    },
    unlisten: () => Promise.reject('the overlay page never unsubscribes'),
  };
  // jsdom lays nothing out; in the overlay the body covers the window.
  for (const [name, value] of [['clientWidth', window.innerWidth], ['clientHeight', window.innerHeight]]) {
    Object.defineProperty(window.document.body, name, { value });
  }
  window.eval(script);
  await new Promise((done) => setImmediate(done));

  const $ = (selector) => window.document.querySelector(selector);
  return {
    window,
    clock,
    listeners,
    $,
    $$: (selector) => Array.from(window.document.querySelectorAll(selector)),
    // Delivers one record the way the bridge does: the payload first, then the event's name and id.
    send(payload) {
      for (const [id, listener] of listeners.entries()) {
        if (listener.event === 'pointer') listener.handler(structuredClone(payload), { event: 'pointer', id: id + 1 });
      }
    },
    hand: () => ({
      hidden: $('#hand').hidden,
      on: $('#hand').classList.contains('on'),
      press: $('#hand').classList.contains('press'),
      transform: $('#hand').style.transform,
    }),
    // Where the hand's fingertip is drawn now.
    at: () => {
      const [, x, y] = $('#hand').style.transform.match(/^translate\((.+)px, (.+)px\)$/);
      return { x: Number(x), y: Number(y) };
    },
    rings: () => $$rings(window),
  };
}

const $$rings = (window) =>
  Array.from(window.document.querySelectorAll('.ripple')).map((ring) => ({
    className: ring.className,
    left: ring.style.left,
    top: ring.style.top,
  }));

test('the page loads hidden and subscribes once to the pointer event', async () => {
  const page = await openPointer();
  assert.deepEqual(page.listeners.map((l) => l.event), ['pointer']);
  assert.equal(page.window.document.title, 'vantorel pointer');
  assert.equal(page.hand().hidden, true);
  assert.equal(page.$('#bubble').hidden, true);
  assert.equal(page.$('#trail').childElementCount, 0);
  assert.equal(page.$('#hand img').getAttribute('src'), 'pointer.svg');
  assert.equal(page.$('#hand img').getAttribute('alt'), '');
  // Nothing of it reaches assistive technology.
  assert.ok(page.window.document.body.hasAttribute('inert'));
});

test('"show" names the hand, places it beside the start at once and fades it in on the next frame', async (t) => {
  const cases = [
    ['with start', { x: 300, y: 200 }, 'translate(336px, 228px)'],
    ['without start: beside the middle of the page', undefined, 'translate(548px, 412px)'],
  ];
  for (const [name, start, transform] of cases) {
    await t.test(name, async () => {
      const page = await openPointer();
      page.send({ type: 'show', who: '<b>Ada</b>', ...(start && { start }) });
      assert.equal(page.$('#who').textContent, '<b>Ada</b>', 'the name is text, never markup');
      assert.equal(page.$('#who').childElementCount, 0);
      assert.deepEqual(page.hand(), { hidden: false, on: false, press: false, transform });

      page.clock.advance(FRAME_MS);
      assert.equal(page.hand().on, true);
    });
  }
});

test('"move" glides the hand to the point over its duration, slow at both ends', async () => {
  const page = await openPointer();
  page.send({ type: 'show', who: 'Ada', start: { x: -36, y: -28 } });
  page.send({ type: 'move', x: 640, y: 360, ms: 480 });
  assert.deepEqual(page.at(), { x: 0, y: 0 });

  const path = [];
  for (let i = 0; i < 6; i++) {
    page.clock.advance(80);
    path.push(page.at());
  }
  const steps = path.map((p, i) => p.x - (i ? path[i - 1].x : 0));
  assert.ok(steps.every((step) => step > 0), `always forward: ${steps}`);
  assert.ok(steps[0] < steps[2] && steps[5] < steps[3], `eased in and out: ${steps}`);
  for (const p of path) assert.ok(Math.abs(p.y / p.x - 360 / 640) < 1e-9, 'along the straight line');
  assert.equal(page.hand().transform, 'translate(640px, 360px)');
});

test('moves that come as often as frames carry the hand along, each from where it is drawn', async () => {
  const page = await openPointer();
  page.send({ type: 'show', who: 'Ada', start: { x: -36, y: -28 } });
  let drawn = 0;
  for (let i = 1; i <= 30; i++) {
    page.send({ type: 'move', x: 10 * i, y: 0, ms: FRAME_MS });
    assert.equal(page.at().x, drawn, 'a new move starts where the hand is, without a jump');
    page.clock.advance(FRAME_MS);
    drawn = page.at().x;
    assert.ok(drawn > 10 * (i - 1), `frame ${i} drew the hand at ${drawn}, behind the move before`);
  }
  page.clock.advance(FRAME_MS);
  assert.equal(page.at().x, 300);
});

test('"click" presses the hand for 140 ms and draws max(1, count) rings 140 ms apart', async (t) => {
  const cases = [
    ['count 0', { count: 0 }, 1, 'ripple'],
    ['count 1, left button', { count: 1, button: 'left' }, 1, 'ripple'],
    ['count 3, no button', { count: 3 }, 3, 'ripple'],
    ['count 3, right button', { count: 3, button: 'right' }, 3, 'ripple right'],
    ['no count, right button', { button: 'right' }, 1, 'ripple right'],
    ['a button of another case', { count: 1, button: 'Right' }, 1, 'ripple'],
    ['a count far too large is capped', { count: 1e9 }, 10, 'ripple'],
  ];
  for (const [name, fields, rings, className] of cases) {
    await t.test(name, async () => {
      const page = await openPointer();
      page.send({ type: 'click', x: 100, y: 50, ...fields });
      assert.equal(page.hand().press, true);
      const ring = { className, left: '100px', top: '50px' };
      page.clock.advance(0);
      assert.deepEqual(page.rings(), [ring], 'the first ring at once');

      page.clock.advance(139);
      assert.equal(page.hand().press, true);
      assert.equal(page.rings().length, 1);
      page.clock.advance(1);
      assert.equal(page.hand().press, false);
      assert.equal(page.rings().length, Math.min(rings, 2));
      page.clock.advance(140);
      assert.deepEqual(page.rings(), Array(Math.min(rings, 3)).fill(ring));

      // Each ring removes itself 600 ms after it appeared; the last appeared at (rings - 1) * 140.
      page.clock.advance((rings - 1) * 140 + 600 - 280 - 1);
      assert.equal(page.rings().length, 1);
      page.clock.advance(1);
      assert.equal(page.rings().length, 0);
    });
  }
});

test('"drag" draws the whole line at once, carries the hand along it and clears both after ms + 500', async () => {
  const page = await openPointer();
  page.send({ type: 'show', who: 'Ada', start: { x: 0, y: 0 } });
  page.send({ type: 'drag', x: 10, y: 20, toX: 310, toY: 420, ms: 700 });

  const drawings = page.$$('#trail svg');
  assert.equal(drawings.length, 1);
  const lines = drawings[0].querySelectorAll('line');
  assert.equal(lines.length, 1);
  const attributes = Object.fromEntries(Array.from(lines[0].attributes, (a) => [a.name, a.value]));
  assert.deepEqual(attributes, {
    x1: '10',
    y1: '20',
    x2: '310',
    y2: '420',
    stroke: '#3d8bff',
    'stroke-width': '4',
    'stroke-linecap': 'round',
    'stroke-dasharray': '2 9',
  });
  assert.equal(page.hand().press, true);
  page.clock.advance(699);
  assert.notEqual(page.hand().transform, 'translate(310px, 420px)');
  page.clock.advance(FRAME_MS);
  assert.equal(page.hand().transform, 'translate(310px, 420px)', 'on the first frame after the drag');

  page.clock.advance(1199 - 699 - FRAME_MS);
  assert.equal(page.$$('#trail svg').length, 1);
  assert.equal(page.hand().press, true);
  page.clock.advance(1);
  assert.equal(page.$$('#trail svg').length, 0);
  assert.equal(page.hand().press, false);
});

test('two "type" records 500 ms apart: the bubble shows the second and hides 900 ms after it', async () => {
  const page = await openPointer();
  page.send({ type: 'type', label: 'first' });
  assert.equal(page.$('#bubble').hidden, false);
  assert.equal(page.$('#bubble').textContent, 'first');

  page.clock.advance(500);
  page.send({ type: 'type', label: '<i>second</i>' });
  assert.equal(page.$('#bubble').textContent, '<i>second</i>');
  assert.equal(page.$('#bubble').childElementCount, 0);

  page.clock.advance(899);
  assert.equal(page.$('#bubble').hidden, false, 'the first record no longer hides it');
  page.clock.advance(1);
  assert.equal(page.$('#bubble').hidden, true);
});

test('"scroll" marks the last placed point with an arrow that drifts the scroll way and goes after 650 ms', async (t) => {
  const cases = [
    ['before any "show": the top-left corner, up', [], -40, { text: '↑', left: '0px', top: '0px', dy: '-18px' }],
    ['after a move, down', [{ type: 'move', x: 500, y: 300, ms: 0 }], 120, { text: '↓', left: '500px', top: '300px', dy: '18px' }],
    ['no movement counts as up', [{ type: 'move', x: 5, y: 6, ms: 0 }], 0, { text: '↑', left: '5px', top: '6px', dy: '-18px' }],
  ];
  for (const [name, before, dy, mark] of cases) {
    await t.test(name, async () => {
      const page = await openPointer();
      for (const record of before) page.send(record);
      page.send({ type: 'scroll', dy });
      const marks = () =>
        page.$$('.scroll').map((m) => ({ text: m.textContent, left: m.style.left, top: m.style.top, dy: m.style.getPropertyValue('--dy') }));
      assert.deepEqual(marks(), [mark]);
      page.clock.advance(649);
      assert.equal(marks().length, 1);
      page.clock.advance(1);
      assert.equal(marks().length, 0);
    });
  }
});

test('"hide" fades the hand out at once and hides it 250 ms later', async () => {
  const page = await openPointer();
  page.send({ type: 'show', who: 'Ada', start: { x: 1, y: 2 } });
  page.clock.advance(FRAME_MS);
  page.send({ type: 'hide' });
  assert.deepEqual([page.hand().hidden, page.hand().on], [false, false]);
  page.clock.advance(249);
  assert.equal(page.hand().hidden, false);
  page.clock.advance(1);
  assert.equal(page.hand().hidden, true);
  assert.equal(page.$('#who').textContent, 'Ada', 'it keeps its name for the next show');
});

test('a "show" within 250 ms of a "hide" keeps the hand: the pending hide is dropped', async () => {
  const page = await openPointer();
  page.send({ type: 'show', who: 'Ada', start: { x: 1, y: 2 } });
  page.clock.advance(FRAME_MS);
  page.send({ type: 'hide' });
  page.clock.advance(100);
  page.send({ type: 'show', who: 'Bo', start: { x: 50, y: 60 } });
  page.clock.advance(FRAME_MS);
  assert.deepEqual([page.hand().hidden, page.hand().on], [false, true]);

  page.clock.advance(1000);
  assert.deepEqual([page.hand().hidden, page.hand().on], [false, true]);
  assert.equal(page.$('#who').textContent, 'Bo');
  assert.equal(page.hand().transform, 'translate(86px, 88px)');
});

test('records the page does not know, of another case or that are not objects change nothing', async () => {
  const page = await openPointer();
  const before = page.window.document.body.innerHTML;
  for (const payload of [
    { type: 'Show', who: 'Ada' },
    { type: 'conceal' },
    { type: 'wave', x: 1 },
    { type: ['show'], who: 'Ada' },
    { type: 'toString' },
    { x: 1 },
    null,
    42,
    'show',
    [{ type: 'show' }],
  ]) {
    page.send(payload);
  }
  page.clock.advance(2000);
  assert.equal(page.window.document.body.innerHTML, before);
});

test('values of the wrong type show as empty or leave the hand where it is, and the page goes on drawing', async (t) => {
  const hostile = { toString: 0 };
  const cases = [
    ['who', { type: 'show', who: hostile, start: { x: 100, y: 100 } }, (page) => {
      assert.equal(page.$('#who').textContent, '');
      assert.equal(page.hand().transform, 'translate(136px, 128px)');
    }],
    ['a number as who', { type: 'show', who: 7, start: { x: 0, y: 0 } }, (page) => assert.equal(page.$('#who').textContent, '7')],
    ['start', { type: 'show', who: 'Ada', start: hostile }, (page) => assert.equal(page.hand().transform, 'translate(548px, 412px)')],
    ['start.x', { type: 'show', who: 'Ada', start: { x: hostile, y: 10 } }, (page) => assert.equal(page.hand().transform, 'translate(548px, 38px)')],
    ['label', { type: 'type', label: hostile }, (page) => {
      assert.equal(page.$('#bubble').hidden, false);
      assert.equal(page.$('#bubble').textContent, '');
    }],
    ['x of a move', { type: 'move', x: hostile, y: 300, ms: 100 }, (page) => {
      page.clock.advance(100 + FRAME_MS);
      assert.equal(page.hand().transform, 'translate(10px, 300px)');
    }],
    ['ms of a move: at once', { type: 'move', x: 50, y: 60, ms: hostile }, (page) => assert.equal(page.hand().transform, 'translate(50px, 60px)')],
    ['x of a click', { type: 'click', x: hostile, y: 5 }, (page) => {
      page.clock.advance(0);
      assert.deepEqual(page.rings(), [{ className: 'ripple', left: '10px', top: '5px' }]);
    }],
    ['the points of a drag', { type: 'drag', x: hostile, y: [1], toX: 'far', toY: 90, ms: 100 }, (page) => {
      const line = page.$('#trail line');
      assert.deepEqual(['x1', 'y1', 'x2', 'y2'].map((a) => line.getAttribute(a)), ['10', '20', '10', '90']);
    }],
    ['dy of a scroll', { type: 'scroll', dy: hostile }, (page) => assert.equal(page.$('.scroll').textContent, '↑')],
  ];
  for (const [name, record, check] of cases) {
    await t.test(name, async () => {
      const page = await openPointer();
      page.send({ type: 'move', x: 10, y: 20, ms: 0 });
      page.send(record);
      check(page);
      // The page still follows the next record.
      page.send({ type: 'move', x: 7, y: 8, ms: 30 });
      page.clock.advance(30 + FRAME_MS);
      assert.equal(page.hand().transform, 'translate(7px, 8px)');
    });
  }
});

test('durations from records are held to 5 s: a huge or negative ms neither parks the hand nor keeps a line', async (t) => {
  const cases = [
    ['near 2^31', 2 ** 31 - 1, 5000],
    ['infinite in effect', 1e300, 5000],
    ['negative', -400, 0],
    ['within bounds', 1234, 1234],
  ];
  for (const [name, ms, held] of cases) {
    await t.test(name, async () => {
      const page = await openPointer();
      // The hand reaches the point on the first frame after the held duration, and not before.
      // Says how long that took.
      const arrives = (x, y) => {
        const there = `translate(${x}px, ${y}px)`;
        if (held === 0) {
          assert.equal(page.hand().transform, there);
          return 0;
        }
        page.clock.advance(held - 1);
        assert.notEqual(page.hand().transform, there);
        page.clock.advance(FRAME_MS);
        assert.equal(page.hand().transform, there);
        return held - 1 + FRAME_MS;
      };
      page.send({ type: 'move', x: 100, y: 200, ms });
      arrives(100, 200);

      page.send({ type: 'drag', x: 100, y: 200, toX: 50, toY: 50, ms });
      page.clock.advance(held + 499 - arrives(50, 50));
      assert.equal(page.$$('#trail svg').length, 1);
      page.clock.advance(1);
      assert.equal(page.$$('#trail svg').length, 0);
      assert.equal(page.hand().press, false);
    });
  }
});

test('a flood of drags, clicks and scrolls keeps at most 24 of each on the page, dropping the oldest', async () => {
  const page = await openPointer();
  for (let i = 0; i < 200; i++) {
    page.send({ type: 'drag', x: i, y: 0, toX: i, toY: 10, ms: 5000 });
    page.send({ type: 'click', x: i, y: 0, count: 1 });
    page.send({ type: 'scroll', dy: 1 });
  }
  page.clock.advance(0);
  const drawings = page.$$('#trail svg');
  assert.equal(drawings.length, 24);
  assert.equal(drawings[0].querySelector('line').getAttribute('x1'), '176', 'the newest lines stay');
  assert.equal(page.rings().length, 24);
  assert.equal(page.rings().at(-1).left, '199px');
  assert.equal(page.$$('.scroll').length, 24);

  page.clock.advance(5500);
  assert.equal(page.$$('#trail svg, .ripple, .scroll').length, 0, 'every element still removes itself');
  page.send({ type: 'drag', x: 1, y: 1, toX: 2, toY: 2, ms: 10 });
  assert.equal(page.$$('#trail svg').length, 1);
});

test('with reduced motion the hand jumps to where a move or a drag takes it, and still gets there', async (t) => {
  const cases = [
    ['move', { type: 'move', x: 400, y: 300, ms: 600 }, { x: 400, y: 300 }],
    ['drag', { type: 'drag', x: 100, y: 100, toX: 250, toY: 320, ms: 800 }, { x: 250, y: 320 }],
  ];
  for (const [name, record, end] of cases) {
    await t.test(name, async () => {
      const page = await openPointer({ media: ['(prefers-reduced-motion: reduce)'] });
      page.send({ type: 'show', who: 'Helper', start: { x: 10, y: 10 } });
      page.send(record);
      assert.deepEqual(page.at(), end, 'there at once, with no frame in between');
      page.clock.advance(FRAME_MS * 3);
      assert.deepEqual(page.at(), end);
    });
  }
  await t.test('without it the same move glides', async () => {
    const page = await openPointer();
    page.send({ type: 'show', who: 'Helper', start: { x: 10, y: 10 } });
    page.send({ type: 'move', x: 400, y: 300, ms: 600 });
    assert.deepEqual(page.at(), { x: 46, y: 38 });
  });
});

test('bidirectional controls in the name and the typed text show as marks', async () => {
  const page = await openPointer();
  page.send({ type: 'show', who: '\u202eevil\u202c gnp.exe', start: { x: 10, y: 10 } });
  page.send({ type: 'type', label: 'a\u2067b\u2069\u200fc' });
  assert.equal(page.$('#who').textContent, '\ufffdevil\ufffd gnp.exe');
  assert.equal(page.$('#bubble').textContent, 'a\ufffdb\ufffd\ufffdc');
});

test('near the right or bottom edge the name label and the bubble turn to the side with room', async (t) => {
  // jsdom lays nothing out: the labels get the sizes a real layout would give them.
  const sized = (page) => {
    for (const [id, width, height] of [['who', 160, 22], ['bubble', 220, 24]]) {
      Object.defineProperty(page.$(`#${id}`), 'offsetWidth', { value: width });
      Object.defineProperty(page.$(`#${id}`), 'offsetHeight', { value: height });
    }
  };
  const { innerWidth: width, innerHeight: height } = (await openPointer()).window;
  const cases = [
    ['in the middle', { x: 300, y: 300 }, [], []],
    ['near the right edge', { x: width - 60, y: 300 }, ['flip-x'], ['flip-x']],
    ['near the bottom edge', { x: 300, y: height - 20 }, ['flip-y'], ['flip-y']],
    ['in the bottom right corner', { x: width - 10, y: height - 10 }, ['flip-x', 'flip-y'], ['flip-x', 'flip-y']],
    ['near the bottom, only the label is too low', { x: 300, y: height - 40 }, ['flip-y'], []],
  ];
  for (const [name, point, label, bubble] of cases) {
    await t.test(name, async () => {
      const page = await openPointer();
      sized(page);
      page.send({ type: 'show', who: 'Researcher', start: { x: 0, y: 0 } });
      page.send({ type: 'type', label: 'typing' });
      page.send({ type: 'move', ...point, ms: 0 });
      assert.deepEqual([...page.$('#who').classList], label);
      assert.deepEqual([...page.$('#bubble').classList], bubble);
    });
  }
  await t.test('during a glide they turn as the hand reaches the edge', async () => {
    const page = await openPointer();
    sized(page);
    page.send({ type: 'show', who: 'Researcher', start: { x: 0, y: 0 } });
    page.send({ type: 'move', x: width - 20, y: 300, ms: 1000 });
    assert.deepEqual([...page.$('#who').classList], []);
    page.clock.advance(1000 + FRAME_MS);
    assert.deepEqual([...page.$('#who').classList], ['flip-x']);
  });
});
