// The search through the real App: the box and its timer, the results and their count line,
// the chips and taking a filter back out, the filter popover, and transcribing what a scoped
// search could not look through.
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, test } from 'node:test';
import { Key, Program, needDisplay, settles, waitFor } from './program.mjs';
import { readyData, shot } from './screens.mjs';

needDisplay();

const OPTIONS = { timeout: 240_000 };
const BOX = 'input[type="search"]';

const LIBRARY = {
  vods: [
    {
      title: 'Morning stream',
      lines: [[10, 12, 'hello world again'], [60, 62, 'I said hello world']],
      chat: [[11, 'Ana B', 'hello world from chat'], [90, 'bo', 'unrelated']],
    },
    { title: 'Evening stream', lines: [[5, 7, 'hello world from two']] },
    { title: 'Ping stream', duration: 7000, lines: Array.from({ length: 600 }, (_, i) => [i * 10, i * 10 + 2, `ping number ${i}`]) },
    {
      title: 'Late stream',
      duration: 600,
      lines: [[10, 12, 'early words']],
      chat: [[400, 'cy', 'late night chat']],
      stretches: [[0, 300, 'done']],
    },
  ],
};

let p;
let ids;

before(async () => {
  p = await Program.start({
    prepare: (p) => {
      readyData(p);
      ids = p.seedLibrary(LIBRARY);
    },
  });
  await p.waitFor('.home h2');
});

after(() => p?.close());

const oneLine = (t) => (t ?? '').replace(/\s+/g, ' ').trim();
const boxValue = () => p.page((_h, s) => document.querySelector(s).value, BOX);

// Types over the box's text through the search key, which selects it.
async function typeSearch(text) {
  await p.keys('Ctrl', 'f');
  await waitFor(() => p.page(() => document.activeElement?.getAttribute('type') === 'search'), 'the focused box');
  await p.actions((a) => {
    for (const c of text) a.keyDown(c).keyUp(c);
  });
}

test('typed key by key, the box asks once, 120 ms after the last key, and shows the count', OPTIONS, async () => {
  await p.page((_h, s) => {
    window.__inputs = [];
    const box = document.querySelector(s);
    box.addEventListener('input', () => window.__inputs.push([Date.now(), box.value]));
  }, BOX);
  p.clearSent();
  await typeSearch('hello world');
  await waitFor(() => p.sent('search').some((c) => c.args.query === 'hello world'), 'the search');
  const inputs = await p.page(() => window.__inputs);
  assert.equal(inputs.length, 11);
  const searches = p.sent('search');
  // A search goes only once the keys paused for the whole delay; a slow machine may pause
  // mid-word, and the program may read a search late. The box's own listener runs before the
  // one above, so on a busy machine its timer starts a few ms before the recorded key: the
  // keys' gaps (under 60 ms) stay well below the margin.
  const paused = (i) => i === inputs.length - 1 || inputs[i + 1][0] - inputs[i][0] >= 100;
  for (const s of searches) {
    const from = inputs.some(([t, v], i) => v.trim() === s.args.query && s.at - t >= 100 && paused(i));
    assert.ok(from, `a search for “${s.args.query}” without a pause of the delay after it: ${JSON.stringify({ inputs, at: s.at })}`);
  }
  const gaps = inputs.slice(1).map(([t], i) => t - inputs[i][0]);
  const extra = searches.length - 1;
  assert.ok(extra <= gaps.filter((g) => g >= 115).length, JSON.stringify({ gaps, extra }));
  assert.deepEqual(searches.at(-1).args, {
    query: 'hello world',
    filter: { vodId: null, speech: true, chat: true, within: 20, from: null },
    typed: true,
  });

  await p.waitFor('[data-results] .summary');
  const hits = await p.page(() => document.querySelectorAll('[data-results] button.hit').length);
  assert.ok(hits >= 3, `${hits} hits`);
  assert.equal(oneLine(await p.text('[data-results] .summary')), `${hits} matches for “hello world” in 2 VODs`);
  // Both sources: transcript and chat side by side, under their headings.
  assert.deepEqual(await p.page(() => [...document.querySelectorAll('.columns.head .eyebrow')].map((e) => e.textContent)), ['Audio', 'Chat']);
  assert.equal(await p.label(BOX), 'Search');
  await shot(p, 'search-results-light-wide');
});

