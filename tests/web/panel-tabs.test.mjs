// The History, Permissions and Settings tabs.

import { test } from 'node:test';
import assert from 'node:assert/strict';
import { openPanel, views, deferred, fail, settle, NOW, iso } from './lib/panel.mjs';

const HISTORY = 'GET /history?limit=300';
const local = (y, m, d, h, min) => iso(new Date(y, m - 1, d, h, min).getTime());
const longDate = (at) =>
  new Date(at).toLocaleDateString(undefined, { weekday: 'long', month: 'short', day: 'numeric' });

// #history as a list of headings and rows, in order.
function historyOutline(panel) {
  return Array.from(panel.$('#history').children).map((node) => {
    if (node.classList.contains('day')) return `# ${node.textContent}`;
    return node.querySelector('.what').textContent;
  });
}

test('selecting a tab shows it, marks its button and loads its data', async (t) => {
  const cases = [
    ['history', [HISTORY]],
    ['permissions', ['GET /permissions']],
    ['settings', ['login_item']],
    ['now', []],
  ];
  for (const [tab, loads] of cases) {
    await t.test(tab, async () => {
      const panel = await openPanel({ replies: { [HISTORY]: [], 'GET /permissions': {}, login_item: false } });
      const before = panel.calls.length;
      await panel.selectTab(tab);
      assert.deepEqual(views(panel), ['tabs', `tab-${tab}`]);
      assert.deepEqual(panel.$$('#tabs button.on').map((b) => b.dataset.tab), [tab]);
      const made = panel.calls.slice(before).map((c) => (c.cmd === 'vord_call' ? `${c.args.method} ${c.args.path}` : c.cmd));
      assert.deepEqual(made, loads);
    });
  }
});

test('history entries are grouped under local day headings, in the order received', async () => {
  // NOW is Wednesday 5 March 2025, 21:05 local time.
  const entries = [
    { at: local(2025, 3, 5, 21, 0), kind: 'command', what: 'today, late' },
    { at: local(2025, 3, 5, 0, 10), kind: 'command', what: 'today, just after midnight' },
    { at: local(2025, 3, 4, 23, 55), kind: 'command', what: 'yesterday' },
    { at: local(2025, 3, 3, 9, 0), kind: 'command', what: 'Monday' },
    { at: local(2025, 3, 5, 8, 0), kind: 'command', what: 'today again, out of order' },
    { at: local(2025, 2, 26, 12, 0), kind: 'command', what: 'a week before' },
  ];
  const panel = await openPanel({ replies: { [HISTORY]: entries } });
  await panel.selectTab('history');
  assert.deepEqual(historyOutline(panel), [
    '# Today',
    'today, late',
    'today, just after midnight',
    '# Yesterday',
    'yesterday',
    `# ${longDate(entries[3].at)}`,
    'Monday',
    '# Today',
    'today again, out of order',
    `# ${longDate(entries[5].at)}`,
    'a week before',
  ]);
  if (Intl.DateTimeFormat().resolvedOptions().locale === 'en-US') {
    assert.equal(longDate(entries[3].at), 'Monday, Mar 3');
  }
  assert.ok(!panel.shown('#history-empty'));
});

test('history rows: badge, code runs, clock, agent, result chip and detail', async (t) => {
  const at = local(2025, 3, 5, 9, 5);
  const cases = [
    ['ok shows no chip', { result: 'ok', who: 'Helper' }, 'h-item', ['clock', '· Helper'], null],
    ['failed is red', { result: 'failed', who: 'Helper', detail: 'exit code 1' }, 'h-item bad', ['clock', '· Helper', 'failed', 'exit code 1'], 'chip bad'],
    ['refused is red', { result: 'refused', detail: 'paused' }, 'h-item bad', ['clock', 'refused', 'paused'], 'chip bad'],
    ['another word is grey', { result: 'skipped' }, 'h-item', ['clock', 'skipped'], 'chip'],
    ['no result, no agent, no detail', {}, 'h-item', ['clock'], null],
  ];
  for (const [name, fields, rowClass, meta, chipClass] of cases) {
    await t.test(name, async () => {
      const entry = { at, kind: 'command', what: 'running `make`', ...fields };
      const panel = await openPanel({ replies: { [HISTORY]: [entry] } });
      await panel.selectTab('history');
      const row = panel.$('#history .h-item');
      assert.equal(row.className, rowClass);
      assert.equal(row.firstElementChild.className, 'badge');
      assert.equal(row.querySelector('.what code').textContent, 'make');
      const spans = Array.from(row.querySelectorAll('.h-meta > *'));
      assert.match(spans[0].textContent, /^(09:05|09:05\sAM)$/);
      assert.deepEqual(spans.map((s) => s.textContent).slice(1), meta.slice(1));
      assert.equal(row.querySelector('.chip')?.className ?? null, chipClass);
    });
  }
});

