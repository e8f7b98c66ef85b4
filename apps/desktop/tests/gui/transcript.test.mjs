// The transcript with the chat beside it, the minimap and the timeline layers popover, in the
// real web view over a seeded library: a long transcript stays a short page, chat rows grow
// on request, the chat's states read plainly, outside text stays text.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, test } from 'node:test';
import { Key, Program, needDisplay, settles, waitFor } from './program.mjs';
import { readyData } from './screens.mjs';

needDisplay();

const OPTIONS = { timeout: 240_000 };
const LINES = 30_000;
const HOSTILE = '<img src=x onerror="window.__pwned=1">';
const BAD_COLOUR = 'red;background:url(https://example.com/tracker.png)';
// 300 lines 10 s apart: Ana, then Bo from 1000 s, Ana again from 2000 s.
const TALK = Array.from({ length: 300 }, (_, i) => [i * 10, i * 10 + 8, `Talk line ${i}`]);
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
    // Cast pictures go to a closed loopback port, never out to the picture host.
    env: { LARKSPOOL_AVATAR_URL: 'http://127.0.0.1:9' },
    prepare: (p) => {
      // Set up, so a reload shows the window with its library.
      readyData(p);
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
          { title: 'Talk', duration: 3000, lines: TALK, stretches: [[0, null, 'done']] },
          { title: 'Untouched', duration: 3600 },
        ],
      });
      write(
        p,
        `UPDATE vods SET chat = 'done' WHERE id = ${ids[0]};
         UPDATE vods SET chat = 'none' WHERE id IN (${ids[1]}, ${ids[3]}, ${ids[4]}, ${ids[5]});
         UPDATE segments SET speaker = CASE WHEN start >= 1000 AND start < 2000 THEN 'Bo' ELSE 'Ana' END WHERE vod_id = ${ids[4]};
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

// Rows coming into the page are drawn in the elements of rows leaving it: after far jumps
// back and forth, each row shows its own line, is measured as itself, and stands where the
// one before it ends.
test('rows drawn again after far jumps show their own lines, edge to edge', OPTIONS, async () => {
  await openTranscript(ids[0]);
  await p.waitFor('.row .line');
  const rows = () =>
    p.page(() => {
      const list = [...document.querySelectorAll('.transcript .row')].sort((a, b) => a.dataset.index - b.dataset.index);
      const wrong = [];
      for (let k = 0; k < list.length; k++) {
        const line = list[k].querySelector('.line');
        if (line && line.querySelector('.text').textContent !== `Line ${Number(line.dataset.time) / 3} of the long stream`)
          wrong.push(`text of ${list[k].dataset.index}`);
        if (k === 0 || Number(list[k].dataset.index) !== Number(list[k - 1].dataset.index) + 1) continue;
        const a = list[k - 1].getBoundingClientRect();
        const b = list[k].getBoundingClientRect();
        if (Math.abs(b.top - a.bottom) > 1.5) wrong.push(`gap before ${list[k].dataset.index}`);
      }
      return list.length > 1 ? wrong : ['no rows'];
    });
  for (const f of [0, 0.5, 0, 0.9, 0.0004, 0]) {
    await p.page((_h, f) => {
      const s = document.querySelector('.scene .body');
      s.scrollTop = f * (s.scrollHeight - s.clientHeight);
    }, f);
    await settles(rows, []);
  }
});

// Until the count of rows drawn has stood still for a while: the margin has grown back.
async function drawnSettled() {
  const count = () => p.page(() => document.querySelectorAll('.transcript .row').length);
  let last = -1;
  let same = 0;
  await waitFor(async () => {
    const n = await count();
    same = n === last ? same + 1 : 0;
    last = n;
    return same >= 3;
  }, 'the rows drawn to stand still');
}

// A step of the scroll that redraws more rows than it keeps can move the kept ones in the
// page, and the engine takes the focus from an element it moves. The focused line keeps it
// while its row stays drawn, and gives it up with the row.
test('a focused line keeps the focus while its row stays drawn', OPTIONS, async () => {
  await openTranscript(ids[0]);
  await p.waitFor('.row .line');
  const focused = () => p.page(() => document.activeElement?.closest('.row')?.querySelector('.line .text')?.textContent ?? null);
  const lost = [];
  for (let k = 0; k < 6; k++) {
    // The line nearest the view's bottom gets the focus; the view then moves on past the
    // rows drawn below it, so most rows drawn are new and the focused one is kept.
    await p.page((_h, k) => {
      const s = document.querySelector('.scene .body');
      s.scrollTop = (0.3 + 0.05 * k) * (s.scrollHeight - s.clientHeight);
    }, k);
    // Drawn again around the new place, the whole margin.
    await drawnSettled();
    const text = await p.page(() => {
      const s = document.querySelector('.scene .body');
      const box = s.getBoundingClientRect();
      const line = document.elementFromPoint(box.left + 200, box.bottom - 30)?.closest('.row')?.querySelector('.line');
      line.focus();
      return line.querySelector('.text').textContent;
    });
    assert.equal(await focused(), text);
    await p.page(() => {
      const s = document.querySelector('.scene .body');
      s.scrollTop += 1550;
    });
    await drawnSettled();
    const drawn = await p.page((_h, text) => [...document.querySelectorAll('.transcript .row .line .text')].some((t) => t.textContent === text), text);
    assert.ok(drawn, `the focused line is still drawn after step ${k}`);
    if ((await focused()) !== text) lost.push(k);
  }
  assert.deepEqual(lost, [], 'the steps after which the focused line had lost the focus');
  // Far away, its row leaves the page and the focus goes with it.
  await p.page(() => {
    const s = document.querySelector('.scene .body');
    s.scrollTop = s.scrollHeight;
  });
  await settles(focused, null);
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

test('the chapter and the speaker of the lines in view stay pinned under the header', OPTIONS, async () => {
  await p.page(async (h, id) => {
    await h.client.addMark(id, 0, 'chapter', 'Opening');
    await h.client.addMark(id, 1500, 'chapter', 'Second half');
    h.marks.open(id);
  }, ids[4]);
  await openTranscript(ids[4]);
  await p.waitFor('.row .divider');
  // Scrolls the list until the line starting at `time` is drawn, then puts it at the view's
  // top, under the header.
  const scrollTo = (time) =>
    waitFor(
      () =>
        p.page((_h, time) => {
          const s = document.querySelector('.scene .body');
          // As a wheel would: the list stops following the line playing.
          s.dispatchEvent(new WheelEvent('wheel'));
          const line = document.querySelector(`.line[data-time="${time}"]`);
          if (!line) {
            const drawn = [...document.querySelectorAll('.line[data-time]')].map((l) => Number(l.dataset.time));
            s.scrollTop += drawn.length && drawn[0] > time ? -600 : 600;
            return false;
          }
          const head = document.querySelector('.transcript .head').getBoundingClientRect().height;
          s.scrollTop += line.getBoundingClientRect().top - s.getBoundingClientRect().top - head;
          return true;
        }, time),
      `line ${time} drawn`,
    );
  const pinned = () =>
    p.page(() => {
      const head = document.querySelector('.transcript .head').getBoundingClientRect();
      const place = (el) => el && { text: el.textContent.replace(/\s+/g, ' ').trim(), top: Math.round(el.getBoundingClientRect().top - head.bottom) };
      return { chapter: place(document.querySelector('.pins .divider')), speaker: place(document.querySelector('.pins .speaker')) };
    });
  const line = (t) => `.line[data-time="${t}"]`;
  await scrollTo(500);
  await settles(pinned, { chapter: { text: 'Opening', top: 0 }, speaker: { text: 'A Ana 0:00', top: 44 } });
  // Keyboard scrolling and a line brought into view stop under the header and the pinned heads.
  await settles(
    () =>
      p.page(() => {
        const head = document.querySelector('.transcript .head').getBoundingClientRect().height;
        const pad = parseFloat(getComputedStyle(document.querySelector('.scene .body')).scrollPaddingTop);
        return pad >= head + 44;
      }),
    true,
  );
  await p.screenshot('transcript-pinned');
  await p.page((h) => h.theme.apply('dark'));
  await p.screenshot('transcript-pinned-dark');
  await p.page((h) => h.theme.apply('light'));

  // Within the second chapter Bo's lines began at its divider.
  await scrollTo(1700);
  await settles(pinned, { chapter: { text: 'Second half', top: 0 }, speaker: { text: 'B Bo 25:00', top: 44 } });

  // A click on the pinned head goes back to where Bo's lines start; on the divider, to the chapter.
  await p.$('.pins .speaker').click();
  // At the head or under it by less than a pixel: a row measured at a half pixel puts the rows
  // below it at half pixels, and the scroll stands on whole ones.
  const firstRowOnTop = (t) =>
    p.page((_h, s) => {
      const head = document.querySelector('.transcript .head').getBoundingClientRect();
      const row = document.querySelector(s)?.closest('.row');
      const d = row && row.getBoundingClientRect().top - head.bottom;
      return row ? d <= 0 && d > -1 : null;
    }, line(t));
  await settles(() => firstRowOnTop(1500), true);
  await settles(pinned, { chapter: null, speaker: null });
  await scrollTo(1700);
  await settles(async () => (await pinned()).chapter?.text, 'Second half');
  await p.$('.pins .divider').click();
  await settles(() => firstRowOnTop(1500), true);
});

test('dragging over lines selects them, and near the bottom scrolls on', OPTIONS, async () => {
  await p.page((h, id) => h.marks.open(id), ids[4]);
  await openTranscript(ids[4]);
  await p.waitFor('.line[data-time="60"]');
  const selection = () => p.page((h) => h.marks.selection);
  const played = () => p.page(() => window.__larkspool_log.filter((e) => e.play !== undefined).map((e) => e.play));
  await p.actions((a) =>
    a
      .move({ origin: p.$('.line[data-time="20"] .text') })
      .press()
      .move({ origin: p.$('.line[data-time="30"] .text') })
      .move({ origin: p.$('.line[data-time="60"] .text') }),
  );
  // While dragging, the lines between the ends are marked picked.
  await settles(() => p.page(() => [...document.querySelectorAll('.row.picked .line')].map((l) => Number(l.dataset.time))), [20, 30, 40, 50, 60]);
  await p.screenshot('transcript-dragging');
  await p.actions((a) => a.release());
  await settles(selection, { start: 20, end: 68 });
  // The click that ends the drag doesn't also play the last line.
  await settles(played, [20]);

  // Held near the bottom of the view, the drag scrolls the list on and takes the lines it brings.
  const top = () => p.page(() => document.querySelector('.scene .body').scrollTop);
  const before = await top();
  const [x, y, bottomLine] = await p.page(() => {
    const b = document.querySelector('.scene .body').getBoundingClientRect();
    const lines = [...document.querySelectorAll('.line[data-time]')].filter((l) => l.getBoundingClientRect().top < b.bottom);
    return [Math.round(b.left + 300), Math.round(b.bottom - 10), Number(lines.at(-1).dataset.time)];
  });
  await p.actions((a) =>
    a.move({ origin: p.$('.line[data-time="20"] .text') }).press().move({ x, y: y - 80 }).move({ x, y }),
  );
  await waitFor(async () => (await top()) > before + 400, 'the list scrolled by the drag');
  await p.actions((a) => a.release());
  const chosen = await selection();
  assert.equal(chosen.start, 20);
  assert.ok(chosen.end > bottomLine + 50, `the selection reaches past ${bottomLine}: ${JSON.stringify(chosen)}`);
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
  // Sent is not yet written: the program's own write must be done before the file is taken away.
  const written = () => {
    try {
      return readFileSync(join(p.data, 'layers.json'), 'utf8').includes('KEKW');
    } catch {
      return false;
    }
  };
  await waitFor(written, 'the term in the layers file');
  // A save still on its way may write the file again between the two steps: then again.
  await waitFor(() => {
    rmSync(join(p.data, 'layers.json'), { force: true });
    mkdirSync(join(p.data, 'layers.json', 'in-the-way'), { recursive: true });
    return true;
  }, 'the layers file taken away');
  writeFileSync(join(p.data, 'layers.json', 'in-the-way', 'x'), 'x');
  await field.sendKeys('LUL', Key.ENTER);
  await waitFor(async () => (await p.page(() => document.querySelector('[aria-label="Timeline layers"] .error-text')?.textContent ?? '')) !== '', 'the failure');
  await p.screenshot('layers-failed');
});

test('resting the pointer on a library row asks ahead, and the transcript opens from those answers', OPTIONS, async () => {
  await p.driver.navigate().refresh();
  await waitFor(() => p.page((h) => !!h), 'the harness again');
  const row = `[data-library] .row[data-key="${ids[0]}"]`;
  await p.waitFor(row);
  p.clearSent();
  const asked = (name) => p.sent(name).filter(({ args }) => args.vodId === ids[0]);
  await p.actions((a) => a.move({ origin: p.$(row) }).move({ origin: p.$(row), x: 3, y: 1 }));
  await waitFor(() => asked('chat_windows').length === 1, 'the first chat windows asked ahead');
  assert.equal(asked('list_marks').length, 1);
  assert.deepEqual(asked('transcript').map(({ args }) => args), [{ vodId: ids[0] }]);
  assert.equal(asked('transcript_stretches').length, 1);
  assert.deepEqual(asked('chat_overview').map(({ args }) => args), [{ vodId: ids[0], duration: LINES * 3, bins: 1000, events: true }]);

  await p.$(`${row} .title-area`).click();
  await p.waitFor(`[data-slot="transcript"][data-vod="${ids[0]}"] .row .message`);
  // Nothing it had asked ahead is asked again.
  assert.equal(asked('transcript').length, 1);
  assert.equal(asked('transcript_stretches').length, 1);
  assert.equal(asked('chat_overview').length, 1);
});

test('the cast: none while annotations are refused, and who is in the VOD once they answer', OPTIONS, async () => {
  await p.driver.navigate().refresh();
  await waitFor(() => p.page((h) => !!h), 'the harness again');
  const hasCast = () => p.page(() => !!document.querySelector('.transcript .cast-button'));
  await openTranscript(ids[2]);
  await waitFor(() => p.sent('vod_annotations').some(({ args }) => args.vodId === ids[2]), 'the annotations asked');
  await p.waitFor('.row .line');
  assert.equal(await hasCast(), false);
  assert.equal(await p.page(() => document.querySelector('.transcript .load-error')), null);

  // Annotations for "No chat" as the program gives them once it answers the command.
  await p.page(
    (_h, id, hostile) => {
      const fetch = window.fetch.bind(window);
      const cast = [
        { name: 'Ana', player: 'Ana2', aliases: [], role: 'streamer', account: { platform: 'twitch', login: 'ana' } },
        { name: hostile, player: null, aliases: [], role: 'tts', account: null },
      ];
      window.fetch = (url, init) =>
        String(url).endsWith('/vod_annotations') && JSON.parse(init.body).vodId === id
          ? Promise.resolve(new Response(JSON.stringify({ cast, activity: [], povs: [], contexts: [] }), { headers: { 'Content-Type': 'application/json' } }))
          : fetch(url, init);
    },
    ids[1],
    HOSTILE,
  );
  await openTranscript(ids[1]);
  const button = await p.waitFor('.transcript .cast-button');
  assert.equal((await button.getText()).replace(/\s+/g, ' ').trim(), 'Cast 2');
  assert.equal(await button.getAttribute('title'), "Who's in this VOD");
  await button.click();
  const panel = '[role="dialog"][aria-label="Cast"]';
  await p.waitFor(panel);
  const members = await p.page((_h, s) => [...document.querySelectorAll(`${s} li`)].map((li) => li.textContent.replace(/\s+/g, ' ').trim()), panel);
  // A voice's face is a sound-waves sign rather than an initial.
  assert.deepEqual(members, ['A Ana (Ana2) Streamer', `${HOSTILE} TTS`]);
  assert.equal(await p.page(() => !!window.__pwned), false);
  await p.screenshot('transcript-cast');
  await p.page((h) => h.theme.apply('dark'));
  await p.screenshot('transcript-cast-dark');
  await p.page((h) => h.theme.apply('light'));
});

test("an edit's transcript: its pieces' lines on the edit's own timeline, a speaker head at each piece", OPTIONS, async () => {
  const edit = await p.page(async (h, vod) => {
    const made = await h.client.createEdit();
    const id = made.edit?.id ?? made.id;
    await h.client.addRangeToEdit(id, vod, 100, 160, null, 0);
    await h.client.addRangeToEdit(id, vod, 1000, 1060, null, 1);
    // Bo again, 2 s after the piece before ends: one talk, were it not cut.
    await h.client.addRangeToEdit(id, vod, 1100, 1160, null, 2);
    window.__scene_edit = id;
    return id;
  }, ids[4]);
  p.clearSent();
  await p.scene('transcript');
  await p.waitFor('.transcript .row .line');
  const shown = () =>
    p.page(() => [...document.querySelectorAll('.transcript .line')].map((l) => `${l.querySelector('.time').textContent} ${l.querySelector('.text').textContent}`));
  const want = [10, 11, 12, 13, 14, 15, 100, 101, 102, 103, 104, 105, 110, 111, 112, 113, 114, 115].map(
    (n, i) => `${Math.floor(i / 6)}:${i % 6}0 Talk line ${n}`,
  );
  await settles(shown, want);
  const heads = () => p.page(() => [...document.querySelectorAll('.transcript .row .speaker')].map((h) => h.textContent.replace(/\s+/g, ' ').trim()));
  await settles(heads, ['A Ana 0:00', 'B Bo 1:00', 'B Bo 2:00']);
  assert.deepEqual(p.sent('edit_lines').map(({ args }) => args), [{ id: edit }]);
  assert.equal(p.sent('transcript').length, 0);
  assert.equal(await p.page(() => document.querySelectorAll('.transcript .gap').length), 0);
  assert.match(await headText(), /· 18 lines/);
  await p.screenshot('transcript-edit');
  await p.page(() => (window.__scene_edit = undefined));
});

test("chat windows that can't be had leave the rows edge to edge, as measured", OPTIONS, async () => {
  await p.driver.navigate().refresh();
  await waitFor(() => p.page((h) => !!h), 'the harness again');
  await p.page(() => {
    const fetch = window.fetch.bind(window);
    window.fetch = (url, init) => (String(url).endsWith('/chat_windows') ? Promise.reject(new TypeError('Load failed')) : fetch(url, init));
  });
  await openTranscript(ids[0]);
  await p.waitFor('.row .line');
  // Rows drawn while their chat was on its way were estimated with it; once it can't come,
  // each stands as tall as it is, the next starting where it ends.
  const gaps = () =>
    p.page(() => {
      const rows = [...document.querySelectorAll('.transcript .row')].sort((a, b) => a.dataset.index - b.dataset.index);
      const out = [];
      for (let k = 1; k < rows.length; k++) {
        if (Number(rows[k].dataset.index) !== Number(rows[k - 1].dataset.index) + 1) continue;
        const a = rows[k - 1].getBoundingClientRect();
        const b = rows[k].getBoundingClientRect();
        if (Math.abs(b.top - a.bottom) > 1.5) out.push(rows[k].dataset.index);
      }
      return rows.length > 1 ? out.length : -1;
    });
  await settles(gaps, 0);
  await p.page(() => (window.__scene_vod = undefined));
});

test('an untranscribed VOD offers to transcribe it whole or from the playhead', OPTIONS, async () => {
  await p.page((h, id) => {
    h.marks.open(id);
    h.marks.now = 120;
  }, ids[5]);
  await openTranscript(ids[5]);
  await settles(() => p.text('.transcript .empty p'), 'Not transcribed yet.');
  assert.deepEqual(await p.page(() => [...document.querySelectorAll('.transcript .empty button')].map((b) => b.textContent.trim())), [
    'Transcribe the whole VOD',
    'Transcribe from here',
  ]);
  await p.screenshot('transcript-untranscribed');
  p.clearSent();
  await p.page(() => [...document.querySelectorAll('.transcript .empty button')].find((b) => b.textContent.includes('from here')).click());
  await settles(() => p.text('.heading'), 'From 2:00 for:');
  await p.screenshot('transcript-transcribe-from');
  await p.page((h) => h.theme.apply('dark'));
  await p.screenshot('transcript-transcribe-from-dark');
  await p.page((h) => h.theme.apply('light'));
  await (await p.waitFor('[data-choice="300"]')).click();
  const [asked] = await waitFor(() => p.sent('transcribe_stretch').length && p.sent('transcribe_stretch'), 'transcribe_stretch');
  assert.deepEqual(asked.args, { vodId: ids[5], start: 120, end: 420 });
  await p.page(() => (window.__scene_vod = undefined));
});
