'use strict';

// Draws the agent's pointer from the `pointer` events: a hand with the agent's name that glides,
// presses, drags, types and scrolls where the agent is about to act. It sends nothing back.
(() => {
  const SVG_NS = 'http://www.w3.org/2000/svg';
  // More rings than this would only pile timers up; nobody counts them past a handful.
  const MAX_RINGS = 10;

  const hand = document.getElementById('hand');
  const who = document.getElementById('who');
  const bubble = document.getElementById('bubble');
  const trail = document.getElementById('trail');

  let at = { x: 0, y: 0 };
  let bubbleTimer = null;
  let hideTimer = null;

  // Moves the hand's fingertip to (x, y) over `ms` milliseconds; the fade keeps its own 200 ms.
  function place(x, y, ms) {
    hand.style.transitionDuration = `${ms}ms, 200ms`;
    hand.style.transform = `translate(${x}px, ${y}px)`;
    at = { x, y };
  }

  function ripple(x, y, right, delay = 0) {
    setTimeout(() => {
      const ring = document.createElement('div');
      ring.className = right ? 'ripple right' : 'ripple';
      ring.style.left = `${x}px`;
      ring.style.top = `${y}px`;
      document.body.appendChild(ring);
      setTimeout(() => ring.remove(), 600);
    }, delay);
  }

  function say(text, ms = 900) {
    bubble.textContent = text;
    bubble.hidden = false;
    clearTimeout(bubbleTimer);
    bubbleTimer = setTimeout(() => {
      bubble.hidden = true;
    }, ms);
  }

  function press(ms) {
    hand.classList.add('press');
    setTimeout(() => hand.classList.remove('press'), ms);
  }

  function show(record) {
    // A fade-out still running from an earlier "hide" must not take the new hand away.
    clearTimeout(hideTimer);
    who.textContent = record.who;
    hand.hidden = false;
    const start = record.start || { x: window.innerWidth / 2, y: window.innerHeight / 2 };
    place(start.x + 36, start.y + 28, 0);
    requestAnimationFrame(() => hand.classList.add('on'));
  }

  function click(record) {
    press(140);
    const count = Number.isFinite(record.count) ? record.count : 1;
    const rings = Math.min(MAX_RINGS, Math.max(1, count));
    for (let i = 0; i < rings; i++) ripple(record.x, record.y, record.button === 'right', i * 140);
  }

  function drag(record) {
    const drawing = document.createElementNS(SVG_NS, 'svg');
    const line = document.createElementNS(SVG_NS, 'line');
    const attributes = {
      x1: record.x,
      y1: record.y,
      x2: record.toX,
      y2: record.toY,
      stroke: '#3d8bff',
      'stroke-width': '4',
      'stroke-linecap': 'round',
      'stroke-dasharray': '2 9',
    };
    for (const [name, value] of Object.entries(attributes)) line.setAttribute(name, value);
    drawing.appendChild(line);
    trail.appendChild(drawing);
    hand.classList.add('press');
    place(record.toX, record.toY, record.ms);
    setTimeout(() => {
      hand.classList.remove('press');
      drawing.remove();
    }, record.ms + 500);
  }

  function scroll(record) {
    const down = record.dy > 0;
    const mark = document.createElement('div');
    mark.className = 'scroll';
    mark.textContent = down ? '↓' : '↑';
    mark.style.left = `${at.x}px`;
    mark.style.top = `${at.y}px`;
    mark.style.setProperty('--dy', down ? '18px' : '-18px');
    document.body.appendChild(mark);
    setTimeout(() => mark.remove(), 650);
  }

  function hide() {
    hand.classList.remove('on');
    clearTimeout(hideTimer);
    hideTimer = setTimeout(() => {
      hand.hidden = true;
    }, 250);
  }

  const actions = {
    show,
    move: (record) => place(record.x, record.y, record.ms),
    click,
    drag,
    type: (record) => say(record.label),
    scroll,
    hide,
  };

  function handle(record) {
    if (record === null || typeof record !== 'object') return;
    if (typeof record.type === 'string' && Object.hasOwn(actions, record.type)) actions[record.type](record);
  }

  // The bridge calls a listener with the event's payload, the record itself.
  const bridge = window.__VANTOREL__;
  if (bridge) bridge.listen('pointer', (record) => handle(record)).catch(() => {});
})();