test('a box search overtaken by a newer one of the test asks again and shows no error', OPTIONS, async () => {
  // Right behind each box search the page sends one of the test's own.
  await p.page(() => {
    window.__overtaken = [];
    const fetch = window.__plainFetch ?? window.fetch.bind(window);
    window.__plainFetch = fetch;
    window.fetch = (url, init) => {
      const mine = String(url) === 'ipc://localhost/search' && !String(init?.body).includes('test-own');
      const answer = fetch(url, init);
      if (mine) {
        // Sent at once or a moment later, by turns: which one lands during the box's search
        // depends on how busy the program is.
        const own = () => fetch(url, { ...init, body: JSON.stringify({ query: 'test-own', filter: JSON.parse(init.body).filter, typed: true }) });
        const turn = (window.__turn = ((window.__turn ?? -1) + 1) % 4);
        if (turn === 0) void own();
        else setTimeout(own, [0, 1, 5][turn - 1]);
        const { query } = JSON.parse(init.body);
        void answer.then((r) => r.clone().text()).then((t) => t === 'overtaken by a newer search' && window.__overtaken.push(query));
      }
      return answer;
    };
  });
  try {
    // The searches of 600 lines last longest, and so are the likeliest to be overtaken.
    const words = ['hello', 'ping number', 'world', 'hello world', 'number', 'said hello', 'world again'];
    // Only the search of the whole word counts: one of its first letters, typed slowly, is
    // overtaken by the page's own next search and rightly not asked again.
    let query = null;
    for (let i = 0; i < 90 && query === null; i++) {
      p.clearSent();
      await p.page(() => (window.__overtaken = []));
      const typed = words[i % words.length];
      await typeSearch(typed);
      await waitFor(() => p.sent('search').filter((c) => c.args.query === typed).length >= 1, 'the box search');
      await p.waitFor('[data-results] .summary');
      await settles(async () => oneLine(await p.text('[data-results] .summary')).includes(`“${typed}”`), true);
      if ((await p.page(() => window.__overtaken)).includes(typed)) query = typed;
    }
    assert.ok(query !== null, 'no box search was overtaken');
    assert.equal(await boxValue(), query);
    // The overtaken search was asked again, and its answer shows.
    await waitFor(() => p.sent('search').filter((c) => c.args.query === query).length >= 2, 'the search asked again');
    await settles(async () => oneLine(await p.text('[data-results] .summary')).includes(`“${query}”`), true);
    assert.equal(await p.page(() => document.querySelector('.search-error')), null);
  } finally {
    await p.page(() => (window.fetch = window.__plainFetch));
  }
});

test('the chips show how the text reads: an open bracket, and a filter taken back out', OPTIONS, async () => {
  await typeSearch('(hello');
  await settles(async () => oneLine(await p.text('[aria-label="How the search reads"]')), "A bracket isn't closed: add a ).");
  assert.equal(await p.page(() => document.querySelector('[data-results]')), null);

  await typeSearch('hello from:"Ana B" world');
  const remove = 'button[aria-label=\'Remove from:"Ana B" from the search\']';
  await p.waitFor(remove);
  assert.equal(await p.label(remove), 'Remove from:"Ana B" from the search');
  await shot(p, 'search-chips-light');
  p.clearSent();
  await (await p.$(remove)).click();
  await settles(boxValue, 'hello world');
  await waitFor(() => p.sent('search').some((c) => c.args.query === 'hello world'), 'the search without the filter');
});

test("the chips' line keeps its room: what is under it stays put while typing", OPTIONS, async () => {
  const bodyTop = () => p.page(() => document.querySelector('.main-column .body').getBoundingClientRect().top);
  await typeSearch('hello');
  await settles(async () => oneLine(await p.text('[data-results] .summary')).includes('“hello”'), true);
  const before = await bodyTop();
  await typeSearch('hello -world');
  await p.waitFor('[aria-label="How the search reads"] .chip.not');
  await shot(p, 'search-chips-room-light');
  assert.equal(await bodyTop(), before);
  await typeSearch('hello');
  await settles(() => p.page(() => !document.querySelector('[aria-label="How the search reads"]')), true);
  assert.equal(await bodyTop(), before);
});

test('600 matches show the first 500 with a plus', OPTIONS, async () => {
  await typeSearch('ping');
  await settles(
    async () => oneLine(await p.text('[data-results] .summary')),
    '500+ matches for “ping” in 1 VOD. Showing the first 500; add a word to narrow it down',
  );
});

