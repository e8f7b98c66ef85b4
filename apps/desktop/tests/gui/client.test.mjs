// The command client, the event hub, the keyboard map and outside text, in the real web view.
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, test } from 'node:test';
import { Key, Program, needDisplay, waitFor } from './program.mjs';

needDisplay();

const OPTIONS = { timeout: 120_000 };
let p;

before(async () => {
  p = await Program.start({
    prepare: (p) => p.seedLibrary({ vods: [{ title: 'A stream', chat: [[5, 'ann', 'A'], [15, 'bob', 'B'], [25, 'cy', 'C']] }] }),
  });
  await waitFor(() => p.page((h) => !!h), 'the harness');
  // Every request the page makes to the bridge, by command.
  await p.page(() => {
    window.__sent = [];
    const fetch = window.fetch.bind(window);
    window.fetch = (url, init) => {
      if (String(url).startsWith('ipc://localhost/')) {
        window.__sent.push([decodeURIComponent(String(url).slice(16)), init && typeof init.body === 'string' ? JSON.parse(init.body) : null]);
      }
      return fetch(url, init);
    };
  });
});

after(() => p?.close());

const sent = (command) => p.page((_h, command) => window.__sent.filter(([c]) => c === command).map(([, args]) => args), command);

test('two views asking one transcript at once send one command', OPTIONS, async () => {
  const answers = await p.page(async (h) => {
    const both = await Promise.allSettled([h.client.transcript(1), h.client.transcript(1)]);
    return both.map((r) => r.reason ?? r.value);
  });
  assert.deepEqual(answers, [[], []]);
  assert.deepEqual(await sent('transcript'), [{ vodId: 1 }]);
  // A kept answer is answered again without asking.
  await p.page((h) => h.client.transcript(1));
  assert.equal((await sent('transcript')).length, 1);
});

test('a failed answer is not kept', OPTIONS, async () => {
  // A count of bins below zero is refused by the bridge: both askers share that one rejection.
  const answers = await p.page(async (h) => {
    const both = await Promise.allSettled([h.client.chatOverview(1, 30, -1), h.client.chatOverview(1, 30, -1)]);
    return both.map((r) => (r.status === 'rejected' ? String(r.reason) : 'answered'));
  });
  assert.equal(answers[0], answers[1]);
  assert.match(answers[0], /bins/);
  assert.deepEqual(await sent('chat_overview'), [{ vodId: 1, duration: 30, bins: -1, events: true }]);
  await p.page((h) => h.client.chatOverview(1, 30, -1).catch(() => {}));
  assert.equal((await sent('chat_overview')).length, 2);
  // A kept answer of the marks is answered again without asking.
  assert.deepEqual(await p.page((h) => h.client.listMarks(1)), []);
  await p.page((h) => h.client.listMarks(1));
  assert.deepEqual(await sent('list_marks'), [{ vodId: 1 }]);
});

test('chat windows already kept are not asked again', OPTIONS, async () => {
  const texts = (windows) => windows.map((w) => w.messages.map((m) => m.parts[0].text));
  const b = await p.page((h) => h.client.chatWindows(1, [[10, 20]], 50));
  assert.deepEqual(texts(b), [['B']]);
  const all = await p.page((h) => h.client.chatWindows(1, [[0, 10], [10, 20], [20, 30]], 50));
  assert.deepEqual(texts(all), [['A'], ['B'], ['C']]);
  assert.deepEqual(await sent('chat_windows'), [
    { vodId: 1, ranges: [[10, 20]], cap: 50 },
    { vodId: 1, ranges: [[0, 10], [20, 30]], cap: 50 },
  ]);
});

test('two quick settings changes both reach settings.json', OPTIONS, async () => {
  await p.page(async (h) => {
    await h.settings.load();
    await Promise.all([h.settings.update({ theme: 'dark' }), h.settings.update({ show_keys: true })]);
  });
  const stored = JSON.parse(readFileSync(join(p.data, 'settings.json'), 'utf8'));
  assert.equal(stored.theme, 'dark');
  assert.equal(stored.show_keys, true);
});

