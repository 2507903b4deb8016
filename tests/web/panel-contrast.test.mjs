// The high-contrast variant: when it applies, and that its colours reach what it promises.

import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { openPanel } from './lib/panel.mjs';

const css = readFileSync(new URL('../../web/style.css', import.meta.url), 'utf8');

// The custom properties a rule block sets, by the block's selector.
function tokens(selector) {
  const start = css.indexOf(`${selector} {`);
  assert.ok(start >= 0, `no ${selector} block`);
  const block = css.slice(start, css.indexOf('}', start));
  return Object.fromEntries([...block.matchAll(/(--[\w-]+):\s*(#[0-9a-f]{6})/gi)].map((m) => [m[1], m[2]]));
}

const luminance = (hex) => {
  const [r, g, b] = [1, 3, 5].map((i) => parseInt(hex.slice(i, i + 2), 16) / 255)
    .map((v) => (v <= 0.03928 ? v / 12.92 : ((v + 0.055) / 1.055) ** 2.4));
  return 0.2126 * r + 0.7152 * g + 0.0722 * b;
};
const ratio = (a, b) => {
  const [light, dark] = [luminance(a), luminance(b)].sort((x, y) => y - x);
  return (light + 0.05) / (dark + 0.05);
};

// A colour of the variant: a token's value (the variant's own, else the default) or a literal.
const variant = { ...tokens(':root'), ...tokens(':root.contrast-more') };
const colour = (name) => (name.startsWith('--') ? variant[name] : name);
// The fill the variant gives primary buttons and the checked switch.
const primaryFill = css.match(/\.contrast-more \.primary \{ background: (#[0-9a-f]{6}); \}/i)[1];

test('in the high-contrast variant text reaches 7:1 and the edges of controls 3:1', async (t) => {
  const TEXT = 7;
  const EDGE = 3;
  // Each background, with what is drawn on it and the least contrast that needs.
  const grounds = [
    // Inactive tabs, links and errors on the panel.
    ['--bg', ['--faint', '--blue', '--red-text'], TEXT],
    // Secondary text and placeholders in cards and fields.
    ['--card', ['--muted', '--faint'], TEXT],
    // The pill's labels and chips.
    ['--raised', ['--muted', '--green', '--amber'], TEXT],
    ['--blue-fill', ['--blue'], TEXT],
    ['--red-fill', ['--red-text'], TEXT],
    // White on primary and danger buttons and on the alert pill.
    [primaryFill, ['#ffffff'], TEXT],
    ['--red', ['#ffffff'], TEXT],
    // Field borders, the switch off and on, in cards; button edges on the panel.
    ['--card', ['--line-strong', '--blue'], EDGE],
    ['--bg', ['--line-strong', '--red-text'], EDGE],
    // The switch's knob on its track.
    ['--line-strong', ['#ffffff'], EDGE],
  ];
  for (const [ground, drawn, least] of grounds) {
    for (const fg of drawn) {
      await t.test(`${fg} on ${ground}`, () => {
        const reached = ratio(colour(fg), colour(ground));
        assert.ok(reached >= least, `${reached.toFixed(2)}, not ${least}`);
      });
    }
  }
});

test('the variant applies while the desktop asks for more contrast', async (t) => {
  await t.test('asked at start, then no longer', async () => {
    const panel = await openPanel({ media: ['(prefers-contrast: more)'] });
    const root = panel.document.documentElement;
    assert.ok(root.classList.contains('contrast-more'));
    panel.media.set('(prefers-contrast: more)', false);
    assert.ok(!root.classList.contains('contrast-more'));
    panel.media.set('(prefers-contrast: more)', true);
    assert.ok(root.classList.contains('contrast-more'));
  });
  await t.test('not asked: the default look', async () => {
    const panel = await openPanel();
    assert.ok(!panel.document.documentElement.classList.contains('contrast-more'));
  });
});
