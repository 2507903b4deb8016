// The document as shipped, the host adaptation and preview mode.

import { test } from 'node:test';
import assert from 'node:assert/strict';
import { JSDOM } from 'jsdom';
import { html, openPanel, views, settle, NOW } from './lib/panel.mjs';

const WINDOWS_UA = 'Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/605.1.15 (KHTML, like Gecko)';

test('before the script runs only the header shows, with "Starting"', () => {
  const { document } = new JSDOM(html).window;
  assert.equal(document.querySelector('#where').textContent, 'Starting…');
  assert.equal(document.querySelector('#pill').className, 'pill');
  assert.equal(document.querySelector('#pill b').textContent, 'Starting');
  const hidden = ['pairing', 'tabs', 'tab-now', 'tab-history', 'tab-permissions', 'tab-settings', 'paused-card', 'stop', 'pair-error', 'server-edit', 'history-empty'];
  for (const id of hidden) assert.equal(document.getElementById(id).hidden, true, id);
  for (const id of ['nothing', 'pause-row']) assert.equal(document.getElementById(id).hidden, false, id);
});

test('the document needs nothing from the content policy: no inline script, style or handler', () => {
  const { document } = new JSDOM(html).window;
  const scripts = Array.from(document.querySelectorAll('script'));
  assert.deepEqual(scripts.map((s) => [s.getAttribute('src'), s.textContent]), [['app.js', '']]);
  assert.equal(document.body.lastElementChild, scripts[0]);
  assert.equal(document.querySelectorAll('style, [style]').length, 0);
  const handlers = Array.from(document.querySelectorAll('*')).flatMap((node) =>
    node.getAttributeNames().filter((name) => name.startsWith('on'))
  );
  assert.deepEqual(handlers, []);
  assert.deepEqual(
    Array.from(document.querySelectorAll('link, img, script')).map((n) => n.getAttribute('href') ?? n.getAttribute('src')),
    ['style.css', 'logo.png', 'app.js'],
    'every asset from the page\'s own origin'
  );
});

test('the code field takes at most 12 characters and is required', () => {
  const { document } = new JSDOM(html).window;
  const code = document.querySelector('#code');
  assert.equal(code.maxLength, 12);
  assert.equal(code.required, true);
  assert.equal(code.getAttribute('autocomplete'), 'one-time-code');
  assert.match(code.placeholder, /^[A-Z]{4}[0-9]{4}$/);
});

test('the script never sets inline styles, whatever it draws', async () => {
  const panel = await openPanel({
    replies: {
      status: { state: 'controlling', activity: [{ kind: 'control', what: 'x', since: new Date(NOW).toISOString() }] },
      'GET /history?limit=300': [{ at: new Date(NOW).toISOString(), kind: 'app', what: 'y', result: 'failed' }],
      'GET /permissions': { screen: true },
      login_item: true,
    },
  });
  for (const tab of ['history', 'permissions', 'settings', 'now']) await panel.selectTab(tab);
  await panel.emit('status', { state: 'paused', pausedUntil: 'resume', activity: [] });
  await panel.emit('status', { state: 'unpaired', activity: [] });
  await panel.click('#server-change');
  assert.equal(panel.document.querySelectorAll('[style], style').length, 0);
});

