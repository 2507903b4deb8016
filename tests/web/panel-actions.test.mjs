// The Now tab's buttons and the pairing view.

import { test } from 'node:test';
import assert from 'node:assert/strict';
import { openPanel, views, deferred, fail, secondsAgo, settle } from './lib/panel.mjs';

const working = {
  state: 'working',
  activity: [{ kind: 'command', who: 'Helper', what: 'running `make`', since: secondsAgo(3) }],
};
const idle = { state: 'idle', activity: [] };
const unpaired = { state: 'unpaired', activity: [] };

test('"Stop everything" is disabled while its call runs, then renders the reply', async () => {
  const pending = deferred();
  const panel = await openPanel({ replies: { status: working, stop_all: pending.reply } });
  await panel.click('#stop');
  assert.equal(panel.callsOf('stop_all').length, 1);
  assert.equal(panel.$('#stop').disabled, true);

  pending.resolve(idle);
  await settle();
  assert.equal(panel.$('#stop').disabled, false);
  assert.ok(!panel.shown('#stop'));
  assert.ok(panel.shown('#nothing'));
});

test('a failed "Stop everything" keeps the content and enables the button again', async () => {
  const panel = await openPanel({ replies: { status: working, stop_all: fail("vord isn't running yet") } });
  await panel.click('#stop');
  assert.equal(panel.$('#stop').disabled, false);
  assert.ok(panel.shown('#stop'));
  assert.equal(panel.$$('#activity li').length, 1);
  assert.equal(panel.$('#pair-error').hidden, true, 'no message for a failed stop');
});

test('pause and resume send the minutes and render the reply', async (t) => {
  const paused = { state: 'paused', pausedUntil: 'resume', activity: [] };
  const cases = [
    ['Pause 1 hour', idle, '[data-pause="60"]', 60, paused, 'Paused'],
    ['Pause until I resume', idle, '[data-pause="resume"]', null, paused, 'Paused'],
    ['Resume', paused, '#resume', 0, idle, 'Connected'],
  ];
  for (const [name, before, button, minutes, reply, label] of cases) {
    await t.test(name, async () => {
      const pending = deferred();
      const panel = await openPanel({ replies: { status: before, 'POST /pause': pending.reply } });
      await panel.click(button);
      assert.deepEqual(panel.callsOf('POST /pause').map((c) => c.args), [
        { method: 'POST', path: '/pause', body: { minutes } },
      ]);
      assert.equal(panel.$(button).disabled, false, 'stays enabled while the call runs');
      pending.resolve(reply);
      await settle();
      assert.equal(panel.text('#pill b'), label);
    });
  }
});

test('a failed pause leaves the panel as it was', async () => {
  const panel = await openPanel({ replies: { status: idle, 'POST /pause': fail('boom') } });
  await panel.click('[data-pause="60"]');
  assert.ok(panel.shown('#pause-row'));
  assert.equal(panel.text('#pill b'), 'Connected');
});

test('the pairing view names the default server and starts without the editor or an error', async () => {
  const panel = await openPanel({ replies: { status: unpaired } });
  assert.deepEqual(views(panel), ['pairing']);
  assert.match(panel.text('#server-label'), /^[a-z0-9.-]+\.[a-z]+$/, 'a host, without scheme or slash');
  assert.ok(!panel.shown('#server-edit'));
  assert.ok(!panel.shown('#pair-error'));
});

test('pairing sends the code trimmed and upper-cased with the default server, then shows the Now tab', async () => {
  const pending = deferred();
  const panel = await openPanel({ replies: { status: unpaired, pair: pending.reply } });
  panel.$('#code').value = '  abcd 1234 ';
  await panel.click('#pair-btn');

  const [{ args }] = panel.callsOf('pair');
  assert.equal(args.code, 'ABCD 1234');
  assert.match(args.server, /^https:\/\//);
  assert.equal(args.server.replace(/^https:\/\//, '').replace(/\/$/, ''), panel.text('#server-label'));
  assert.equal(panel.$('#pair-btn').disabled, true);

  pending.resolve({ state: 'idle', activity: [], name: 'Desk' });
  await settle();
  assert.deepEqual(views(panel), ['tabs', 'tab-now']);
  assert.equal(panel.$('#code').value, '');
  assert.equal(panel.$('#pair-btn').disabled, false);
});

test('the Enter key in the code field submits without navigating', async () => {
  const panel = await openPanel({ replies: { status: unpaired, pair: idle } });
  panel.$('#code').value = 'wxyz9876';
  const submit = new panel.window.Event('submit', { cancelable: true });
  panel.$('#pair-form').dispatchEvent(submit);
  assert.equal(submit.defaultPrevented, true);
  assert.equal(panel.callsOf('pair')[0].args.code, 'WXYZ9876');
});

test('a failed pairing shows the error text, keeps the code and lets the user try again', async (t) => {
  for (const error of ["vord isn't running yet", 'That code has expired. Ask for a new one.']) {
    await t.test(error, async () => {
      const panel = await openPanel({ replies: { status: unpaired, pair: fail(error) } });
      panel.$('#code').value = 'abcd1234';
      await panel.click('#pair-btn');
      assert.ok(panel.shown('#pair-error'));
      assert.equal(panel.text('#pair-error'), error);
      assert.equal(panel.$('#code').value, 'abcd1234');
      assert.equal(panel.$('#pair-btn').disabled, false);
      assert.deepEqual(views(panel), ['pairing']);

      const pending = deferred();
      panel.reply('pair', pending.reply);
      await panel.click('#pair-btn');
      assert.ok(!panel.shown('#pair-error'), 'the old error goes while the new attempt runs');
      pending.resolve(idle);
      await settle();
      assert.deepEqual(views(panel), ['tabs', 'tab-now']);
    });
  }
});

test('the server editor: open, type, send trimmed; closing it empties the field and restores the default', async () => {
  const panel = await openPanel({ replies: { status: unpaired, pair: fail('no') } });
  const change = panel.$('#server-change');
  await panel.click(change);
  assert.ok(panel.shown('#server-edit'));
  assert.equal(change.textContent, "Use vantorel's");
  assert.equal(panel.document.activeElement, panel.$('#server'));

  panel.$('#server').value = '  https://vantorel.example.net  ';
  panel.$('#code').value = 'abcd1234';
  await panel.click('#pair-btn');
  assert.equal(panel.callsOf('pair')[0].args.server, 'https://vantorel.example.net');

  await panel.click(change);
  assert.ok(!panel.shown('#server-edit'));
  assert.equal(change.textContent, 'Change');
  assert.equal(panel.$('#server').value, '');
  await panel.click('#pair-btn');
  assert.equal(panel.callsOf('pair')[1].args.server.replace(/^https:\/\//, ''), panel.text('#server-label'));
});

test('a server field of spaces counts as empty', async () => {
  const panel = await openPanel({ replies: { status: unpaired, pair: idle } });
  await panel.click('#server-change');
  panel.$('#server').value = '   ';
  panel.$('#code').value = 'abcd1234';
  await panel.click('#pair-btn');
  assert.match(panel.callsOf('pair')[0].args.server, /^https:\/\/./);
});
