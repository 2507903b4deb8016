// The status view: header, pill, which view shows, the Now tab and the live updates.

import { test } from 'node:test';
import assert from 'node:assert/strict';
import { openPanel, views, pieces, secondsAgo, fail, deferred, settle, NOW, iso } from './lib/panel.mjs';

const pill = (panel) => ({ label: panel.text('#pill b'), className: panel.$('#pill').className });
const TABS = ['tabs', 'tab-now'];
const named = { name: "Robin's laptop", server: 'https://api.example.org/' };

test('each state sets the pill, the header line and the views below the header', async (t) => {
  const cases = [
    ['no state at all', {}, 'Starting', 'pill', 'Starting…', []],
    ['a reply that is not an object', null, 'Starting', 'pill', 'Starting…', []],
    ['starting with a name', { state: 'starting', ...named }, 'Starting', 'pill', "Robin's laptop · api.example.org", []],
    ['unpaired', { state: 'unpaired', ...named }, 'Not connected', 'pill', 'Not connected yet', ['pairing']],
    ['offline', { state: 'offline', ...named }, 'Offline', 'pill', "Robin's laptop · api.example.org", TABS],
    ['paused', { state: 'paused', pausedUntil: 'resume', ...named }, 'Paused', 'pill paused', "Robin's laptop · api.example.org", TABS],
    ['idle', { state: 'idle', ...named }, 'Connected', 'pill on', "Robin's laptop · api.example.org", TABS],
    ['working', { state: 'working', ...named }, 'Working', 'pill busy', "Robin's laptop · api.example.org", TABS],
    ['sharing', { state: 'sharing', ...named }, 'Screen shared', 'pill alert', "Robin's laptop · api.example.org", TABS],
    ['controlling', { state: 'controlling', ...named }, 'In control', 'pill alert', "Robin's laptop · api.example.org", TABS],
    ['paired without a name', { state: 'idle' }, 'Connected', 'pill on', 'Starting…', TABS],
    ['a state the page does not know', { state: 'upgrading', ...named }, 'Starting', 'pill', "Robin's laptop · api.example.org", TABS],
    ['a state that is not text', { state: 7 }, 'Starting', 'pill', 'Starting…', []],
    ['unavailable without a problem', { state: 'unavailable' }, 'Not running', 'pill alert', "vord isn't running", []],
  ];
  for (const [name, record, label, className, where, shown] of cases) {
    await t.test(name, async () => {
      const panel = await openPanel({ replies: { status: record } });
      assert.deepEqual(pill(panel), { label, className });
      assert.equal(panel.text('#where'), where);
      assert.deepEqual(views(panel), shown);
    });
  }
});

test('a failed start-up status shows the header alone, and the next status event fills the panel', async () => {
  const panel = await openPanel({ replies: { status: fail("vord isn't running yet") } });
  assert.deepEqual(pill(panel), { label: 'Starting', className: 'pill' });
  assert.equal(panel.text('#where'), 'Starting…');
  assert.deepEqual(views(panel), []);

  assert.equal(panel.listeners.size, 1);
  await panel.emit('status', { state: 'working', activity: [], ...named });
  assert.deepEqual(pill(panel), { label: 'Working', className: 'pill busy' });
  assert.deepEqual(views(panel), TABS);
});

