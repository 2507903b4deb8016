// What the panel tells assistive technology: the tabs' roles, states and keys, live announcements,
// the pairing field's name and error, headings and lists.

import { test } from 'node:test';
import assert from 'node:assert/strict';
import { openPanel, fail, secondsAgo, settle, NOW, iso } from './lib/panel.mjs';

const HISTORY = 'GET /history?limit=300';
const idle = { state: 'idle', activity: [] };
const working = { state: 'working', activity: [{ kind: 'command', who: 'Helper', what: 'running `make`', since: secondsAgo(3) }] };
const unpaired = { state: 'unpaired', activity: [] };

const key = async (panel, target, name) => {
  target.dispatchEvent(new panel.window.KeyboardEvent('keydown', { key: name, bubbles: true, cancelable: true }));
  await settle();
};

// The tab bar as [tab, aria-selected, tabIndex], and the panels each tab controls.
const tabStates = (panel) =>
  panel.$$('#tabs [role="tab"]').filter((b) => !b.hidden).map((b) => [b.dataset.tab, b.getAttribute('aria-selected'), b.tabIndex]);

test('the tab bar is a tablist whose tabs control their panels, the selected one the only Tab stop', async () => {
  const panel = await openPanel({ replies: { status: idle, [HISTORY]: [] }, platform: 'MacIntel' });
  assert.equal(panel.$('#tabs').getAttribute('role'), 'tablist');
  for (const tab of panel.$$('#tabs [role="tab"]')) {
    const controlled = panel.$(`#${tab.getAttribute('aria-controls')}`);
    assert.equal(controlled.getAttribute('role'), 'tabpanel');
    assert.equal(controlled.getAttribute('aria-labelledby'), tab.id);
  }
  assert.deepEqual(tabStates(panel), [
    ['now', 'true', 0], ['history', 'false', -1], ['permissions', 'false', -1], ['settings', 'false', -1],
  ]);
  await panel.selectTab('history');
  assert.deepEqual(tabStates(panel).map(([, selected, index]) => [selected, index]), [
    ['false', -1], ['true', 0], ['false', -1], ['false', -1],
  ]);
});

test('arrow keys, Home and End move between the offered tabs, select them and take the focus', async (t) => {
  // On Linux the Permissions tab is not offered, so the keys step over it.
  const cases = [
    ['Right from Now', 'now', 'ArrowRight', 'history'],
    ['Right from History skips the hidden tab', 'history', 'ArrowRight', 'settings'],
    ['Right from the last wraps to the first', 'settings', 'ArrowRight', 'now'],
    ['Left from the first wraps to the last', 'now', 'ArrowLeft', 'settings'],
    ['Left from Settings', 'settings', 'ArrowLeft', 'history'],
    ['End', 'now', 'End', 'settings'],
    ['Home', 'settings', 'Home', 'now'],
  ];
  for (const [name, from, pressed, to] of cases) {
    await t.test(name, async () => {
      const panel = await openPanel({ replies: { status: idle, [HISTORY]: [], login_item: false }, platform: 'Linux x86_64' });
      await panel.selectTab(from);
      const start = panel.$(`#tabs [data-tab="${from}"]`);
      start.focus();
      await key(panel, start, pressed);
      assert.equal(panel.document.activeElement, panel.$(`#tabs [data-tab="${to}"]`));
      assert.ok(panel.shown(`#tab-${to}`));
      assert.deepEqual(tabStates(panel).filter(([, selected]) => selected === 'true').map(([tab]) => tab), [to]);
    });
  }
});

test('other keys on a tab do nothing, and the keys reach no further than the tab bar', async () => {
  const panel = await openPanel({ replies: { status: idle }, platform: 'Linux x86_64' });
  const now = panel.$('#tabs [data-tab="now"]');
  now.focus();
  await key(panel, now, 'ArrowDown');
  await key(panel, now, 'a');
  assert.equal(panel.document.activeElement, now);
  assert.ok(panel.shown('#tab-now'));
});

