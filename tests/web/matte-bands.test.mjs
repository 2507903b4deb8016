// The matte's band script (shell/gtk/window/matte/matte_bands.js) in jsdom: the copies of the page's body that
// draw the bands, and how they follow the page's changes.

import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { JSDOM } from 'jsdom';

const script = readFileSync(new URL('../../shell/gtk/window/matte/matte_bands.js', import.meta.url), 'utf8');
const BAND = 100;

// A page whose view is `height` pixels high, with the band script run on it before the page's load
// event, as the view runs it; `load()` lets the page finish loading.
function openPage(body, height = 800) {
  const dom = new JSDOM(`<!doctype html><html><head></head><body>${body}</body></html>`, { runScripts: 'outside-only' });
  const { window } = dom;
  Object.defineProperty(window, 'innerHeight', { value: height, configurable: true, writable: true });
  const loaded = new Promise((done) => window.addEventListener('load', done));
  window.eval(`(${script})(${BAND})`);
  const boxes = () => Array.from(window.document.querySelectorAll('matte-band'));
  const settled = () => new Promise((done) => setImmediate(done));
  return { window, document: window.document, boxes, settled, load: () => loaded };
}

// Each copy's markup must be the page's body's.
function assertInStep(page, what) {
  const expected = page.document.body.innerHTML;
  for (const [i, box] of page.boxes().entries()) {
    assert.equal(box.querySelector('body').innerHTML, expected, `${what}: copy ${i}`);
  }
}

test('two copies for each band of the window, placed over black and over white in turn, filled once the page has loaded', async () => {
  const page = openPage('<div id="a">x</div>', 800);
  const boxes = page.boxes();
  assert.equal(boxes.length, 8);
  boxes.forEach((box, i) => {
    assert.equal(box.style.top, `${i * BAND}px`);
    assert.equal(box.style.height, `${BAND}px`);
    assert.equal(box.style.getPropertyValue('--matte-shift'), `${-Math.floor(i / 2) * BAND}px`);
    assert.equal(box.style.background, i % 2 ? 'rgb(255, 255, 255)' : '');
    assert.equal(box.getAttribute('aria-hidden'), 'true', 'the copies are hidden from screen readers');
    assert.equal(box.childNodes.length, 0, 'no copy before the page has loaded');
  });
  page.document.getElementById('a').textContent = 'changed before the load';
  await page.load();
  assert.equal(page.document.body, page.document.querySelector('html > body'), 'the page keeps its own body');
  assert.equal(page.document.getElementById('a').closest('matte-band'), null, 'ids find the page\'s own nodes');
  assertInStep(page, 'once loaded');
});

test('the copies follow every kind of change, however the changes of one task are ordered', async () => {
  const page = openPage('<div id="hand" hidden><img src="p.svg"><span id="who">A</span></div><div id="trail"></div>');
  await page.load();
  const { document } = page;
  const $ = (id) => document.getElementById(id);
  const SVG = 'http://www.w3.org/2000/svg';
  const steps = [
    ['an attribute removed', () => $('hand').removeAttribute('hidden')],
    ['a style changed', () => { $('hand').style.transform = 'translate(10px, 20px)'; }],
    ['a style property removed', () => { $('hand').style.removeProperty('transform'); }],
    ['the style attribute removed', () => $('hand').removeAttribute('style')],
    ['a style set again', () => { $('hand').style.transform = 'translate(30px, 40px)'; }],
    ['a style changed twice, then a class, in one task', () => {
      $('hand').style.transform = 'translate(31px, 41px)';
      $('hand').style.opacity = '0.5';
      $('hand').classList.add('press');
    }],
    ['a class added', () => $('hand').classList.add('on')],
    ['text changed', () => { $('who').firstChild.data = 'Tester'; }],
    ['a node added with children', () => {
      const ring = document.createElement('div');
      ring.className = 'ripple';
      ring.append(document.createElement('i'));
      $('trail').append(ring);
    }],
    ['a node added, then a child added to it in the same task', () => {
      const drawing = document.createElementNS(SVG, 'svg');
      $('trail').append(drawing);
      drawing.append(document.createElementNS(SVG, 'line'));
      drawing.firstChild.setAttribute('x2', '40');
    }],
    ['a node moved to another parent', () => $('hand').append($('trail').firstChild)],
    ['nodes reordered', () => $('trail').prepend($('trail').lastChild)],
    ['a node removed and put back in the same task', () => {
      const who = $('who');
      who.remove();
      who.setAttribute('data-x', '1');
      $('hand').prepend(who);
    }],
    ['a node changed while out of the page, then put back', async () => {
      const who = $('who');
      who.remove();
      await page.settled();
      who.textContent = 'Changed away';
      await page.settled();
      $('hand').append(who);
    }],
    ['everything removed', () => $('hand').replaceChildren()],
    ['the body\'s own attribute', () => document.body.setAttribute('class', 'dark')],
  ];
  for (const [what, step] of steps) {
    await step();
    await page.settled();
    assertInStep(page, what);
  }
  for (const box of page.boxes()) assert.equal(box.querySelector('body').className, 'dark');
});

