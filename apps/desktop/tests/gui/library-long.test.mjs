// A library of ten thousand VODs through the real program: the column draws only the rows near
// its view, and keys, picks and moves still reach every row. It reports how soon the first
// rows show and the frame times while scrolling, measured in the web view itself, against
// the frames of the same page standing still.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { Key, Program, needDisplay, settles, waitFor } from './program.mjs';
import { readyData, shot } from './screens.mjs';

needDisplay();

const OPTIONS = { timeout: 560_000 };
const N = 10_000;
const LIST = '[role="listbox"][aria-label="Library"]';

const options = (p) => p.page((_h, list) => document.querySelectorAll(`${list} [role="option"]`).length, LIST);
const pickedBar = (p) => p.page(() => document.querySelector('.picked-bar .count')?.textContent ?? null);
const focusedPlace = (p) => p.page(() => document.activeElement?.closest('[role="option"]')?.getAttribute('aria-posinset') ?? null);
const openPlace = (p) => p.page(() => document.querySelector('[role="option"].open')?.getAttribute('aria-posinset') ?? null);

const ms = (x) => `${Math.round(x)} ms`;

test('ten thousand VODs: the first rows come soon, few rows are in the page, and keys, picks and moves reach them all', OPTIONS, async (t) => {
  const p = await Program.start({
    prepare: (p) => {
      readyData(p, { settings: { theme: 'light' } });
      p.seedLibrary({ vods: Array.from({ length: N }, (_, i) => ({ title: `VOD ${i + 1}`, duration: 600 + i, channel: 'ann' })) });
    },
  });
  try {
    // The start's one pass over the VODs without a picture sends a `vod` event for each; once it
    // is over, the page starts again as it does on any later day.
    await waitFor(() => p.query('SELECT count(*) FROM vods WHERE thumb IS NULL')[0][0] === 0, 'the pictures pass', 200_000);
    await p.driver.navigate().refresh();
    await p.waitFor(`${LIST} [role="option"]`, 120_000);
    const marks = await waitFor(
      () =>
        p.page(() => {
          const at = (name) => performance.getEntriesByName(name)[0]?.startTime;
          const m = { listed: at('library-listed'), drawn: at('library-rows-drawn') };
          return m.listed !== undefined && m.drawn !== undefined && m;
        }),
      'the first rows drawn',
    );
    t.diagnostic(`first rows: ${ms(marks.drawn - marks.listed)} after the list came (goal: under 300 ms); ${ms(marks.drawn)} after the page began`);
    assert.ok((await options(p)) < 60, `${await options(p)} rows in the page`);
    assert.deepEqual(
      await p.page((_h, list) => {
        const first = document.querySelector(`${list} [role="option"]`);
        return [first.getAttribute('aria-setsize'), first.getAttribute('aria-posinset')];
      }, LIST),
      [String(N), '1'],
    );
    await shot(p, 'library-long-light');

    // Frames standing still, then while scrolling 150 px a frame, then jumping anywhere; on a
    // busy machine the page's frames may be slow, so the script may take long.
    await p.driver.manage().setTimeouts({ script: 240_000 });
    const frames = await p.page(
      (_h, list) =>
        new Promise((done) => {
          const el = document.querySelector(list);
          const kinds = { still: [], scroll: [], jump: [] };
          let most = 0;
          let last;
          let n = 0;
          // At most 20 s of it: on a busy machine frames are slow, and the numbers still tell.
          const end = performance.now() + 20_000;
          const step = (now) => {
            if (last !== undefined) {
              const kind = n <= 40 ? 'still' : n <= 140 ? 'scroll' : 'jump';
              kinds[kind].push(now - last);
            }
            last = now;
            most = Math.max(most, el.querySelectorAll('[role="option"]').length);
            n++;
            if (n > 40 && n <= 140) el.scrollTop += 150;
            else if (n > 140) el.scrollTop = ((n * 7919) % 97) / 97 * (el.scrollHeight - el.clientHeight);
            if (n < 155 && now < end) requestAnimationFrame(step);
            else {
              const sum = (list) => {
                const s = list.length ? [...list].sort((a, b) => a - b) : [NaN];
                return { median: s[s.length >> 1], p95: s[Math.floor(s.length * 0.95)], max: s[s.length - 1], over50: s.filter((x) => x > 50).length };
              };
              done({ still: sum(kinds.still), scroll: sum(kinds.scroll), jump: sum(kinds.jump), most, height: el.scrollHeight });
            }
          };
          requestAnimationFrame(step);
        }),
      LIST,
    );
    const line = (s) => `median ${ms(s.median)}, p95 ${ms(s.p95)}, max ${ms(s.max)}, ${s.over50} over 50 ms`;
    t.diagnostic(`frames standing still: ${line(frames.still)}`);
    t.diagnostic(`frames scrolling 150 px each (goal: none over 50 ms): ${line(frames.scroll)}`);
    t.diagnostic(`frames jumping anywhere: ${line(frames.jump)}`);
    assert.ok(frames.most < 60, `at most ${frames.most} rows in the page while scrolling`);
    assert.ok(frames.height > N * 50, `the list is as tall as its rows (${frames.height} px)`);

    // The rows are filled again as the list jumps: each shows its own VOD, and the rows put
    // by for later are out of the page and its accessibility tree.
    const titles = new Map(p.query('SELECT id, title FROM vods').map(([id, title]) => [String(id), title]));
    const shown = await p.page(
      (_h, list) =>
        [...document.querySelectorAll(`${list} [role="option"]`)].map((r) => [
          r.dataset.key,
          r.querySelector('.title').textContent,
          r.querySelector('[data-vod]').dataset.vod,
          r.checkVisibility(),
        ]),
      LIST,
    );
    assert.ok(shown.length > 5, `${shown.length} rows shown`);
    for (const [key, title, vod, visible] of shown) {
      assert.equal(title, titles.get(key), `the row of VOD ${key}`);
      assert.equal(vod, key);
      assert.ok(visible, `the row of VOD ${key} is visible`);
    }
    const spares = await p.page(
      (_h, list) => [...document.querySelectorAll(`${list} .row:not([role])`)].map((r) => r.checkVisibility()),
      LIST,
    );
    assert.ok(spares.every((v) => !v), 'the spare rows are hidden');

    // At the foot: the last row opens; ArrowUp opens the one above; Shift+ArrowUp picks on.
    await p.page((_h, list) => {
      const el = document.querySelector(list);
      el.scrollTop = el.scrollHeight;
    }, LIST);
    const last = await waitFor(
      () => p.driver.executeScript((n) => document.querySelector(`[role="option"][aria-posinset="${n}"] .title-area`), N),
      'the last row',
      120_000,
    );
    await last.click();
    await settles(() => openPlace(p), String(N), 120_000);
    await last.sendKeys(Key.ARROW_UP);
    await settles(() => openPlace(p), String(N - 1), 120_000);
    assert.equal(await focusedPlace(p), String(N - 1));
    await p.keys('Shift', Key.ARROW_UP);
    await settles(() => pickedBar(p), '2 VODs', 120_000);
    assert.equal(await focusedPlace(p), String(N - 2));
    await p.keys(Key.ESCAPE);
    await settles(() => pickedBar(p), null, 120_000);

    // The focused row stays in the page while the list is scrolled far from it, and keeps its
    // focus as the rows drawn around it come and go, frame after frame; its keys still work:
    // Alt+ArrowUp moves it and keeps its focus.
    const lost = await p.page(async (_h, list) => {
      const el = document.querySelector(list);
      const frame = () => new Promise((r) => requestAnimationFrame(r));
      const at = [];
      for (let j = 1; j <= 10; j++) {
        el.scrollTop = (((j * 7919) % 97) / 97) * (el.scrollHeight - el.clientHeight);
        for (let k = 0; k < 4; k++) await frame();
        if (!document.activeElement?.closest('[role="option"]')) at.push(j);
      }
      return at;
    }, LIST);
    assert.deepEqual(lost, [], 'the jumps after which the focused row had lost its focus');
    await p.page((_h, list) => (document.querySelector(list).scrollTop = 0), LIST);
    await settles(() => p.page((_h, list) => document.querySelector(list).scrollTop, LIST), 0, 120_000);
    assert.equal(await focusedPlace(p), String(N - 2));
    const moving = await p.page(() => document.activeElement.closest('[role="option"]').querySelector('.title').textContent);
    p.clearSent();
    await p.keys('Alt', Key.ARROW_UP);
    await waitFor(() => p.sent('reorder_library').length === 1, 'one reorder sent', 120_000);
    await settles(() => focusedPlace(p), String(N - 3), 120_000);
    assert.equal(await p.page(() => document.activeElement.closest('[role="option"]').querySelector('.title').textContent), moving);

    // Scrolled away a little at a time, as a wheel does, the focused row at the top keeps its
    // focus as it leaves the view, and its keys still work.
    await p.page((_h, list) => (document.querySelector(list).scrollTop = 0), LIST);
    const first = await waitFor(() => p.driver.executeScript(() => document.querySelector('[role="option"][aria-posinset="1"] .title-area')), 'the first row');
    await first.click();
    await settles(() => openPlace(p), '1', 120_000);
    await p.page(
      (_h, list) =>
        new Promise((done) => {
          const el = document.querySelector(list);
          let n = 0;
          const step = () => {
            el.scrollTop += 150;
            if (++n < 40) requestAnimationFrame(step);
            else done(true);
          };
          requestAnimationFrame(step);
        }),
      LIST,
    );
    await settles(() => p.page((_h, list) => document.querySelector(list).scrollTop >= 150 * 40 - 1, LIST), true, 120_000);
    assert.equal(await focusedPlace(p), '1');
    await p.keys(Key.ARROW_DOWN);
    await settles(() => openPlace(p), '2', 120_000);
    assert.equal(await focusedPlace(p), '2');

    // Ctrl+A over the column picks every row.
    const list = await p.$(LIST);
    await p.actions((a) => a.move({ origin: list, x: 0, y: 0 }));
    await p.page(() => document.activeElement instanceof HTMLElement && document.activeElement.blur());
    await p.keys('Ctrl', 'a');
    await settles(() => pickedBar(p), `${N} VODs`, 60_000);
    assert.ok((await options(p)) < 60);
    await shot(p, 'library-long-picked-light');
    await p.keys(Key.ESCAPE);
    await settles(() => pickedBar(p), null, 60_000);
  } finally {
    await p.close();
  }
});