test('history badges follow the kind; an unknown kind shows the command icon', async () => {
  const kinds = ['command', 'app', 'screenshot', 'files', 'control', 'screen', 'stop', 'pause', 'ok', 'no', 'warp'];
  const at = iso(NOW - 1000);
  const panel = await openPanel({ replies: { [HISTORY]: kinds.map((kind) => ({ at, kind, what: kind })) } });
  await panel.selectTab('history');
  const icons = panel.$$('#history .badge').map((b) => b.innerHTML);
  assert.equal(new Set(icons.slice(0, 10)).size, 10, 'ten distinct drawings');
  assert.equal(icons[10], icons[0]);
  for (const svg of panel.$$('#history .badge svg')) assert.equal(svg.getAttribute('viewBox'), '0 0 24 24');
});

test('an empty history shows only "No history yet"', async () => {
  const panel = await openPanel({ replies: { [HISTORY]: [] } });
  await panel.selectTab('history');
  assert.ok(panel.shown('#history-empty'));
  assert.equal(panel.$('#history').children.length, 0);
  assert.match(panel.text('#history-empty'), /No history yet/);
});

test('a history that cannot be loaded shows the error block, and "Try again" loads it again', async () => {
  const panel = await openPanel({ replies: { [HISTORY]: fail("vord isn't running yet") } });
  await panel.selectTab('history');
  assert.ok(!panel.shown('#history-empty'));
  const block = panel.$('#history > .empty');
  assert.equal(block.querySelector('.strong').textContent, "Couldn't load the history");
  assert.equal(block.querySelector('p.muted').textContent, "vord isn't running yet");
  const retry = block.querySelector('button');
  assert.equal(retry.className, 'small secondary');
  assert.equal(retry.textContent, 'Try again');

  panel.reply(HISTORY, [{ at: iso(NOW - 1000), kind: 'command', what: 'ran `ls`' }]);
  await panel.click(retry);
  assert.equal(panel.callsOf(HISTORY).length, 2);
  assert.deepEqual(historyOutline(panel), ['# Today', 'ran ls']);
});

test('permission rows follow what the daemon reports', async (t) => {
  const cases = [
    [
      'screen granted, accessibility not',
      { screen: true, accessibility: false },
      [
        ['badge ok', 'Screen Recording', 'small secondary', 'Settings'],
        ['badge no', 'Accessibility', 'small primary', 'Allow…'],
        ['badge no', 'Automation', 'small secondary', 'Review'],
      ],
    ],
    [
      'both granted, automation reported too',
      { screen: true, accessibility: true, automation: true },
      [
        ['badge ok', 'Screen Recording', 'small secondary', 'Settings'],
        ['badge ok', 'Accessibility', 'small secondary', 'Settings'],
        ['badge no', 'Automation', 'small secondary', 'Review'],
      ],
    ],
    [
      'the call fails',
      fail("vord isn't running yet"),
      [
        ['badge no', 'Screen Recording', 'small primary', 'Allow…'],
        ['badge no', 'Accessibility', 'small primary', 'Allow…'],
        ['badge no', 'Automation', 'small secondary', 'Review'],
      ],
    ],
    [
      'fields missing or not true',
      { screen: 'yes' },
      [
        ['badge no', 'Screen Recording', 'small primary', 'Allow…'],
        ['badge no', 'Accessibility', 'small primary', 'Allow…'],
        ['badge no', 'Automation', 'small secondary', 'Review'],
      ],
    ],
  ];
  for (const [name, reply, expected] of cases) {
    await t.test(name, async () => {
      const panel = await openPanel({ replies: { 'GET /permissions': reply } });
      await panel.selectTab('permissions');
      const rows = panel.$$('#permissions > li').map((li) => {
        assert.equal(li.className, 'item perm');
        const button = li.querySelector('button');
        return [li.querySelector('.badge').className, li.querySelector('.who').textContent, button.className, button.textContent];
      });
      assert.deepEqual(rows, expected);
    });
  }
});

