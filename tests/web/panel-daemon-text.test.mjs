// Daemon text that tries to reorder what the person reads: bidirectional controls show as marks,
// and a text sharing a line with others is isolated from them.

import { test } from 'node:test';
import assert from 'node:assert/strict';
import { openPanel, fail, secondsAgo, NOW, iso } from './lib/panel.mjs';

const HISTORY = 'GET /history?limit=300';
const MARK = '\ufffd';
const CONTROLS = /[\u202a-\u202e\u2066-\u2069\u200e\u200f\u061c]/;

// Hostile texts and what each shows.
const HOSTILE = [
  ['right-to-left override', '\u202eevil\u202c gnp.exe', `${MARK}evil${MARK} gnp.exe`],
  ['left-to-right override', 'a\u202db\u202c', `a${MARK}b${MARK}`],
  ['embeddings', '\u202aone\u202b two\u202c', `${MARK}one${MARK} two${MARK}`],
  ['isolates', '\u2066x\u2067y\u2068z\u2069', `${MARK}x${MARK}y${MARK}z${MARK}`],
  ['direction marks', 'a\u200eb\u200fc\u061cd', `a${MARK}b${MARK}c${MARK}d`],
  ['an unclosed override', 'name\u202e', `name${MARK}`],
];

// Where the page shows daemon text, as [place, status fields or history entry, selector].
function places(value) {
  const at = iso(NOW - 60000);
  return [
    ['the header name', { status: { name: value, server: 'https://h.example' } }, '#where'],
    ['an activity agent', { status: { activity: [{ kind: 'command', who: value, since: secondsAgo(3) }] } }, '#activity .who'],
    ['an activity text', { status: { activity: [{ kind: 'command', what: value, since: secondsAgo(3) }] } }, '#activity .what'],
    ['a history text', { history: { at, kind: 'command', what: value } }, '#history .what'],
    ['a history agent', { history: { at, kind: 'command', what: 'x', who: value } }, '#history .h-meta > :nth-child(2)'],
    ['a history detail', { history: { at, kind: 'command', what: 'x', detail: value } }, '#history .h-meta > :last-child'],
    ['a history result', { history: { at, kind: 'command', what: 'x', result: value } }, '#history .chip'],
    ['the settings name', { status: { name: value }, tab: 'settings' }, '#set-name'],
    ['the settings version', { status: { version: value, updating: '2' }, tab: 'settings' }, '#set-version'],
  ];
}

test('bidirectional controls in daemon text show as marks wherever the page shows it', async (t) => {
  for (const [kind, value, shown] of HOSTILE) {
    for (const [place, { status = {}, history, tab }, selector] of places(value)) {
      await t.test(`${kind} in ${place}`, async () => {
        const panel = await openPanel({
          replies: { status: { state: 'working', activity: [], ...status }, [HISTORY]: history ? [history] : [], login_item: true },
        });
        if (history) await panel.selectTab('history');
        if (tab) await panel.selectTab(tab);
        const text = panel.text(selector);
        assert.ok(!CONTROLS.test(text), JSON.stringify(text));
        assert.ok(text.includes(shown), `${JSON.stringify(text)} shows ${JSON.stringify(shown)}`);
      });
    }
  }
});

test('error texts from the daemon show their controls as marks too', async (t) => {
  const [, value, shown] = HOSTILE[0];
  await t.test('pairing', async () => {
    const panel = await openPanel({ replies: { status: { state: 'unpaired' }, pair: fail(value) } });
    panel.$('#code').value = 'ABCD1234';
    await panel.click('#pair-btn');
    assert.equal(panel.text('#pair-error'), shown);
  });
  await t.test('history', async () => {
    const panel = await openPanel({ replies: { status: { state: 'idle' }, [HISTORY]: fail(value) } });
    await panel.selectTab('history');
    assert.equal(panel.text('#history .empty p'), shown);
  });
});

test('a daemon text that shares a line with other text is a bidirectional isolate of its own', async (t) => {
  const rtl = '\u05e9\u05dc\u05d5\u05dd';
  await t.test('name and server in the header', async () => {
    const panel = await openPanel({ replies: { status: { state: 'idle', name: rtl, server: 'https://h.example/' } } });
    assert.deepEqual(panel.$$('#where bdi').map((n) => n.textContent), [rtl, 'h.example']);
    assert.equal(panel.text('#where'), `${rtl} · h.example`);
  });
  await t.test('the agent after its dot in History', async () => {
    const entry = { at: iso(NOW - 60000), kind: 'command', what: 'x', who: rtl };
    const panel = await openPanel({ replies: { status: { state: 'idle' }, [HISTORY]: [entry] } });
    await panel.selectTab('history');
    const line = panel.$('#history .h-meta > :nth-child(2)');
    assert.equal(line.textContent, `· ${rtl}`);
    assert.equal(line.querySelector('bdi').textContent, rtl);
  });
  await t.test('the version and the one being installed', async () => {
    const panel = await openPanel({ replies: { status: { state: 'idle', version: rtl, updating: '0.6' }, login_item: true } });
    await panel.selectTab('settings');
    assert.deepEqual(panel.$$('#set-version bdi').map((n) => n.textContent), [rtl, '0.6']);
    assert.equal(panel.text('#set-version'), `${rtl} → 0.6`);
  });
});