test('the host adaptation: "PC" on Windows, "computer" on Linux, "Mac" elsewhere; Permissions only on the Mac', async (t) => {
  const LINUX_UA = 'Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/605.1.15 (KHTML, like Gecko) Version/17.0 Safari/605.1.15';
  const MAC_UA = 'Mozilla/5.0 (Macintosh; Intel Mac OS X 10_15_7) AppleWebKit/605.1.15 (KHTML, like Gecko)';
  const ANDROID_UA = 'Mozilla/5.0 (Linux; Android 14; Pixel 8) AppleWebKit/537.36 (KHTML, like Gecko)';
  const cases = [
    ['Windows', WINDOWS_UA, 'Win32', 'PC'],
    ['Linux', LINUX_UA, 'Linux x86_64', 'computer'],
    ['Linux with a Mac-like agent string', MAC_UA, 'Linux x86_64', 'computer'],
    ['Linux named by the agent string alone', LINUX_UA, '', 'computer'],
    ['Mac', MAC_UA, 'MacIntel', 'Mac'],
    ['Android is not Linux here', ANDROID_UA, 'Linux armv81', 'Mac'],
  ];
  for (const [name, userAgent, platform, word] of cases) {
    await t.test(name, async () => {
      const panel = await openPanel({
        userAgent,
        platform,
        replies: { status: { state: 'unpaired', activity: [] }, login_item: true },
      });
      const body = panel.document.body.textContent;
      if (word !== 'Mac') assert.doesNotMatch(body, /\bMac\b/);
      assert.equal(panel.text('#pairing h2'), `Connect this ${word}`);
      assert.match(panel.text('#nothing p'), new RegExp(`^When an agent uses this ${word}, it shows here`));
      assert.equal(panel.text('#history-empty p'), `What agents do on this ${word} is kept here for 30 days, on this ${word} only.`);
      assert.equal(panel.text('#tab-settings .field .muted'), `This ${word}`);
      assert.equal(panel.text('#tab-settings label .muted'), `Keeps this ${word} available to your agents.`);
      assert.match(panel.text('#pointer-card .muted'), new RegExp(`^When an agent controls this ${word}, `));
      assert.match(body, /macOS asks you/, '"macOS" is not a whole word "Mac"');
      assert.equal(panel.$('#tabs button[data-tab="permissions"]').hidden, word !== 'Mac');

      await panel.emit('status', { state: 'paused', pausedUntil: 'resume', activity: [] });
      assert.equal(panel.text('#paused-until'), `Until you resume. Agents are told the ${word} is paused.`);
      assert.deepEqual(panel.$$('#tabs button').filter((b) => !b.hidden).map((b) => b.textContent),
        word === 'Mac' ? ['Now', 'History', 'Permissions', 'Settings'] : ['Now', 'History', 'Settings']);

      await panel.selectTab('settings');
      assert.equal(panel.text('#unpair'), `Disconnect this ${word}`);
      await panel.click('#unpair');
      assert.equal(panel.text('#unpair'), 'Click again to disconnect');
      await panel.clock.advance(4000);
      assert.equal(panel.text('#unpair'), `Disconnect this ${word}`);
    });
  }
});

test('preview mode answers from sample data, picked by the "state" parameter', async (t) => {
  const cases = [
    ['', 'Working', ['tabs', 'tab-now'], ['item']],
    ['?state=controlling', 'In control', ['tabs', 'tab-now'], ['item alert', 'item alert']],
    ['?state=idle', 'Connected', ['tabs', 'tab-now'], []],
    ['?state=unpaired', 'Not connected', ['pairing'], []],
  ];
  for (const [search, label, shown, items] of cases) {
    await t.test(search || 'no parameter', async () => {
      const panel = await openPanel({ bridge: false, search });
      assert.equal(panel.calls.length, 0, 'the fake bridge is never reached');
      assert.equal(panel.text('#pill b'), label);
      assert.deepEqual(views(panel), shown);
      assert.deepEqual(panel.$$('#activity li').map((li) => li.className), items);
    });
  }
});

test('preview mode: working shows the 42 s sample; controlling shows control for 2 min and a screen share', async () => {
  const working = await openPanel({ bridge: false });
  assert.equal(working.text('#activity .since'), '42s ago');
  assert.equal(working.text('#activity .who'), 'Coordinator of Home');
  assert.ok(working.$('#activity .what code'));

  const controlling = await openPanel({ bridge: false, search: '?state=controlling' });
  assert.deepEqual(
    controlling.$$('#activity li').map((li) => [li.querySelector('.who').textContent, li.querySelector('.since').textContent]),
    [['Coordinator of Test', 'for 2 min'], ['Screen share', '5 min ago']]
  );
});

test('preview mode with state=paused shows the paused card until one hour from now', async () => {
  const panel = await openPanel({ bridge: false, search: '?state=paused' });
  assert.ok(panel.shown('#paused-card'));
  assert.match(panel.text('#paused-until'), /^Until (22:05|10:05\sPM)\. /);
});

test('preview mode fills every tab and never fails', async () => {
  const panel = await openPanel({ bridge: false });
  await panel.selectTab('history');
  const headings = panel.$$('#history .day').map((d) => d.textContent);
  assert.deepEqual(headings, ['Today', 'Yesterday']);
  assert.equal(panel.$$('#history .h-item').length, 6);
  assert.equal(panel.$$('#history .h-item.bad').length, 2);

  await panel.selectTab('permissions');
  assert.deepEqual(panel.$$('#permissions button').map((b) => b.textContent), ['Settings', 'Allow…', 'Review']);

  await panel.selectTab('settings');
  assert.equal(panel.text('#set-version'), '0.5.2');
  assert.notEqual(panel.text('#set-name'), '');
  assert.equal(panel.$('#login').checked, true);

  await panel.selectTab('now');
  await panel.click('#stop');
  await settle();
  assert.equal(panel.text('#pill b'), 'Connected');
});