test('the automation row always shows the apps icon; granted rows the check', async () => {
  const panel = await openPanel({
    replies: { 'GET /permissions': { screen: true }, [HISTORY]: [{ at: iso(NOW), kind: 'app', what: 'x' }, { at: iso(NOW), kind: 'ok', what: 'y' }] },
  });
  await panel.selectTab('history');
  const [appIcon, okIcon] = panel.$$('#history .badge').map((b) => b.innerHTML);
  await panel.selectTab('permissions');
  const icons = panel.$$('#permissions .badge').map((b) => b.innerHTML);
  assert.equal(icons[0], okIcon);
  assert.equal(icons[2], appIcon);
});

test('a permission button asks the daemon to open it and re-reads the permissions 3 s later', async () => {
  const panel = await openPanel({
    replies: { 'GET /permissions': { screen: false }, 'POST /permissions/open': null },
  });
  await panel.selectTab('permissions');
  await panel.click(panel.$$('#permissions button')[1]);
  assert.deepEqual(panel.callsOf('POST /permissions/open').map((c) => c.args.body), [{ which: 'accessibility' }]);

  panel.reply('GET /permissions', { screen: false, accessibility: true });
  await panel.clock.advance(2999);
  assert.equal(panel.callsOf('GET /permissions').length, 1);
  await panel.clock.advance(1);
  assert.equal(panel.callsOf('GET /permissions').length, 2);
  assert.equal(panel.$$('#permissions button')[1].textContent, 'Settings');
});

test('a failed permission request shows nothing and reloads nothing', async () => {
  const panel = await openPanel({
    replies: { 'GET /permissions': {}, 'POST /permissions/open': fail('no such permission') },
  });
  await panel.selectTab('permissions');
  await panel.click(panel.$$('#permissions button')[2]);
  assert.deepEqual(panel.callsOf('POST /permissions/open')[0].args.body, { which: 'automation' });
  await panel.clock.advance(10000);
  assert.equal(panel.callsOf('GET /permissions').length, 1);
});

test('settings show the name, the server host and the version from the last status', async (t) => {
  const cases = [
    ['all fields', { name: 'Desk', server: 'https://vantorel.example.net/', version: '0.5.2' }, ['Desk', 'vantorel.example.net', '0.5.2']],
    ['an update under way', { name: 'Desk', server: 'http://10.0.0.2:8080', version: '0.5.2', updating: '0.5.3' }, ['Desk', '10.0.0.2:8080', '0.5.2 → 0.5.3']],
    ['nothing known', {}, ['', '', '']],
  ];
  for (const [name, fields, expected] of cases) {
    await t.test(name, async () => {
      const panel = await openPanel({ replies: { status: { state: 'idle', activity: [], ...fields }, login_item: true } });
      await panel.selectTab('settings');
      assert.deepEqual(['#set-name', '#set-server', '#set-version'].map(panel.text), expected);
    });
  }
});

test('settings are filled when the tab is selected, not while it stays open', async () => {
  const panel = await openPanel({ replies: { status: { state: 'idle', name: 'Old' }, login_item: true } });
  await panel.selectTab('settings');
  await panel.emit('status', { state: 'idle', name: 'New' });
  assert.equal(panel.text('#set-name'), 'Old');
  await panel.selectTab('settings');
  assert.equal(panel.text('#set-name'), 'New');
});

test('the login switch reads the state, and a failed read shows it off', async (t) => {
  for (const [reply, checked] of [[true, true], [false, false], [fail('no autostart directory'), false]]) {
    await t.test(String(checked) + (typeof reply === 'object' ? ' (failed)' : ''), async () => {
      const panel = await openPanel({ replies: { login_item: reply } });
      panel.$('#login').checked = true;
      await panel.selectTab('settings');
      assert.deepEqual(panel.callsOf('login_item')[0].args, {});
      assert.equal(panel.$('#login').checked, checked);
    });
  }
});

test('changing the login switch sends the new state and shows what comes back', async (t) => {
  const cases = [
    ['turned on', false, true, true, true],
    ['turned off', true, false, false, false],
    ['the app says otherwise', false, true, false, false],
    ['the change fails', false, true, fail('read-only file system'), false],
  ];
  for (const [name, initial, wanted, reply, shown] of cases) {
    await t.test(name, async () => {
      const panel = await openPanel({ replies: { login_item: initial } });
      await panel.selectTab('settings');
      panel.reply('login_item', reply);
      await panel.click('#login');
      assert.deepEqual(panel.callsOf('login_item')[1].args, { enabled: wanted });
      assert.equal(panel.$('#login').checked, shown);
    });
  }
});