test('a daemon the app cannot start is explained until a daemon answers', async () => {
  const pending = deferred();
  const panel = await openPanel({ replies: { status: pending.reply } });
  const problem = {
    summary: 'vord is missing from /usr/lib/vantorel',
    detail: 'vantorel starts its daemon vord from /usr/lib/vantorel/vord, and there is nothing there.',
    log: '~/.vantorel/vord.log',
  };
  await panel.emit('status', { state: 'unavailable', activity: [], problem });
  // The first call fails after the event came: the explanation stays.
  pending.reject("vord isn't running yet");
  await settle();
  assert.deepEqual(pill(panel), { label: 'Not running', className: 'pill alert' });
  assert.equal(panel.text('#where'), "vord isn't running");
  assert.deepEqual(views(panel), ['problem']);
  assert.equal(panel.text('#problem-summary'), problem.summary);
  assert.equal(panel.text('#problem-detail'), problem.detail);
  assert.equal(panel.text('#problem-log'), problem.log);

  await panel.emit('status', { state: 'starting', activity: [] });
  assert.deepEqual(views(panel), []);
  await panel.emit('status', { state: 'unavailable', activity: [], problem: { summary: '<b>x</b>', detail: 7, log: null } });
  assert.equal(panel.text('#problem-summary'), '<b>x</b>', 'text, never markup');
  assert.equal(panel.text('#problem-detail'), '7');
  assert.equal(panel.text('#problem-log'), '');
  await panel.emit('status', { state: 'idle', activity: [], ...named });
  assert.deepEqual(views(panel), TABS);
});

test('the Now tab shows the right blocks for idle, working, paused and paused with activity', async (t) => {
  const item = { kind: 'command', who: 'Helper', what: 'running `ls`', since: secondsAgo(5) };
  const cases = [
    ['idle', { state: 'idle', activity: [] }, ['nothing', 'pause-row']],
    ['working', { state: 'working', activity: [item] }, ['stop', 'pause-row']],
    ['paused', { state: 'paused', pausedUntil: 'resume', activity: [] }, ['paused-card']],
    ['paused with activity', { state: 'paused', pausedUntil: 'resume', activity: [item] }, ['paused-card', 'stop']],
    ['activity field missing', { state: 'idle' }, ['nothing', 'pause-row']],
  ];
  for (const [name, record, shown] of cases) {
    await t.test(name, async () => {
      const panel = await openPanel({ replies: { status: record } });
      const blocks = ['paused-card', 'nothing', 'stop', 'pause-row'].filter((id) => panel.shown(`#${id}`));
      assert.deepEqual(blocks, shown);
      assert.equal(panel.$$('#activity li').length, (record.activity ?? []).length);
    });
  }
});

test('the paused card says until when', async (t) => {
  const inAnHour = iso(NOW + 3600000);
  const cases = [
    ['until resumed', 'resume', /^Until you resume\. Agents are told the Mac is paused\.$/],
    ['until a time', inAnHour, /^Until (22:05|10:05\sPM)\. Agents are told the Mac is paused\.$/],
  ];
  for (const [name, pausedUntil, expected] of cases) {
    await t.test(name, async () => {
      const panel = await openPanel({ replies: { status: { state: 'paused', pausedUntil, activity: [] } } });
      assert.match(panel.text('#paused-until'), expected);
    });
  }
});

test('activity items: alert kinds, the agent name, the elapsed time and the icon', async () => {
  const activity = [
    { kind: 'command', who: 'Coordinator of Home', what: 'running tests', since: secondsAgo(42) },
    { kind: 'control', who: 'Coordinator of Test', what: 'controlling Safari', since: secondsAgo(130) },
    { kind: 'screen', what: 'your screen is shared', since: secondsAgo(3725) },
    { kind: 'app', what: 'using Notes', since: secondsAgo(-30) },
    { kind: 'teleport', what: 'something new', since: 'not a time' },
    { kind: 'command', what: 'no start time' },
  ];
  const panel = await openPanel({ replies: { status: { state: 'controlling', activity } } });
  const rows = panel.$$('#activity > li').map((li) => ({
    className: li.className,
    who: li.querySelector('.who').textContent,
    since: li.querySelector('.since').textContent,
  }));
  assert.deepEqual(rows, [
    { className: 'item', who: 'Coordinator of Home', since: '42s ago' },
    { className: 'item alert', who: 'Coordinator of Test', since: 'for 2 min' },
    { className: 'item alert', who: 'Screen share', since: '1 h 2 min ago' },
    { className: 'item', who: 'An agent', since: '0s ago' },
    { className: 'item', who: 'An agent', since: '' },
    { className: 'item', who: 'An agent', since: '' },
  ]);

  const icons = panel.$$('#activity .badge').map((badge) => badge.innerHTML);
  for (const svg of panel.$$('#activity .badge svg')) {
    assert.equal(svg.getAttribute('viewBox'), '0 0 24 24');
    assert.equal(svg.getAttribute('fill'), 'currentColor');
  }
  assert.equal(new Set(icons.slice(0, 4)).size, 4, 'command, control, screen and app differ');
  assert.equal(icons[4], icons[0], 'an unknown kind shows the command icon');
});

