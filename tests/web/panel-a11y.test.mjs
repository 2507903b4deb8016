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

const focused = (panel) => {
  const active = panel.document.activeElement;
  return active === panel.document.body ? 'nothing' : active.dataset.tab || active.id || active.textContent;
};

test('opening the panel puts the focus in the code field when not paired, else on the selected tab', async (t) => {
  const cases = [
    ['not paired', unpaired, null, 'code'],
    ['paired, on Now', idle, null, 'now'],
    ['paired, on History', idle, 'history', 'history'],
    ['only the header', { state: 'starting' }, null, 'nothing'],
  ];
  for (const [name, status, tab, expected] of cases) {
    await t.test(name, async () => {
      const panel = await openPanel({ replies: { status, [HISTORY]: [] }, visible: false });
      if (tab) await panel.selectTab(tab);
      panel.document.activeElement.blur();
      await panel.reopen();
      assert.equal(focused(panel), expected);
    });
  }
});

test('a view with controls that comes up while nothing has the focus takes it, so typing is not lost', async () => {
  const panel = await openPanel({ replies: { status: { state: 'starting' } } });
  assert.equal(focused(panel), 'nothing');
  await panel.emit('status', unpaired);
  assert.equal(focused(panel), 'code');
});

test('when an action hides the focused control, the focus moves to the nearest shown one', async (t) => {
  const pausedWorking = { ...working, state: 'paused', pausedUntil: 'resume' };
  const cases = [
    ['pairing hides the form: the selected tab', unpaired, '#pair-btn', 'pair', idle, 'now'],
    ['"Stop everything": the pause button after it', working, '#stop', 'stop_all', idle, 'Pause 1 hour'],
    ['"Stop everything" while paused: "Resume" before it', pausedWorking, '#stop', 'stop_all', { state: 'paused', pausedUntil: 'resume', activity: [] }, 'resume'],
    ['disconnecting: the code field', idle, '#unpair', 'POST /unpair', unpaired, 'code'],
  ];
  for (const [name, status, control, command, reply, expected] of cases) {
    await t.test(name, async () => {
      const panel = await openPanel({ replies: { status, [command]: reply, login_item: true } });
      if (control === '#unpair') await panel.selectTab('settings');
      panel.$('#code').value = 'ABCD1234';
      panel.$(control).focus();
      await panel.click(control);
      if (control === '#unpair') await panel.click(control);
      assert.equal(focused(panel), expected);
    });
  }
});

test('a control that is shown keeps its claim while it is disabled or after a click elsewhere', async () => {
  const panel = await openPanel({ replies: { status: working, stop_all: new Promise(() => {}) } });
  const stop = panel.$('#stop');
  stop.focus();
  await panel.click(stop);
  await panel.emit('status', working);
  assert.equal(focused(panel), 'stop');
  const pause = panel.$('[data-pause="60"]');
  pause.focus();
  pause.blur();
  await panel.emit('status', working);
  assert.equal(focused(panel), 'nothing');
});

test('"Try again" replaced by the history it loads leaves the focus in the History tab', async () => {
  const panel = await openPanel({ replies: { status: idle, [HISTORY]: fail('busy') } });
  await panel.selectTab('history');
  panel.reply(HISTORY, []);
  const retry = panel.$('#history button');
  retry.focus();
  await panel.click(retry);
  assert.equal(panel.document.activeElement, panel.$('#tab-history'));
});

test('Tab from the last control goes round to the first, Shift+Tab from the first to the last', async () => {
  const panel = await openPanel({ replies: { status: working }, platform: 'Linux x86_64' });
  const stops = ['now', 'stop', 'Pause 1 hour', 'Pause until I resume'];
  const tab = async (shiftKey) => {
    const event = new panel.window.KeyboardEvent('keydown', { key: 'Tab', shiftKey, bubbles: true, cancelable: true });
    panel.document.activeElement.dispatchEvent(event);
    await settle();
    return event.defaultPrevented;
  };
  panel.$('[data-pause="resume"]').focus();
  assert.equal(await tab(false), true);
  assert.equal(focused(panel), stops[0]);
  assert.equal(await tab(true), true);
  assert.equal(focused(panel), stops[3]);
  panel.$('#stop').focus();
  assert.equal(await tab(false), false, 'between the ends the engine moves the focus itself');
  assert.equal(focused(panel), 'stop');
});