test('a click anywhere on the login card flips the switch', async () => {
  const panel = await openPanel({ replies: { login_item: (args) => args.enabled ?? false } });
  await panel.selectTab('settings');
  await panel.click(panel.$('label.toggle .muted'));
  assert.deepEqual(panel.callsOf('login_item')[1].args, { enabled: true });
  assert.equal(panel.$('#login').checked, true);
});

test('disconnecting takes two clicks within 4 s', async () => {
  const panel = await openPanel({ replies: { login_item: true, 'POST /unpair': { state: 'unpaired', activity: [] } } });
  await panel.selectTab('settings');
  const unpair = panel.$('#unpair');

  await panel.click(unpair);
  assert.equal(unpair.textContent, 'Click again to disconnect');
  await panel.clock.advance(4000);
  assert.equal(unpair.textContent, 'Disconnect this Mac');
  await panel.click(unpair);
  assert.equal(unpair.textContent, 'Click again to disconnect', 'a late second click arms again');
  assert.equal(panel.callsOf('POST /unpair').length, 0);

  await panel.clock.advance(3999);
  await panel.click(unpair);
  assert.deepEqual(panel.callsOf('POST /unpair').map((c) => c.args), [{ method: 'POST', path: '/unpair' }]);
  assert.deepEqual(views(panel), ['pairing']);

  await panel.clock.advance(1);
  assert.equal(unpair.textContent, 'Disconnect this Mac');
});

test('after a disconnect and a new pairing the panel opens on the Now tab', async () => {
  const panel = await openPanel({
    replies: { login_item: true, 'POST /unpair': { state: 'unpaired', activity: [] }, pair: { state: 'idle', activity: [] } },
  });
  await panel.selectTab('settings');
  await panel.click('#unpair');
  await panel.click('#unpair');
  panel.$('#code').value = 'abcd1234';
  await panel.click('#pair-btn');
  assert.deepEqual(views(panel), ['tabs', 'tab-now']);
  assert.equal(panel.$('#tabs .on').dataset.tab, 'now');
});

test('a failed disconnect shows nothing; the next render shows Now while still paired', async () => {
  const panel = await openPanel({ replies: { login_item: true, 'POST /unpair': fail('offline') } });
  await panel.selectTab('settings');
  await panel.click('#unpair');
  await panel.click('#unpair');
  assert.deepEqual(views(panel), ['tabs', 'tab-settings']);
  await panel.emit('status', { state: 'idle', activity: [] });
  assert.deepEqual(views(panel), ['tabs', 'tab-now']);
});

test('"Preview" asks for the pointer demo and "Quit vantorel" calls quit; failures are ignored', async (t) => {
  for (const reply of [null, fail('not now')]) {
    await t.test(reply ? 'failing' : 'succeeding', async () => {
      const pending = deferred();
      const panel = await openPanel({ replies: { login_item: true, 'POST /pointer/demo': reply, quit: pending.reply } });
      await panel.selectTab('settings');
      await panel.click('#pointer-demo');
      assert.deepEqual(panel.callsOf('POST /pointer/demo')[0].args, { method: 'POST', path: '/pointer/demo' });
      await panel.click('#quit');
      assert.equal(panel.callsOf('quit').length, 1);
      pending.resolve(null);
      await settle();
      assert.deepEqual(views(panel), ['tabs', 'tab-settings']);
    });
  }
});

