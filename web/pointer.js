'use strict';

// Draws the agent's pointer from the `pointer` events: a hand with the agent's name that glides,
// presses, drags, types and scrolls where the agent is about to act. It sends nothing back.
(() => {
  const SVG_NS = 'http://www.w3.org/2000/svg';
  // More rings than this would only pile timers up; nobody counts them past a handful.
  const MAX_RINGS = 10;
  // The longest glide or drag the page carries out: a record asking for more gets this, so that
  // neither the hand nor a drag's line can be held on screen for hours.
  const MAX_MS = 5000;
  // How many drag lines, rings and scroll marks may be on the page at once; a flood of records
  // replaces the oldest instead of piling elements up.
  const MAX_LIVE = 24;

  const hand = document.getElementById('hand');
  const who = document.getElementById('who');
  const bubble = document.getElementById('bubble');
  const trail = document.getElementById('trail');

  // The hand's picture with its shadow drawn into it once, at the screen's pixel density: as a
  // filter the shadow is blurred anew on every frame the hand moves, and a matted window draws each
  // frame twice. The shadow is the style sheet's filter, which stays where the picture cannot be
  // drawn; its blur is the shadow's standard deviation, where a canvas takes twice that. The picture
  // is a bitmap, so it is drawn again when the density changes.
  const SHADOW = { offsetY: 3, deviation: 6, colour: 'rgba(0, 0, 0, 0.35)' };
  const PICTURE = 40;
  // Room around the picture for its shadow, which fades out within four deviations; the style
  // sheet's box for the baked picture has the same.
  const SHADOW_ROOM = 4 * SHADOW.deviation + SHADOW.offsetY;
  const picture = hand.querySelector('img');
  const svgSource = picture.getAttribute('src');
  let bakedUrl = null;

  async function bakePicture() {
    const density = window.devicePixelRatio || 1;
    try {
      const source = new Image();
      source.src = svgSource;
      await source.decode();
      const square = () => {
        const canvas = document.createElement('canvas');
        canvas.width = Math.ceil((PICTURE + 2 * SHADOW_ROOM) * density);
        canvas.height = canvas.width;
        return canvas;
      };
      // In the canvases' own pixels, with no scale that could also size the shadow. The picture is
      // put in the middle of a square first and the whole square drawn with the shadow, as the
      // engine clips a shadow to little more than the drawing it falls from.
      const plain = square();
      const room = SHADOW_ROOM * density;
      plain.getContext('2d').drawImage(source, room, room, PICTURE * density, PICTURE * density);
      const baked = square();
      const context = baked.getContext('2d');
      context.shadowOffsetY = SHADOW.offsetY * density;
      context.shadowBlur = 2 * SHADOW.deviation * density;
      context.shadowColor = SHADOW.colour;
      context.drawImage(plain, 0, 0);
      const blob = await new Promise((resolve) => baked.toBlob(resolve));
      if (!blob) return;
      const url = URL.createObjectURL(blob);
      picture.src = url;
      picture.classList.add('baked');
      if (bakedUrl) URL.revokeObjectURL(bakedUrl);
      bakedUrl = url;
      window.matchMedia(`(resolution: ${density}dppx)`).addEventListener('change', bakePicture, { once: true });
    } catch {
      // The picture and its filter stay as the page gave them.
    }
  }
  bakePicture();

  let at = { x: 0, y: 0 };
  let bubbleTimer = null;
  let hideTimer = null;

  // Characters that embed, override or isolate a run of text, or mark its direction: in a name or
  // a typed text they could reorder what the person reads, so each shows as a visible mark.
  const BIDI_CONTROLS = /[\u202a-\u202e\u2066-\u2069\u200e\u200f\u061c]/g;

  // Values from a record are used only when they have the right type.
  const text = (value) =>
    typeof value === 'string' ? value.replace(BIDI_CONTROLS, '\ufffd') : Number.isFinite(value) ? String(value) : '';
  const number = (value, fallback) => (Number.isFinite(value) ? value : fallback);
  const duration = (value) => Math.min(MAX_MS, Math.max(0, number(value, 0)));
  // The record's point; a coordinate that is not a number keeps the hand's own.
  const point = (x, y) => ({ x: number(x, at.x), y: number(y, at.y) });

  // Short-lived elements of one kind, oldest first, never more than MAX_LIVE.
  function liveSet() {
    const live = [];
    return {
      add(node, parent) {
        if (live.length >= MAX_LIVE) live.shift().remove();
        live.push(node);
        parent.appendChild(node);
      },
      remove(node) {
        const i = live.indexOf(node);
        if (i >= 0) live.splice(i, 1);
        node.remove();
      },
    };
  }
  const rings = liveSet();
  const drawings = liveSet();
  const marks = liveSet();

  // The glide's easing, the curve cubic-bezier(0.45, 0, 0.2, 1): its x solved for the curve's
  // parameter by halving, then its y.
  function ease(progress) {
    const curve = (s, p1, p2) => 3 * p1 * s * (1 - s) ** 2 + 3 * p2 * s * s * (1 - s) + s ** 3;
    let low = 0;
    let high = 1;
    for (let i = 0; i < 24; i++) {
      const middle = (low + high) / 2;
      if (curve(middle, 0.45, 0.2) < progress) low = middle;
      else high = middle;
    }
    return curve((low + high) / 2, 0, 1);
  }

  // The glide is worked out from the clock on every frame rather than left to a CSS transition: a
  // transition starts only at the next frame, so moves that come as often as frames would restart
  // it at its beginning each time and the hand would stand still until they paused.
  let glide = { from: at, to: at, start: 0, ms: 0 };
  let frame = 0;

  function glidePoint(now) {
    const { from, to, start, ms } = glide;
    const progress = ms > 0 ? Math.max(0, (now - start) / ms) : 1;
    if (progress >= 1) return to;
    if (progress === 0) return from;
    const k = ease(progress);
    return { x: from.x + (to.x - from.x) * k, y: from.y + (to.y - from.y) * k };
  }

  // The name label sits below and right of the fingertip, the bubble right of it. Near the right
  // or bottom edge of the screen each turns to the other side, where there is more room, so that
  // it stays in view; turned up, the bubble stays above the label. For each: how far its left
  // edge, its top and (turned) its right edge and bottom lie from the fingertip. Their sizes are
  // measured when their text changes, not on every frame.
  const EDGE = 4;
  const labels = [
    { node: who, size: { width: 0, height: 0 }, left: 10.5, top: 29.6, right: 10.5, bottom: -4.4 },
    { node: bubble, size: { width: 0, height: 0 }, left: 15.5, top: -0.4, right: -8.5, bottom: -30.4 },
  ];

  function measure(label) {
    label.size = { width: label.node.offsetWidth, height: label.node.offsetHeight };
  }

  function keepLabelsInView(x, y) {
    const width = document.body.clientWidth - EDGE;
    const height = document.body.clientHeight - EDGE;
    for (const { node, size, left, top, right, bottom } of labels) {
      const roomRight = width - (x + left);
      const roomLeft = x + right - EDGE;
      node.classList.toggle('flip-x', size.width > roomRight && roomLeft > roomRight);
      const roomBelow = height - (y + top);
      const roomAbove = y + bottom - EDGE;
      node.classList.toggle('flip-y', size.height > roomBelow && roomAbove > roomBelow);
    }
  }

  function drawGlide() {
    frame = 0;
    const now = performance.now();
    const { x, y } = glidePoint(now);
    hand.style.transform = `translate(${x}px, ${y}px)`;
    keepLabelsInView(x, y);
    if (now < glide.start + glide.ms) frame = requestAnimationFrame(drawGlide);
  }

  // With the desktop's animations off the hand jumps where a glide would take it.
  const reducedMotion = typeof window.matchMedia === 'function' ? window.matchMedia('(prefers-reduced-motion: reduce)') : null;

  // Moves the hand's fingertip to (x, y) over `ms` milliseconds, from wherever it is now.
  function place(x, y, ms) {
    const now = performance.now();
    glide = { from: glidePoint(now), to: { x, y }, start: now, ms: reducedMotion && reducedMotion.matches ? 0 : ms };
    at = { x, y };
    cancelAnimationFrame(frame);
    drawGlide();
  }

  function ripple(x, y, right, delay = 0) {
    setTimeout(() => {
      const ring = document.createElement('div');
      ring.className = right ? 'ripple right' : 'ripple';
      ring.style.left = `${x}px`;
      ring.style.top = `${y}px`;
      rings.add(ring, document.body);
      setTimeout(() => rings.remove(ring), 600);
    }, delay);
  }

  function say(text, ms = 900) {
    bubble.textContent = text;
    bubble.hidden = false;
    measure(labels[1]);
    keepLabelsInView(at.x, at.y);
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
    who.textContent = text(record.who);
    hand.hidden = false;
    measure(labels[0]);
    // The body, not the view: a backend may lay the view out larger than the screen it covers.
    const middle = { x: document.body.clientWidth / 2, y: document.body.clientHeight / 2 };
    const start = record.start !== null && typeof record.start === 'object' ? record.start : {};
    place(number(start.x, middle.x) + 36, number(start.y, middle.y) + 28, 0);
    requestAnimationFrame(() => hand.classList.add('on'));
  }

  function click(record) {
    press(140);
    const count = Number.isFinite(record.count) ? record.count : 1;
    const times = Math.min(MAX_RINGS, Math.max(1, count));
    const { x, y } = point(record.x, record.y);
    for (let i = 0; i < times; i++) ripple(x, y, record.button === 'right', i * 140);
  }

  function drag(record) {
    const from = point(record.x, record.y);
    const to = point(record.toX, record.toY);
    const ms = duration(record.ms);
    const drawing = document.createElementNS(SVG_NS, 'svg');
    const line = document.createElementNS(SVG_NS, 'line');
    const attributes = {
      x1: from.x,
      y1: from.y,
      x2: to.x,
      y2: to.y,
      stroke: '#3d8bff',
      'stroke-width': '4',
      'stroke-linecap': 'round',
      'stroke-dasharray': '2 9',
    };
    for (const [name, value] of Object.entries(attributes)) line.setAttribute(name, value);
    drawing.appendChild(line);
    drawings.add(drawing, trail);
    hand.classList.add('press');
    place(to.x, to.y, ms);
    setTimeout(() => {
      hand.classList.remove('press');
      drawings.remove(drawing);
    }, ms + 500);
  }

  function scroll(record) {
    const down = number(record.dy, 0) > 0;
    const mark = document.createElement('div');
    mark.className = 'scroll';
    mark.textContent = down ? '↓' : '↑';
    mark.style.left = `${at.x}px`;
    mark.style.top = `${at.y}px`;
    mark.style.setProperty('--dy', down ? '18px' : '-18px');
    marks.add(mark, document.body);
    setTimeout(() => marks.remove(mark), 650);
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
    move: (record) => {
      const { x, y } = point(record.x, record.y);
      place(x, y, duration(record.ms));
    },
    click,
    drag,
    type: (record) => say(text(record.label)),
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