test("a row's question acts on the VOD it named, though the row shows another by the answer", OPTIONS, async () => {
  let asked;
  const p = await Program.start({
    prepare: (p) => {
      readyData(p, { settings: { theme: 'light' } });
      // The newest VOD, the list's first row, is transcribed.
      const vods = Array.from({ length: 300 }, (_, i) => ({ title: `VOD ${i + 1}`, duration: 600 }));
      vods[299].stretches = [[0, null, 'done']];
      p.seedLibrary({ vods });
      [[asked]] = p.query('SELECT vod_id FROM vod_order ORDER BY position, vod_id DESC LIMIT 1');
      p.exec(`UPDATE vods SET status = 'done' WHERE id = ${asked}`);
    },
  });
  try {
    const title = p.query(`SELECT title FROM vods WHERE id = ${asked}`)[0][0];
    const again = `${LIST} [role="option"][data-key="${asked}"] .actions button`;
    const button = await waitFor(
      () => p.driver.executeScript((sel) => [...document.querySelectorAll(sel)].find((b) => b.textContent.trim() === 'Transcribe again'), again),
      'the row of the transcribed VOD',
      120_000,
    );
    p.clearSent();
    await button.click();
    await waitFor(() => p.sent('plugin:dialog|message').length === 1, 'the question');
    assert.ok(p.sent('plugin:dialog|message')[0].args.message.startsWith(`Transcribe “${title}” again?`));
    // While it is asked, the list scrolls a step at a time to its foot: every row made at the
    // top is given other VODs on the way.
    await p.page(
      (_h, list) =>
        new Promise((done) => {
          if (document.activeElement instanceof HTMLElement) document.activeElement.blur();
          const el = document.querySelector(list);
          const step = () => {
            el.scrollTop += 150;
            if (el.scrollTop + el.clientHeight < el.scrollHeight - 1) requestAnimationFrame(step);
            else done(true);
          };
          requestAnimationFrame(step);
        }),
      LIST,
    );
    await settles(
      () => p.page((_h, list, title) => [...document.querySelectorAll(`${list} .row .title`)].some((t) => t.textContent === title), LIST, title),
      false,
      120_000,
    );
    await p.pressInDialog('Return');
    await waitFor(() => p.sent('retranscribe_vod').length === 1, 'retranscribe_vod', 120_000);
    assert.deepEqual(p.sent('retranscribe_vod')[0].args, { id: asked, outdated: false });
  } finally {
    await p.close();
  }
});