test('history members of the wrong type show as missing, and every row is drawn', async (t) => {
  const wrong = [['an object that cannot become text', { toString: 0 }], ['an array', ['x']], ['null', null]];
  const at = local(2025, 3, 5, 9, 5);
  const entry = { at, kind: 'command', what: 'running `make`', who: 'Helper', result: 'failed', detail: 'exit code 2' };
  const cases = [
    ['at', { heading: false, meta: ['', '· Helper', 'failed', 'exit code 2'] }],
    ['what', { what: '' }],
    ['who', { meta: ['clock', 'failed', 'exit code 2'] }],
    ['result', { meta: ['clock', '· Helper', 'exit code 2'], className: 'h-item' }],
    ['detail', { meta: ['clock', '· Helper', 'failed'] }],
    ['kind', {}],
  ];
  for (const [field, expected] of cases) {
    for (const [kind, value] of wrong) {
      await t.test(`${field}: ${kind}`, async () => {
        const entries = [{ ...entry, [field]: value }, { at, kind: 'app', what: 'the next row' }];
        const panel = await openPanel({ replies: { [HISTORY]: entries } });
        await panel.selectTab('history');
        const rows = panel.$$('#history .h-item');
        assert.equal(rows.length, 2, 'both rows are drawn');
        assert.equal(rows[1].querySelector('.what').textContent, 'the next row');
        assert.equal(panel.$$('#history .day').length, 1, 'one heading for the day');
        assert.equal(rows[0].className, expected.className ?? 'h-item bad');
        assert.equal(rows[0].querySelector('.what').textContent, expected.what ?? 'running make');
        const meta = Array.from(rows[0].querySelectorAll('.h-meta > *'), (s) => s.textContent);
        if (meta[0] !== '') meta[0] = 'clock';
        assert.deepEqual(meta, expected.meta ?? ['clock', '· Helper', 'failed', 'exit code 2']);
        assert.ok(rows[0].querySelector('.badge svg'), 'the badge is drawn');
      });
    }
  }
});

// `count` entries, one a minute back from NOW, so that they span today and yesterday when long.
const manyEntries = (count) =>
  Array.from({ length: count }, (_, i) => ({ at: iso(NOW - i * 20 * 60000), kind: i % 3 ? 'app' : 'command', what: `entry ${i}` }));

test('reopening on History with the same reply keeps the rows it drew; a new reply or a new day redraws', async () => {
  const entries = manyEntries(5);
  const panel = await openPanel({ replies: { [HISTORY]: entries } });
  await panel.selectTab('history');
  const first = panel.$('#history .h-item');
  for (let i = 0; i < 3; i++) await panel.reopen();
  assert.equal(panel.callsOf(HISTORY).length, 4, 'each opening asks');
  assert.equal(panel.$('#history .h-item'), first, 'an unchanged reply rebuilds nothing');

  panel.reply(HISTORY, [{ at: iso(NOW), kind: 'command', what: 'a new entry' }, ...entries]);
  await panel.reopen();
  assert.deepEqual(historyOutline(panel).slice(0, 3), ['# Today', 'a new entry', 'entry 0']);

  const drawn = panel.$('#history .h-item');
  await panel.clock.advance(24 * 3600000);
  await panel.reopen();
  assert.notEqual(panel.$('#history .h-item'), drawn);
  assert.equal(historyOutline(panel)[0], '# Yesterday', 'the same reply a day later moves under "Yesterday"');
});

test('after an error block, the same reply as before is drawn again', async () => {
  const entries = manyEntries(2);
  const panel = await openPanel({ replies: { [HISTORY]: entries } });
  await panel.selectTab('history');
  panel.reply(HISTORY, fail('vord is restarting'));
  await panel.reopen();
  assert.ok(panel.$('#history > .empty'));
  panel.reply(HISTORY, entries);
  await panel.reopen();
  assert.deepEqual(historyOutline(panel), ['# Today', 'entry 0', 'entry 1']);
});

test('badge icons are references into one sprite of ten drawings; no badge holds a drawing of its own', async () => {
  const kinds = ['command', 'app', 'screenshot', 'files', 'control', 'screen', 'stop', 'pause', 'ok', 'no', 'warp'];
  const panel = await openPanel({
    replies: {
      status: { state: 'working', activity: [{ kind: 'screen', what: 'x' }] },
      [HISTORY]: kinds.map((kind) => ({ at: iso(NOW), kind, what: kind })),
      'GET /permissions': { screen: true },
    },
  });
  const symbols = panel.$$('svg symbol');
  assert.equal(symbols.length, 10);
  assert.equal(panel.$$('svg:has(> symbol)').length, 1, 'one sprite');
  assert.ok(symbols.every((s) => s.getAttribute('viewBox') === '0 0 24 24' && s.closest('[hidden]')));

  await panel.selectTab('history');
  await panel.selectTab('permissions');
  await panel.selectTab('now');
  const badges = panel.$$('.badge');
  assert.equal(badges.length, 1 + kinds.length + 3);
  const used = badges.map((badge) => {
    assert.equal(badge.querySelectorAll('path, rect, circle').length, 0);
    const use = badge.querySelector('svg > use');
    const target = panel.document.getElementById(use.getAttribute('href').slice(1));
    assert.equal(target.tagName, 'symbol');
    return target.id;
  });
  assert.deepEqual(used.slice(1, 12), [...kinds.slice(0, 10), 'command'].map((k) => `icon-${k}`));
});

