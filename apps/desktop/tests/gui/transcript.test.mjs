// The transcript with the chat beside it, the minimap and the timeline layers popover, in the
// real web view over a seeded library: a long transcript stays a short page, chat rows grow
// on request, the chat's states read plainly, outside text stays text.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdirSync, rmSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, test } from 'node:test';
import { Key, Program, needDisplay, settles, waitFor } from './program.mjs';

needDisplay();

const OPTIONS = { timeout: 240_000 };
const LINES = 30_000;
const HOSTILE = '<img src=x onerror="window.__pwned=1">';
const BAD_COLOUR = 'red;background:url(https://example.com/tracker.png)';
let p;
let ids;

// Writes to the seeded library before the program opens it.
function write(p, sql) {
  const run = 'import sqlite3, sys\ndb = sqlite3.connect(sys.argv[1])\ndb.executescript(sys.argv[2])\ndb.commit()';
  execFileSync('python3', ['-c', run, join(p.data, 'library.sqlite'), sql]);
}

before(async () => {
  p = await Program.start({
    window: { width: 1100, height: 760 },
    prepare: (p) => {
      const lines = Array.from({ length: LINES }, (_, i) => [i * 3, i * 3 + 2, `Line ${i} of the long stream`]);
      // 250 messages beside line 10 (30–33 s), one hostile message, and a line's worth of chat.
      const chat = Array.from({ length: 250 }, (_, i) => [30 + i * 0.01, `viewer${i}`, `message ${i}`]);
      chat.push([3.5, HOSTILE, HOSTILE], [4, 'painted', 'hello']);
      const failed = Array.from({ length: 12_000 }, (_, i) => [i * 0.1, 'v', `m${i}`]);
      ids = p.seedLibrary({
        vods: [
          // Transcribed VODs carry the done stretch the program records with their lines.
          { title: 'Long stream', duration: LINES * 3, channel: 'ana', lines, chat, stretches: [[0, null, 'done']] },
          { title: 'No chat', duration: 120, lines: [[1, 2, 'hello']], stretches: [[0, null, 'done']] },
          { title: 'Stopped chat', duration: 1200, lines: [[1, 2, 'hello']], chat: failed, stretches: [[0, null, 'done']] },
          { title: 'Partly done', duration: 600, lines: [[10, 12, 'early words'], [100, 102, 'later words']], stretches: [[0, 300, 'done']] },
        ],
      });
      write(
        p,
        `UPDATE vods SET chat = 'done' WHERE id = ${ids[0]};
         UPDATE vods SET chat = 'none' WHERE id IN (${ids[1]}, ${ids[3]});
         UPDATE vods SET chat = 'failed', chat_error = 'fetch the chat: the site answered 503: Service Unavailable' WHERE id = ${ids[2]};
         UPDATE chat SET color = '${BAD_COLOUR}' WHERE author = 'painted';`,
      );
    },
  });
  await waitFor(() => p.page((h) => !!h), 'the harness');
});

after(() => p?.close());

// `holdTimeline`: get_timeline waits until the page's __release() lets it go.
async function openTranscript(vodId, holdTimeline = false) {
  await p.page(
    (_h, id, hold) => {
      window.__scene_vod = id;
      if (!hold) return;
      const fetch = window.fetch.bind(window);
      let release;
      const held = new Promise((r) => (release = r));
      window.__release = release;
      window.fetch = (url, init) => (String(url).endsWith('/get_timeline') ? held.then(() => fetch(url, init)) : fetch(url, init));
    },
    vodId,
    holdTimeline,
  );
  await p.scene('transcript');
  await p.waitFor('.transcript .head');
}

const rowCount = () => p.page(() => document.querySelectorAll('.transcript .row').length);
const headText = () => p.text('.transcript .head');