test('elapsed times round to the second and never go below zero', async (t) => {
  const cases = [
    [42, '42s ago'],
    [59.4, '59s ago'],
    [59.6, '1 min ago'],
    [130, '2 min ago'],
    [3599, '59 min ago'],
    [3600, '1 h 0 min ago'],
    [3725, '1 h 2 min ago'],
    [-90, '0s ago'],
  ];
  for (const [seconds, expected] of cases) {
    await t.test(`${seconds} s`, async () => {
      const activity = [{ kind: 'command', what: 'x', since: secondsAgo(seconds) }];
      const panel = await openPanel({ replies: { status: { state: 'working', activity } } });
      assert.equal(panel.text('#activity .since'), expected);
    });
  }
});

test('backtick runs become code elements and data never becomes markup', async (t) => {
  const cases = [
    ['no backticks', 'taking a screenshot', [['text', 'taking a screenshot']]],
    ['one run', 'running `git status`', [['text', 'running '], ['code', 'git status']]],
    [
      'two runs',
      'ran `make` then `make test` twice',
      [['text', 'ran '], ['code', 'make'], ['text', ' then '], ['code', 'make test'], ['text', ' twice']],
    ],
    ['an unpaired backtick', 'typing `rm -rf', [['text', 'typing '], ['code', 'rm -rf']]],
    ['markup in the data', '<img src=x onerror=alert(1)> `<b>`', [['text', '<img src=x onerror=alert(1)> '], ['code', '<b>']]],
    ['a number', 42, [['text', '42']]],
  ];
  for (const [name, what, expected] of cases) {
    await t.test(name, async () => {
      const panel = await openPanel({ replies: { status: { state: 'working', activity: [{ kind: 'command', what }] } } });
      const node = panel.$('#activity .what');
      assert.deepEqual(pieces(node), expected);
      assert.equal(node.querySelector('img, b'), null);
    });
  }
});

test('status events re-render; the last one wins', async () => {
  const panel = await openPanel({ replies: { status: { state: 'idle', activity: [] } } });
  await panel.emit('status', { state: 'paused', pausedUntil: 'resume', activity: [] });
  assert.ok(panel.shown('#paused-card'));
  await panel.emit('status', { state: 'idle', activity: [] });
  assert.ok(!panel.shown('#paused-card'));
  assert.deepEqual(pill(panel), { label: 'Connected', className: 'pill on' });
});

test('every 15 s the Now tab redraws so elapsed times move on; other tabs are left alone', async () => {
  const activity = [{ kind: 'command', what: 'x', since: secondsAgo(42) }];
  const panel = await openPanel({
    replies: { status: { state: 'working', activity }, 'GET /history?limit=300': [] },
  });
  assert.equal(panel.text('#activity .since'), '42s ago');
  await panel.clock.advance(14999);
  assert.equal(panel.text('#activity .since'), '42s ago');
  await panel.clock.advance(1);
  assert.equal(panel.text('#activity .since'), '57s ago');

  await panel.selectTab('history');
  const item = panel.$('#activity li');
  await panel.clock.advance(30000);
  assert.equal(panel.$('#activity li'), item, 'no redraw while History is current');
  await panel.selectTab('now');
  assert.equal(panel.text('#activity .since'), '1 min ago');
});

