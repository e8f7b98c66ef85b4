// The jobs bar over real renders: five edits of a VOD whose video is a real file, rendered by
// the program's own lane while the page records every state the bar goes through.
import assert from 'node:assert/strict';
import { existsSync } from 'node:fs';
import { test } from 'node:test';
import { Program, needDisplay, waitFor } from './program.mjs';
import { readyData, shot } from './screens.mjs';

needDisplay();

const OPTIONS = { timeout: 280_000 };
const EDITS = 5;
// Long enough for ffmpeg to report progress (twice a second) on a quick machine.
const SECONDS = 24;

test('five renders: the bar counts them down, the running one shows its progress, and the bar goes when they end', OPTIONS, async () => {
  let vod;
  const p = await Program.start({
    window: { width: 1280, height: 800 },
    screen: { width: 1280, height: 800 },
    prepare: (p) => {
      readyData(p, { settings: { theme: 'light' } });
      const { media } = p.seedData({ media: { 'stream.mp4': { seconds: SECONDS, size: '640x360' } } });
      [vod] = p.seedLibrary({ vods: [{ title: 'Stream', duration: SECONDS, channel: 'ann' }] });
      p.exec(`UPDATE vods SET source_path = '${media['stream.mp4']}' WHERE id = ${vod}`);
    },
  });
  try {
    // Generous: several programs start at once on a busy machine.
    await p.waitFor('[role="listbox"][aria-label="Library"] [role="option"]', 120_000);
    const edits = await p.page(async (h, vod, n, seconds) => {
      const ids = [];
      for (let i = 0; i < n; i++) {
        const made = await h.client.createEdit();
        const id = made.edit?.id ?? made.id;
        await h.client.addRangeToEdit(id, vod, 0, seconds, null, 0);
        ids.push(id);
      }
      return ids;
    }, vod, EDITS, SECONDS);

    // Every state of the bar, as the page draws it; the list opens as soon as the bar shows.
    await p.page(() => {
      const states = (window.__jobStates = []);
      let last = '';
      let opened = false;
      const note = () => {
        const toggle = document.querySelector('.jobs-bar .toggle');
        const list = document.querySelector('[role="list"][aria-label="Jobs"]');
        const state = toggle && {
          summary: toggle.getAttribute('aria-label'),
          busy: document.querySelector('.jobs-bar [role="progressbar"]')?.getAttribute('aria-valuenow') ?? null,
          rows: [...(list?.querySelectorAll('.job') ?? [])].map((r) => [r.dataset.job, r.querySelector('.line').textContent]),
          more: list?.querySelector('.more')?.textContent.trim() ?? null,
        };
        const text = JSON.stringify(state);
        if (text !== last) states.push(state);
        last = text;
        if (toggle && !opened) {
          opened = true;
          toggle.click();
        }
      };
      // Rows that cross each other on any frame, as they would when one slides over another.
      window.__crossed = [];
      const frame = () => {
        const rows = [...document.querySelectorAll('[role="list"][aria-label="Jobs"] .job')].map((r) => [r.dataset.job, r.getBoundingClientRect()]);
        for (let i = 1; i < rows.length; i++) {
          if (rows[i][1].top < rows[i - 1][1].bottom - 1) window.__crossed.push(`${rows[i - 1][0]} and ${rows[i][0]}`);
        }
        requestAnimationFrame(frame);
      };
      requestAnimationFrame(frame);
      new MutationObserver(note).observe(document.body, { subtree: true, childList: true, attributes: true, characterData: true });
    });
    const states = () => p.page(() => window.__jobStates);

    await p.page(async (h, ids) => {
      for (const id of ids) await h.client.renderEdit(id);
    }, edits);
    // A screenshot of the open list once a render has shown its progress.
    await waitFor(async () => (await states()).some((s) => s?.rows.some(([, line]) => /%$/.test(line))), 'a render with its progress', 120_000);
    await shot(p, 'jobs-rendering-light');
    await p.page((h) => h.theme.apply('dark'));
    await shot(p, 'jobs-rendering-dark');
    await p.page((h) => h.theme.apply('light'));

    const done = `SELECT count(*) FROM renders WHERE clip_id IN (${edits.join(',')}) AND status = 'ready'`;
    await waitFor(async () => p.query(done)[0][0] === EDITS && (await states()).at(-1) === null, 'every render, and the bar gone', 240_000);
    const seen = (await states()).filter((s) => s !== null);
    assert.equal((await states()).at(-1), null);
    assert.equal(await p.page(() => !!document.querySelector('[role="list"][aria-label="Jobs"]')), false, 'the list closed with the bar');

    // With all five queued: one running row, two waiting and "2 more".
    const full = seen.find((s) => s.summary === `Jobs: Rendering ${EDITS} edits` && s.rows.length === 3);
    assert.ok(full, JSON.stringify(seen));
    assert.match(full.rows[0][1], /^Rendering/);
    assert.deepEqual(full.rows.slice(1).map(([, line]) => line), ['Waiting', 'Waiting']);
    assert.equal(full.more, '2 more');

    // The count only goes down, to the last one.
    const counts = seen.map((s) => Number(/Rendering (\d+) edits?$/.exec(s.summary)?.[1]));
    const from = counts.indexOf(EDITS);
    assert.ok(counts.slice(from).every((n, i, all) => i === 0 || n <= all[i - 1]), JSON.stringify(counts));
    assert.equal(counts.at(-1), 1);
    assert.equal(seen.at(-1).summary, 'Jobs: Rendering 1 edit');

    // Each running edit's line: "Rendering…" until it is measured, then whole percents that
    // only grow; the bar under the button follows the running one.
    const percents = new Map();
    for (const s of seen) {
      for (const [key, line] of s.rows) {
        if (line === 'Waiting') continue;
        const m = /^Rendering(?:…| · (\d+)%)$/.exec(line);
        assert.ok(m, line);
        if (m[1] === undefined) continue;
        const list = percents.get(key) ?? [];
        list.push(Number(m[1]));
        percents.set(key, list);
        const running = s.rows.filter(([, l]) => l !== 'Waiting');
        if (running.length === 1) assert.equal(s.busy, m[1], JSON.stringify(s));
      }
    }
    for (const [key, list] of percents) assert.ok(list.every((n, i) => i === 0 || n >= list[i - 1]), `${key}: ${list}`);
    assert.ok([...percents.values()].flat().some((n) => n > 0 && n < 100), JSON.stringify([...percents]));
    // Every edit ran in its turn, in the order queued.
    const ran = [];
    for (const s of seen) for (const [key, line] of s.rows) if (line !== 'Waiting' && ran.at(-1) !== key) ran.push(key);
    assert.deepEqual(ran, edits.map((id) => `edit-${id}`));

    // A new render puts the rows in their places at once: none ever crossed another.
    assert.deepEqual(await p.page(() => window.__crossed), []);

    for (const [file] of p.query(`SELECT file_path FROM renders WHERE clip_id IN (${edits.join(',')})`)) assert.ok(existsSync(file), file);
    await shot(p, 'jobs-done-light');
  } finally {
    await p.close();
  }
});