test('30,000 lines keep under 200 rows in the page while scrolling', OPTIONS, async () => {
  await openTranscript(ids[0]);
  await p.waitFor('.row .line');
  for (const f of [0.5, 1, 0]) {
    const wanted = await p.page((_h, f) => {
      const s = document.querySelector('.scene .body');
      s.scrollTop = f * (s.scrollHeight - s.clientHeight);
      return s.scrollTop;
    }, f);
    // The rows drawn are the ones in view: a line row lies across the middle of the view.
    await waitFor(
      () =>
        p.page(() => {
          const s = document.querySelector('.scene .body');
          const box = s.getBoundingClientRect();
          const el = document.elementFromPoint(box.left + 200, box.top + box.height / 2);
          return !!el?.closest('.row');
        }),
      `rows at ${wanted}`,
    );
    assert.ok((await rowCount()) < 200, `rows in the page at ${f}: ${await rowCount()}`);
  }
  await p.screenshot('transcript-long-end');
  const head = await headText();
  assert.match(head, /· 30000 lines/);

  // A search hit far down is brought to the middle of the view and lit.
  await p.page(() => window.__scene_reveal({ vod_id: 1, source: 'speech', id: 15001, time: 45_003 }));
  const lit = () =>
    p.page(() => {
      const el = document.querySelector('.line.lit-once');
      if (!el) return null;
      const s = document.querySelector('.scene .body').getBoundingClientRect();
      const r = el.getBoundingClientRect();
      return { text: el.querySelector('.text').textContent, inView: r.top > s.top && r.bottom < s.bottom };
    });
  await settles(lit, { text: 'Line 15001 of the long stream', inView: true });
  assert.ok((await rowCount()) < 200);
});

test('untranscribed rows follow the stretch records, not the lines', OPTIONS, async () => {
  const gaps = () => p.page(() => [...document.querySelectorAll('.transcript .gap')].map((g) => g.textContent.replace(/\s+/g, ' ').trim()));
  // A fully transcribed VOD has no untranscribed row beside its first line.
  await openTranscript(ids[0]);
  await p.waitFor('.row .line');
  assert.deepEqual(await gaps(), []);

  await openTranscript(ids[3]);
  await settles(gaps, ['5:00 – 10:00 · not transcribed · Transcribe']);
  assert.deepEqual(await p.page(() => [...document.querySelectorAll('.transcript .line .text')].map((t) => t.textContent)), ['early words', 'later words']);
  await p.screenshot('transcript-partly');
  p.clearSent();
  await p.$('.transcript .gap button').click();
  await waitFor(() => p.sent('transcribe_stretch').length === 1, 'the queued piece');
  assert.deepEqual(p.sent('transcribe_stretch')[0].args, { vodId: ids[3], start: 300, end: null });
  // The queued piece now carries its request: its button stops it.
  await waitFor(async () => (await gaps()).some((g) => g.endsWith('· Stop')), 'the request on the piece');
});

test('a row of 250 messages shows 8, then 208; outside text stays text', OPTIONS, async () => {
  await openTranscript(ids[0]);
  const busy = '.row:has(.more)';
  await p.waitFor(busy);
  const row = () =>
    p.page((_h, s) => {
      const r = document.querySelector(s) ?? document.querySelector('.row:has(.message[data-time^="30"])');
      return { shown: r.querySelectorAll('.message').length, more: r.querySelector('.more')?.textContent.trim() ?? null };
    }, busy);
  assert.deepEqual(await row(), { shown: 8, more: '242 more' });
  await p.$(`${busy} .more`).click();
  await settles(row, { shown: 208, more: '42 more' });

  // The hostile name and text show as written, and nothing ran.
  const hostile = await p.page((_h, text) => {
    const m = [...document.querySelectorAll('.message')].find((el) => el.textContent.includes(text));
    return m && { text: m.textContent.split(text).length - 1, images: m.querySelectorAll('img').length, pwned: !!window.__pwned };
  }, HOSTILE);
  assert.deepEqual(hostile, { text: 2, images: 0, pwned: false });
  // A colour with more than a colour in it is not used.
  const painted = await p.page(() => {
    const a = [...document.querySelectorAll('.message .author')].find((el) => el.textContent === 'painted');
    const style = getComputedStyle(a);
    return { coloured: a.classList.contains('coloured'), inline: a.getAttribute('style'), image: style.backgroundImage };
  });
  assert.deepEqual(painted, { coloured: false, inline: null, image: 'none' });
  await p.screenshot('transcript-chat');
  await p.page((h) => h.theme.apply('dark'));
  await p.screenshot('transcript-chat-dark');
  await p.page((h) => h.theme.apply('light'));
});