test('the status pill is a polite live region that changes only when the label does', async () => {
  const panel = await openPanel({ replies: { status: idle } });
  assert.equal(panel.$('#pill').getAttribute('role'), 'status');
  const changes = [];
  new panel.window.MutationObserver((records) => changes.push(...records)).observe(panel.$('#pill'), {
    subtree: true, childList: true, characterData: true,
  });
  // The daemon's record comes every second; the same state again is no news.
  for (let i = 0; i < 3; i++) await panel.emit('status', idle);
  await settle();
  assert.equal(changes.length, 0);
  await panel.emit('status', working);
  await panel.emit('status', working);
  await settle();
  assert.equal(panel.text('#pill b'), 'Working');
  assert.equal(changes.filter((r) => r.type === 'childList' || r.type === 'characterData').length, 1);
});

test('a pairing error is an alert that marks the code field invalid and describes it, until the next try', async () => {
  const error = "That code isn't valid. Check it on your phone and try again.";
  const panel = await openPanel({ replies: { status: unpaired, pair: fail(error) } });
  const code = panel.$('#code');
  assert.equal(code.getAttribute('aria-label'), 'Pairing code');
  assert.equal(panel.$('#pair-error').getAttribute('role'), 'alert');
  assert.equal(code.getAttribute('aria-invalid'), 'false', 'a field nobody has typed in is not invalid');
  assert.equal(code.getAttribute('aria-describedby'), null);

  code.value = 'abcd1234';
  await panel.click('#pair-btn');
  assert.ok(panel.shown('#pair-error'));
  assert.equal(panel.text('#pair-error'), error);
  assert.equal(code.getAttribute('aria-invalid'), 'true');
  assert.equal(code.getAttribute('aria-describedby'), 'pair-error');

  panel.reply('pair', new Promise(() => {}));
  await panel.click('#pair-btn');
  assert.ok(!panel.shown('#pair-error'));
  assert.equal(code.getAttribute('aria-invalid'), 'false');
  assert.equal(code.getAttribute('aria-describedby'), null);
});

test('a history that cannot be loaded says so as an alert', async () => {
  const panel = await openPanel({ replies: { status: idle, [HISTORY]: fail("vord isn't running yet") } });
  await panel.selectTab('history');
  const block = panel.$('#history .empty');
  assert.equal(block.getAttribute('role'), 'alert');
  assert.match(block.textContent, /Couldn't load the history/);
});

test('day headings are headings and the lists are lists, whatever their markers', async () => {
  const entries = [
    { at: iso(NOW - 60000), kind: 'command', what: 'today' },
    { at: iso(NOW - 86400000), kind: 'command', what: 'yesterday' },
  ];
  const panel = await openPanel({ replies: { status: working, [HISTORY]: entries } });
  for (const list of ['#activity', '#permissions']) assert.equal(panel.$(list).getAttribute('role'), 'list');
  await panel.selectTab('history');
  assert.deepEqual(
    panel.$$('#history .day').map((d) => [d.getAttribute('role'), d.getAttribute('aria-level'), d.textContent]),
    [['heading', '2', 'Today'], ['heading', '2', 'Yesterday']]
  );
});

// The engine leaves the text of a flex row's span children out of what it tells screen readers;
// every shown text in such a row sits in a block element instead.
test('no text sits in a span that is a flex row\'s child', async () => {
  const entries = [{ at: iso(NOW - 60000), kind: 'command', what: 'x', who: 'Helper', result: 'failed', detail: 'exit code 1' }];
  const panel = await openPanel({ replies: { status: working, [HISTORY]: entries, login_item: true } });
  await panel.selectTab('history');
  // The pill's text is in a `b`, which the engine keeps.
  const spans = panel.$$('header > span:not(#pill), .h-meta > span, .field > span, .server-line > span, #pointer-card span');
  assert.deepEqual(spans.map((s) => s.outerHTML), []);
  assert.equal(panel.$$('.h-meta > *').length, 4);
  // Inside the label the spans stay (a label holds no blocks): the switch takes its name from the
  // title and its description from the note.
  const login = panel.$('#login');
  assert.equal(panel.$(`#${login.getAttribute('aria-labelledby')}`).textContent, 'Open at login');
  assert.match(panel.$(`#${login.getAttribute('aria-describedby')}`).textContent, /^Keeps this/);
  assert.equal(panel.$(`#${panel.$('#pointer-demo').getAttribute('aria-describedby')}`).textContent, "The agent's pointer");
});