test('an inline style reaches the copies as declarations, never written as a new attribute string', async () => {
  // Written as a string on every frame of a glide, the style attribute grew the engine's memory.
  const page = openPage('<div id="hand"></div>');
  await page.load();
  const { window, document } = page;
  const written = [];
  for (const method of ['setAttribute', 'setAttributeNS']) {
    const real = window.Element.prototype[method];
    window.Element.prototype[method] = function (...args) {
      if (String(args[method === 'setAttribute' ? 0 : 1]).toLowerCase() === 'style') written.push(args);
      return real.apply(this, args);
    };
  }
  for (let i = 0; i < 5; i++) {
    document.getElementById('hand').style.transform = `translate(${i}px, ${2 * i}px)`;
    await page.settled();
  }
  assert.deepEqual(written, []);
  assertInStep(page, 'after the glide');
  for (const box of page.boxes()) assert.equal(box.querySelector('#hand').style.transform, 'translate(4px, 8px)');
});

test('a random run of changes leaves every copy the same as the page', async () => {
  const page = openPage('<div><p>a</p><p>b</p></div><div></div>', 400);
  await page.load();
  const { document } = page;
  let seed = 7;
  const random = (n) => {
    seed = (seed * 1103515245 + 12345) % 2147483648;
    return seed % n;
  };
  const nodes = () => Array.from(document.body.querySelectorAll('*'));
  for (let round = 0; round < 60; round++) {
    for (let change = random(6); change >= 0; change--) {
      const all = nodes();
      const target = all.length ? all[random(all.length)] : document.body;
      const other = all.length ? all[random(all.length)] : document.body;
      switch (random(6)) {
        case 0: target.append(document.createElement(['p', 'span', 'div'][random(3)])); break;
        case 1: if (target !== document.body) target.remove(); break;
        case 2: if (!target.contains(other)) other.prepend(target); break;
        case 3: target.setAttribute(`data-${random(3)}`, String(random(100))); break;
        case 4: target.append(document.createTextNode(String(random(100)))); break;
        default: if (target.firstChild) target.firstChild.before(document.createElement('b'));
      }
    }
    await page.settled();
    assertInStep(page, `round ${round}`);
  }
});

test('the copies follow the view\'s height as it changes', async () => {
  const page = openPage('<div id="a"></div>', 800);
  await page.load();
  page.window.innerHeight = 1000;
  page.window.dispatchEvent(new page.window.Event('resize'));
  assert.equal(page.boxes().length, 10);
  page.document.getElementById('a').setAttribute('class', 'later');
  await page.settled();
  assertInStep(page, 'after growing');
  page.window.innerHeight = 400;
  page.window.dispatchEvent(new page.window.Event('resize'));
  assert.equal(page.boxes().length, 4);
  assertInStep(page, 'after shrinking');
});