test('when the daemon goes away the header stands alone; when it returns, the same tab comes back unchanged', async () => {
  const history = [{ at: iso(NOW - 60000), kind: 'command', what: 'ran `ls`', result: 'ok' }];
  const panel = await openPanel({ replies: { 'GET /history?limit=300': history } });
  await panel.selectTab('history');
  const drawn = panel.$('#history').innerHTML;
  assert.deepEqual(views(panel), ['tabs', 'tab-history']);

  await panel.emit('status', { state: 'starting', activity: [] });
  assert.deepEqual(views(panel), []);
  assert.equal(panel.text('#where'), 'Starting…');

  await panel.emit('status', { state: 'idle', activity: [] });
  assert.deepEqual(views(panel), ['tabs', 'tab-history']);
  assert.equal(panel.$('#tabs .on').dataset.tab, 'history');
  assert.equal(panel.$('#history').innerHTML, drawn);
  assert.equal(panel.callsOf('GET /history?limit=300').length, 1, 'a status event loads nothing');
});

test('window focus asks for the status and reloads History or Permissions when current', async (t) => {
  const cases = [
    ['now', []],
    ['history', ['GET /history?limit=300']],
    ['permissions', ['GET /permissions']],
    ['settings', []],
  ];
  for (const [tab, reloads] of cases) {
    await t.test(tab, async () => {
      const panel = await openPanel({
        replies: { 'GET /history?limit=300': [], 'GET /permissions': {}, login_item: true },
      });
      await panel.selectTab(tab);
      const before = panel.calls.length;
      await panel.focus();
      const made = panel.calls.slice(before).map((c) => (c.cmd === 'vord_call' ? `${c.args.method} ${c.args.path}` : c.cmd));
      assert.deepEqual(made, ['status', ...reloads]);
    });
  }
});

test('a failed status on focus keeps what the panel shows', async () => {
  const panel = await openPanel({ replies: { status: { state: 'paused', pausedUntil: 'resume', activity: [] } } });
  panel.reply('status', fail("vord isn't running yet"));
  await panel.focus();
  assert.deepEqual(pill(panel), { label: 'Paused', className: 'pill paused' });
  assert.ok(panel.shown('#paused-card'));
});

test('a status reply that a status event overtook is not drawn over the event', async () => {
  const panel = await openPanel({ replies: { status: { state: 'idle', activity: [], ...named } } });
  const pending = deferred();
  panel.reply('status', pending.reply);
  await panel.focus();
  await panel.emit('status', { state: 'paused', pausedUntil: 'resume', activity: [], ...named });
  pending.resolve({ state: 'idle', activity: [], ...named });
  await settle();
  assert.deepEqual(pill(panel), { label: 'Paused', className: 'pill paused' }, 'the newer event stays');

  panel.reply('status', { state: 'working', activity: [], ...named });
  await panel.reopen();
  assert.equal(pill(panel).label, 'Working', 'a reply that nothing overtook is drawn');
});