test('events reach every listener, one subscription per name, even when one throws', OPTIONS, async () => {
  const heard = await p.page(async (h) => {
    const seen = [];
    await h.listen('probe', () => {
      throw new Error('a broken listener');
    });
    await h.listen('probe', (payload) => seen.push(['second', payload]));
    await h.events.vodProgress((...args) => seen.push(['progress', ...args]));
    await h.events.clipProgress((...args) => seen.push(['clip', ...args]));
    const emit = (event, payload) => window.__LARKSPOOL_SHELL__.invoke('plugin:event|emit', { event, payload });
    await emit('probe', 1);
    await emit('vod-progress', [12, 3, 'transcribing', 0.5]);
    await emit('clip-progress', { id: 7, progress: 0.25 });
    await emit('probe', 2);
    await new Promise((resolve) => {
      const wait = () => (seen.length >= 4 ? resolve() : setTimeout(wait, 20));
      wait();
    });
    return seen;
  });
  assert.deepEqual(heard, [
    ['second', 1],
    ['progress', 12, 3, 'transcribing', 0.5],
    ['clip', 7, 0.25],
    ['second', 2],
  ]);
  const listens = (await sent('plugin:event|listen')).map((a) => a.event);
  assert.deepEqual(listens.filter((e) => e === 'probe'), ['probe']);
  // The answer cache listens to vod-progress from the start; the view added no subscription.
  assert.deepEqual(listens.filter((e) => e === 'vod-progress'), []);
});

test('key strokes find their actions; typing in a field is not for them', OPTIONS, async () => {
  await p.scene('keys');
  await p.keys('Shift', 'c');
  await p.keys('Ctrl', 'Shift', 'z');
  await p.keys(' ');
  await p.keys(Key.ARROW_LEFT);
  await p.keys('Alt', Key.ARROW_LEFT);
  await (await p.$('#typing')).click();
  await p.keys('k');
  const log = await waitFor(async () => {
    const l = await p.log();
    return l.length >= 6 && l;
  }, 'six strokes');
  assert.deepEqual(log, [
    { stroke: 'Shift+c', actions: ['captions.toggle'], handled: true },
    { stroke: 'Ctrl+Shift+z', actions: ['redo'], handled: true },
    { stroke: ' ', actions: ['play.toggle'], handled: true },
    { stroke: 'ArrowLeft', actions: ['seek.back5'], handled: true },
    { stroke: 'Alt+ArrowLeft', actions: ['nav.back'], handled: true },
    { stroke: 'k', actions: ['play.toggle'], handled: false },
  ]);
});

test('outside text in a toast is shown as text', OPTIONS, async () => {
  await p.scene('toast');
  const text = '<img src=x onerror="window.__pwned = 1"><b>Bold</b> “title”';
  await p.page((h, text) => h.toasts.error(text), text);
  const toast = await p.waitFor('.toast');
  assert.equal(await toast.getAttribute('role'), 'alert');
  assert.equal(await p.text('.toast .message'), text);
  assert.equal(await toast.getAttribute('title'), text);
  const inside = await p.page(() => [document.querySelectorAll('.toast img, .toast b').length, window.__pwned ?? null]);
  assert.deepEqual(inside, [0, null]);
  await p.screenshot('toast-error');
  await p.$('.toast button[aria-label="Dismiss"]').click();
  await waitFor(async () => (await p.page(() => document.querySelector('.toast'))) === null, 'the toast to go');

  // An action hides the toast, then runs.
  await p.page((h) => h.toasts.show('Removed “A”.', { label: 'Undo', run: () => window.__larkspool_log.push('undo') }));
  await (await p.waitFor('.toast .action')).click();
  assert.deepEqual(await p.log(), ['undo']);
  assert.equal(await p.page(() => document.querySelector('.toast')), null);
});