test('a long history is built in steps of 30 entries as the end of the list comes near the view', async () => {
  const entries = manyEntries(100);
  const whole = await openPanel({ replies: { [HISTORY]: entries } });
  await whole.selectTab('history');
  const expected = historyOutline(whole);
  assert.equal(whole.$$('#history .h-item').length, 100, 'without an observer, every row at once');

  const panel = await openPanel({ intersection: true, replies: { [HISTORY]: entries } });
  await panel.selectTab('history');
  const rows = () => panel.$$('#history .h-item').length;
  assert.equal(rows(), 30);
  const [observer] = panel.intersection.observers;
  assert.equal(observer.options.root, panel.$('#tab-history'));
  const marker = () => panel.$('#history').lastElementChild;
  assert.equal(marker().tagName, 'SPAN');

  panel.intersection.intersect(marker());
  assert.equal(rows(), 60);
  // Still near the view after a step (a short step on a tall screen): the next follows at once.
  panel.intersection.near = () => true;
  panel.intersection.intersect(marker());
  assert.equal(rows(), 100);
  assert.equal(panel.$('#history > span'), null, 'the marker goes with the last step');
  assert.equal(panel.intersection.observers.size, 0);
  assert.deepEqual(historyOutline(panel), expected, 'the same list as drawn at once');
});

test('a new reply while a long history is being built starts over and stops the old watcher', async () => {
  const panel = await openPanel({ intersection: true, replies: { [HISTORY]: manyEntries(100) } });
  await panel.selectTab('history');
  const [old] = panel.intersection.observers;
  panel.reply(HISTORY, manyEntries(3));
  await panel.reopen();
  assert.ok(!panel.intersection.observers.has(old));
  assert.deepEqual(historyOutline(panel), ['# Today', 'entry 0', 'entry 1', 'entry 2']);
});

test('while the history loads the tab says so, in place of the rows only when none are drawn', async () => {
  const first = deferred();
  const panel = await openPanel({ replies: { [HISTORY]: first.reply } });
  await panel.selectTab('history');
  assert.equal(panel.text('#history'), 'Loading the history…');
  assert.equal(panel.$('#history .empty').getAttribute('role'), 'status');
  assert.ok(!panel.shown('#history-empty'), 'not "No history yet" before the answer');
  assert.equal(panel.$('#tab-history').getAttribute('aria-busy'), 'true');

  first.resolve([{ at: iso(NOW - 60000), kind: 'command', what: 'kept' }]);
  await settle();
  assert.deepEqual(historyOutline(panel), ['# Today', 'kept']);
  assert.equal(panel.$('#tab-history').getAttribute('aria-busy'), null);

  // A later load keeps the rows in sight and marks the tab busy.
  const later = deferred();
  panel.reply(HISTORY, later.reply);
  await panel.reopen();
  assert.deepEqual(historyOutline(panel), ['# Today', 'kept']);
  assert.equal(panel.$('#tab-history').getAttribute('aria-busy'), 'true');
  later.reject('gone');
  await settle();
  assert.match(panel.text('#history'), /Couldn't load the history/);
  assert.equal(panel.$('#tab-history').getAttribute('aria-busy'), null);

  // After a failure there are no rows again: "Try again" shows the loading block.
  panel.reply(HISTORY, new Promise(() => {}));
  await panel.click('#history button');
  assert.equal(panel.text('#history'), 'Loading the history…');
});

test('of two history loads that overlap, only the newer answer is drawn', async () => {
  const older = deferred();
  const newer = deferred();
  const panel = await openPanel({ replies: { [HISTORY]: older.reply } });
  await panel.selectTab('history');
  panel.reply(HISTORY, newer.reply);
  await panel.reopen();
  newer.resolve([{ at: iso(NOW - 60000), kind: 'command', what: 'newer' }]);
  await settle();
  older.resolve([{ at: iso(NOW - 60000), kind: 'command', what: 'older' }]);
  await settle();
  assert.deepEqual(historyOutline(panel), ['# Today', 'newer']);
});