test('members of the wrong type show as empty or as their default, and the rest of the panel renders', async (t) => {
  // An object whose text conversion throws, an array and a boolean: none is text.
  const wrong = [['an object that cannot become text', { toString: 0 }], ['an array', ['Desk']], ['a boolean', true]];
  const item = { kind: 'command', who: 'Helper', what: 'running `ls`', since: secondsAgo(5) };
  const base = { state: 'working', name: 'Desk', server: 'https://api.example.org', version: '0.5.2', activity: [item] };
  const cases = [
    ['name', (v) => ({ ...base, name: v }), { where: 'Starting…', settings: ['', 'api.example.org', '0.5.2'] }],
    ['server', (v) => ({ ...base, server: v }), { where: 'Desk', settings: ['Desk', '', '0.5.2'] }],
    ['version', (v) => ({ ...base, version: v }), { settings: ['Desk', 'api.example.org', ''] }],
    ['updating', (v) => ({ ...base, updating: v }), { settings: ['Desk', 'api.example.org', '0.5.2'] }],
    ['who', (v) => ({ ...base, activity: [{ ...item, who: v }] }), { item: ['An agent', 'running ls', '5s ago'] }],
    ['who of a screen share', (v) => ({ ...base, activity: [{ ...item, kind: 'screen', who: v }] }), { item: ['Screen share', 'running ls', '5s ago'] }],
    ['what', (v) => ({ ...base, activity: [{ ...item, what: v }] }), { item: ['Helper', '', '5s ago'] }],
    ['since', (v) => ({ ...base, activity: [{ ...item, since: v }] }), { item: ['Helper', 'running ls', ''] }],
    ['pausedUntil', (v) => ({ ...base, state: 'paused', pausedUntil: v }), { paused: 'Agents are told the Mac is paused.' }],
  ];
  for (const [field, record, expected] of cases) {
    for (const [kind, value] of wrong) {
      await t.test(`${field}: ${kind}`, async () => {
        const panel = await openPanel({ replies: { status: record(value), login_item: true } });
        assert.deepEqual(views(panel), TABS, 'the tabs and the Now tab render');
        assert.equal(panel.$$('#activity li').length, 1, 'the Now list renders');
        if (expected.where) assert.equal(panel.text('#where'), expected.where);
        if (expected.item) {
          assert.deepEqual(['.who', '.what', '.since'].map((s) => panel.$(`#activity ${s}`).textContent), expected.item);
        }
        if (expected.paused) assert.equal(panel.text('#paused-until'), expected.paused);
        await panel.selectTab('settings');
        assert.deepEqual(views(panel), ['tabs', 'tab-settings']);
        if (expected.settings) assert.deepEqual(['#set-name', '#set-server', '#set-version'].map(panel.text), expected.settings);
      });
    }
  }
});

test('one opening loads once although the web view sends two focus events for it', async (t) => {
  const cases = [
    ['now', ['status']],
    ['history', ['status', 'GET /history?limit=300']],
    ['permissions', ['status', 'GET /permissions']],
  ];
  for (const [tab, loads] of cases) {
    await t.test(tab, async () => {
      const panel = await openPanel({ replies: { 'GET /history?limit=300': [], 'GET /permissions': {} } });
      await panel.selectTab(tab);
      const made = [];
      for (let opening = 0; opening < 3; opening++) {
        const before = panel.calls.length;
        await panel.reopen();
        made.push(panel.calls.slice(before).map((c) => (c.cmd === 'vord_call' ? `${c.args.method} ${c.args.path}` : c.cmd)));
      }
      assert.deepEqual(made, [loads, loads, loads]);
    });
  }
});

test('a long activity list is built 30 rows at a time as its end nears the view, and a redraw keeps the rows built', async () => {
  const activity = (n) => Array.from({ length: n }, (_, i) => ({ kind: 'command', who: `agent ${i}`, what: 'x' }));
  const panel = await openPanel({ intersection: true, replies: { status: { state: 'working', activity: activity(20000) } } });
  const rows = () => panel.$$('#activity > li').length;
  const whos = () => panel.$$('#activity .who').map((node) => node.textContent);
  assert.equal(rows(), 30, 'a status of 20,000 activities builds what can be seen, not all of it');
  const marker = () => panel.$('#activity').lastElementChild;
  assert.equal([...panel.intersection.observers][0].options.root, panel.$('#tab-now'));

  panel.intersection.intersect(marker());
  assert.equal(rows(), 60);
  // The next second's status: the rows a person scrolled to stay, and the old watcher is gone.
  await panel.emit('status', { state: 'working', activity: activity(20000) });
  assert.equal(rows(), 60);
  assert.equal(panel.intersection.observers.size, 1);
  assert.deepEqual(whos().slice(58), ['agent 58', 'agent 59']);

  await panel.emit('status', { state: 'working', activity: activity(40) });
  panel.intersection.near = () => true;
  panel.intersection.intersect(marker());
  assert.deepEqual(whos(), activity(40).map((a) => a.who), 'a shorter list shows whole, in order');
  assert.equal(panel.$('#activity > span'), null);
  assert.equal(panel.intersection.observers.size, 0);
});