test('a clicked hit stays under the pointer while the player opens above the results', OPTIONS, async (t) => {
  await typeSearch('ping');
  await p.waitFor('[data-results] button.hit');
  const hit = '[data-results] button.hit[data-keep]';
  const page = '[data-slot="vod-page"]';
  // A hit in the middle of the scrolled body.
  await p.page(() => {
    const body = document.querySelector('.main-column .body');
    body.scrollTop = 3000;
    const box = body.getBoundingClientRect();
    const mid = [...body.querySelectorAll('button.hit')].find((b) => b.getBoundingClientRect().top > box.top + box.height / 2);
    mid.setAttribute('data-keep', '');
  });
  const before = await p.page((_h, s) => document.querySelector(s).getBoundingClientRect().top, hit);
  // Every frame from the press on: its time, the hit's top and the player's height. The page
  // keeps the hit in place on each frame for a second after the click, and only then: a busy
  // machine may lay the player out later, when nothing keeps the hit any more.
  await p.page(
    (_h, hit, page) => {
      const rec = (window.__kept = { press: null, click: null, frames: [] });
      addEventListener('pointerdown', () => (rec.press ??= performance.now()), { capture: true, once: true });
      addEventListener('click', () => (rec.click ??= performance.now()), { capture: true, once: true });
      const step = () => {
        const now = performance.now();
        const top = document.querySelector(hit)?.getBoundingClientRect().top ?? null;
        const height = document.querySelector(page)?.getBoundingClientRect().height ?? 0;
        rec.frames.push([now, top, height]);
        if (rec.press === null || now < rec.press + 3000) requestAnimationFrame(step);
        else rec.done = true;
      };
      requestAnimationFrame(step);
    },
    hit,
    page,
  );
  await p.actions((a) => a.move({ origin: p.$(hit) }).press().release());
  await p.waitFor(page);
  await waitFor(() => p.page((_h, s) => document.querySelector(s).getBoundingClientRect().height > 100, page), 'the player above');
  await waitFor(() => p.page(() => window.__kept.done), 'three seconds of frames after the press');
  const { press, click, frames } = await p.page(() => window.__kept);
  assert.ok(press !== null && click !== null, 'the press and the click were seen');
  assert.ok(frames.at(-1)[2] > 100, 'the player is open three seconds after the press');
  // The keeping's frames run from the click to the first frame a second after it. A frame is
  // read before the keeping moves the body in it, so a reading shows where the keeping put
  // the hit when the frame before was kept and the player has not changed since.
  const lastKept = frames.findIndex(([at]) => at >= click + 1000);
  const kept = (i) => i >= 0 && frames[i][0] >= click && (lastKept < 0 || i <= lastKept);
  const judged = click - press < 950 ? frames.filter((f, i) => i > 0 && kept(i - 1) && f[2] === frames[i - 1][2]) : [];
  const times = (list) => list.map(([at, top, height]) => [Math.round(at - press), top, height]);
  if (!judged.length) {
    t.diagnostic(`no frame shows the keeping (ms after the press, top, player height): ${JSON.stringify(times(frames))}`);
    return;
  }
  const moved = judged.filter(([, top]) => top === null || Math.abs(top - before) > 2);
  assert.deepEqual(times(moved), [], `the hit stays at ${before} while it is kept, of ${JSON.stringify(times(frames))}`);
  await shot(p, 'search-hit-kept-light');
});

test('no match in a partly transcribed VOD offers to transcribe the rest, which queues the gap', OPTIONS, async () => {
  const late = ids[3];
  await typeSearch('late night');
  const hit = `[data-results] [data-vod="${late}"] button.hit`;
  await p.waitFor(hit);
  // A double click opens the VOD and puts the results aside. A busy display may part its two
  // clicks too far for a double click: those only play, so the test clicks again.
  await waitFor(async () => {
    await p.actions((a) => a.doubleClick(p.$(hit)));
    return waitFor(() => p.page(() => !document.querySelector('[data-results]')), 'the results put aside', 5_000).catch(() => false);
  }, 'a double click on the hit', 60_000);
  await settles(async () => oneLine(await p.text('.filter-button .said')).startsWith('This VOD'), true);

  await typeSearch('zebra');
  await settles(async () => oneLine(await p.text('[data-results] .lead')), 'No matches for “zebra” in Late stream.');
  const note = oneLine(await p.text('[data-results] .none p:nth-of-type(3)'));
  assert.equal(note, 'Only chat and the transcribed parts are searched. Transcribe the rest');
  await shot(p, 'search-none-light');
  p.clearSent();
  await (await p.driver.findElement({ xpath: "//*[@data-results]//button[normalize-space()='Transcribe the rest']" })).click();
  await waitFor(() => p.sent('transcribe_stretch').length === 1, 'the queued gap');
  assert.deepEqual(p.sent('transcribe_stretch')[0].args, { vodId: late, start: 300, end: null });
});

