// A hidden panel keeps every record but draws nothing, and is up to date the moment it shows.

import { test } from 'node:test';
import assert from 'node:assert/strict';
import { openPanel, views, secondsAgo } from './lib/panel.mjs';

const working = (what, since = secondsAgo(10)) => ({
  state: 'working', name: 'Desk', activity: [{ kind: 'command', what, since }],
});

// Counts the changes made to the document while `during` runs.
async function mutations(panel, during) {
  const records = [];
  const observer = new panel.window.MutationObserver((list) => records.push(...list));
  observer.observe(panel.document.body, { subtree: true, childList: true, attributes: true, characterData: true });
  await during();
  records.push(...observer.takeRecords());
  observer.disconnect();
  return records.length;
}

test('while hidden, status records change nothing in the document, identical or not', async () => {
  const panel = await openPanel({ visible: false, replies: { status: working('first') } });
  const changes = await mutations(panel, async () => {
    for (let i = 0; i < 5; i++) await panel.emit('status', working('first'));
    await panel.emit('status', working('second'));
    await panel.emit('status', { state: 'paused', pausedUntil: 'resume', activity: [] });
    await panel.clock.advance(60000);
  });
  assert.equal(changes, 0);
  assert.equal(panel.text('#where'), 'Starting…', 'nothing drawn since the page loaded hidden');
});

test('the moment it shows, the panel draws the last record it received', async (t) => {
  const cases = [
    ['a working record', working('running `make`'), ['tabs', 'tab-now'], 'Working'],
    ['the pairing view', { state: 'unpaired', activity: [] }, ['pairing'], 'Not connected'],
    ['the daemon gone', { state: 'starting', activity: [] }, [], 'Starting'],
  ];
  for (const [name, last, shown, pill] of cases) {
    await t.test(name, async () => {
      const panel = await openPanel({ visible: false, replies: { status: { state: 'idle', activity: [] } } });
      await panel.emit('status', { state: 'paused', pausedUntil: 'resume', activity: [] });
      await panel.emit('status', last);
      const before = panel.calls.length;
      await panel.setVisible(true);
      assert.equal(panel.text('#pill b'), pill);
      assert.deepEqual(views(panel), shown);
      assert.equal(panel.calls.length, before, 'drawn from what it holds, without asking');
    });
  }
});

test('shown again after a while, the elapsed times are current', async () => {
  const panel = await openPanel({ replies: { status: working('x', secondsAgo(42)) } });
  assert.equal(panel.text('#activity .since'), '42s ago');
  await panel.setVisible(false);
  await panel.clock.advance(120000);
  assert.equal(panel.text('#activity .since'), '42s ago', 'not redrawn while hidden');
  await panel.setVisible(true);
  assert.equal(panel.text('#activity .since'), '2 min ago');
});

test('while shown, every record is drawn as before', async () => {
  const panel = await openPanel({ replies: { status: working('first') } });
  const item = panel.$('#activity li');
  await panel.emit('status', working('first'));
  assert.notEqual(panel.$('#activity li'), item, 'each record redraws the Now tab');
  await panel.emit('status', working('second'));
  assert.equal(panel.text('#activity .what'), 'second');
});