test('chat states: none and stopped partway', OPTIONS, async () => {
  await openTranscript(ids[1]);
  await settles(async () => (await headText()).includes('No chat replay'), true);
  const toggle = await p.page(() => {
    const b = document.querySelector('.chat-toggle');
    return { disabled: b.disabled, title: b.title };
  });
  assert.deepEqual(toggle, { disabled: true, title: 'This VOD has no chat replay' });

  await openTranscript(ids[2]);
  // The reason is the last part of the VOD's chat error, whatever the fetch at start left there.
  const { error, grouped } = await p.page(async (h, id) => ({
    error: (await h.client.listVods()).find((v) => v.id === id).chat_error,
    grouped: (12000).toLocaleString(),
  }), ids[2]);
  const last = error.split(': ').pop();
  const reason = last.length > 48 ? `${last.slice(0, 47)}…` : last;
  await settles(
    () => p.page(() => document.querySelector('.chat-status')?.textContent.replace(/\s+/g, ' ').trim() ?? null),
    `Chat stopped partway: ${reason} Try again`,
  );
  await p.driver.manage().window().setRect({ width: 640, height: 700 });
  await p.screenshot('transcript-narrow');
  await p.driver.manage().window().setRect({ width: 1100, height: 760 });
  const title = await p.page(() => document.querySelector('.chat-status').title);
  assert.equal(title, `${error}. ${grouped} messages fetched before it stopped; Try again fetches the rest.`);
});

test('the layers popover: loading, three shown at once, terms, a failed save', OPTIONS, async () => {
  // A fresh page, whose layers are not read yet; get_timeline waits until the test lets it go.
  await p.driver.navigate().refresh();
  await waitFor(() => p.page((h) => !!h), 'the harness again');
  await openTranscript(ids[0], true);
  await p.$('.transcript .timeline').click();
  const panel = '[role="dialog"][aria-label="Timeline layers"]';
  await p.waitFor(panel);
  assert.match(await p.text(panel), /Loading your layers…/);
  await p.page(() => window.__release());
  await waitFor(async () => !(await p.text(panel)).includes('Loading'), 'the layers');

  const layer = '[aria-label="Timeline layers"] .layer';
  const shownCount = () => p.page((_h, s) => document.querySelectorAll(`${s}:not(.hidden)`).length, layer);
  // Every layer that may show is shown, then one more is added.
  for (;;) {
    const clicked = await p.page((_h, s) => {
      const eye = [...document.querySelectorAll(s)].map((l) => l.querySelector('[aria-pressed]')).find((e) => e.getAttribute('aria-pressed') === 'false' && !e.disabled);
      eye?.click();
      return !!eye;
    }, layer);
    if (!clicked) break;
  }
  await settles(shownCount, 3);
  const count = await p.page((_h, s) => document.querySelectorAll(s).length, layer);
  await p.$(`${panel} .add-layer`).click();
  await settles(() => p.page((_h, s) => document.querySelectorAll(s).length, layer), count + 1);
  const added = await p.page((_h, s) => {
    const l = [...document.querySelectorAll(s)].at(-1);
    const eye = l.querySelector('[aria-pressed]');
    return { name: l.querySelector('.name').value, hidden: l.classList.contains('hidden'), title: eye.title, disabled: eye.disabled };
  }, layer);
  assert.deepEqual(added, { name: 'New layer', hidden: true, title: '3 layers show at once; hide one first', disabled: true });
  await p.screenshot('layers-popover');
  await p.page((h) => h.theme.apply('dark'));
  await p.screenshot('layers-popover-dark');
  await p.page((h) => h.theme.apply('light'));

  const field = await p.$(`${panel} input[aria-label="Add a term to New layer"]`);
  assert.equal(await field.getAccessibleName(), 'Add a term to New layer');
  await field.sendKeys('KEKW,');
  const terms = () => p.page((_h, s) => [...[...document.querySelectorAll(s)].at(-1).querySelectorAll('.term')].map((t) => t.title), layer);
  await settles(terms, ['KEKW']);
  assert.equal(await p.page((_h, s) => [...document.querySelectorAll(s)].at(-1).querySelector('.add').value, layer), '');
  assert.equal(await p.label(`${panel} .layer:last-of-type .name`), 'Layer name');

  // The term was saved; then a layers file that can't be replaced: the failure shows in the
  // popover.
  const savedTerm = () =>
    p.sent('set_timeline').some(({ args }) => args.timeline.layers.at(-1)?.terms.some((t) => t.text === 'KEKW'));
  await waitFor(savedTerm, 'the saved term');
  rmSync(join(p.data, 'layers.json'), { force: true });
  mkdirSync(join(p.data, 'layers.json', 'in-the-way'), { recursive: true });
  writeFileSync(join(p.data, 'layers.json', 'in-the-way', 'x'), 'x');
  await field.sendKeys('LUL', Key.ENTER);
  await waitFor(async () => (await p.page(() => document.querySelector('[aria-label="Timeline layers"] .error-text')?.textContent ?? '')) !== '', 'the failure');
  await p.screenshot('layers-failed');
});