test('the filter: one source always on and kept, the match window capped, names suggested', OPTIONS, async () => {
  await typeSearch('hello');
  const button = 'button[title="Change what this searches"]';
  await (await p.$(button)).click();
  const pop = '[role="dialog"][aria-label="Search filter"]';
  await p.waitFor(pop);
  assert.equal(await p.label(pop), 'Search filter');
  assert.equal(await p.page((_h, s) => document.querySelector(s).getAttribute('aria-expanded'), button), 'true');
  const choice = (name) => p.driver.findElement({ xpath: `//div[@aria-label='Search filter']//button[.//span[@class and normalize-space()='${name}']]` });
  const pressed = async (name) => (await choice(name)).getAttribute('aria-pressed');
  // The VOD opened from a hit is the scope; all VODs stay searched once chosen.
  assert.deepEqual([await pressed('This VOD'), await pressed('All VODs')], ['true', 'false']);
  await (await choice('All VODs')).click();
  await settles(async () => oneLine(await p.text(`${button} .said`)), 'All VODs, Audio & Chat');
  await (await choice('Chat')).click();
  await settles(async () => [await pressed('Audio'), await pressed('Chat')], ['true', 'false']);
  await (await choice('Audio')).click();
  await settles(async () => [await pressed('Audio'), await pressed('Chat')], ['false', 'true']);
  const kept = () => JSON.parse(readFileSync(join(p.data, 'choices.json'), 'utf8'))['larkspool.searchSources'];
  await waitFor(() => kept() === '{"audio":false,"chat":true}', 'the kept sources');

  // 90 min is more than the hour a match may span.
  p.clearSent();
  await (await p.driver.findElement({ xpath: "//label[normalize-space()='min']" })).click();
  const field = await p.$(`${pop} input[aria-label="Within"]`);
  await field.click();
  await p.keys('Ctrl', 'a');
  await p.actions((a) => a.keyDown('9').keyUp('9').keyDown('0').keyUp('0'));
  await waitFor(() => p.sent('search').at(-1)?.args.filter.within === 3600, 'a search within the hour');
  await settles(() => p.page((_h, s) => document.querySelector(s).value, `${pop} input[aria-label="Within"]`), '60');

  const from = await p.$(`${pop} input[aria-label="From whom"]`);
  await from.click();
  await p.keys('A');
  await waitFor(() => p.sent('author_suggestions').some((c) => c.args.prefix === 'A'), 'the suggestions');
  const names = `${pop} [role="listbox"]`;
  await p.waitFor(names);
  assert.equal(await p.label(names), 'Names');
  await settles(async () => oneLine(await p.text(`${names} [role="option"] .name`)), 'Ana B');
  await shot(p, 'search-filter-light');
  await p.keys(Key.ESCAPE);
});

test('a restart keeps the sources; transcribe-from at 50:00 of 56:40 queues to the end', OPTIONS, async () => {
  const choices = JSON.parse(readFileSync(join(p.data, 'choices.json'), 'utf8'));
  let long;
  const q = await Program.start({
    window: { width: 760, height: 700 },
    prepare: (q) => {
      readyData(q, { settings: { theme: 'dark' }, choices });
      [long] = q.seedLibrary({ vods: [{ title: 'Long stream', duration: 3400, lines: [[5, 7, 'hello there']], chat: [[6, 'Ana B', 'hello chat']] }] });
    },
  });
  try {
    await q.waitFor('.home h2');
    const button = 'button[title="Change what this searches"]';
    assert.equal(oneLine(await q.text(`${button} .said`)), 'All VODs, Chat only');
    await q.keys('Ctrl', 'f');
    await q.actions((a) => {
      for (const c of 'hello') a.keyDown(c).keyUp(c);
    });
    await q.waitFor('[data-results] .summary');
    await shot(q, 'search-results-dark-narrow');
    await (await q.$(button)).click();
    await q.waitFor('[aria-label="Search filter"]');
    await shot(q, 'search-filter-dark-narrow');
    await q.keys(Key.ESCAPE);

    await q.scene('transcribe-from');
    await (await q.waitFor('.opener')).click();
    const menu = '[role="dialog"][aria-label="Transcribe from 50:00"]';
    await q.waitFor(menu);
    const entries = () => q.page((_h, s) => [...document.querySelectorAll(`${s} [data-choice]`)].map((b) => [b.querySelector('.label').textContent, b.querySelector('.hint').textContent]), menu);
    assert.deepEqual(await entries(), [
      ['5 min', '50:00–55:00'],
      ['to the end', '50:00–56:40'],
      ['the whole VOD', '0:00–56:40'],
    ]);
    await shot(q, 'transcribe-from-dark');
    q.clearSent();
    await (await q.$(`${menu} [data-choice="end"]`)).click();
    await waitFor(() => q.sent('transcribe_stretch').length === 1, 'the queued stretch');
    assert.deepEqual(q.sent('transcribe_stretch')[0].args, { vodId: long, start: 3000, end: null });
    await waitFor(() => JSON.parse(readFileSync(join(q.data, 'choices.json'), 'utf8'))['larkspool.transcribeFor'] === 'end', 'the kept choice');
  } finally {
    await q.close();
  }
});
