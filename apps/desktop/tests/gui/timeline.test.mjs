// The VOD page's timeline in the real program, over local videos (testsrc with espeak-ng's
// speech, 30 frames a second) that the program's own player plays: seeking and picking with
// the pointer, dragging cuts and pulling them off, the mark keys and the mark editor, zooming
// with the wheel and the middle button, and the scrub picture from the storyboards and the
// player. Looked at light and dark, wide and narrow.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { join } from 'node:path';
import { after, before, test } from 'node:test';
import { FIRST_SCREEN, Key, makeMedia, needDisplay, Program, settles, waitFor } from './program.mjs';
import { readyData, shot } from './screens.mjs';
import { titleArea } from './library-support.mjs';

needDisplay();

const OPTIONS = { timeout: 240_000 };
const FPS = 30;
const LONG = 120;
const SHORT = 9;
const BAR = '.timeline .scrubber';

// Seeded as local videos: their own chapters and highlights imported, the user's cuts and a
// highlight of their own (a star).
const MARKED = {
  title: 'Marked',
  duration: LONG,
  chapters: [[0, 'Opening', null], [60, 'Middle', '🎮']],
  highlights: [[80, 84, 'Big play', 'hype', 'Chat went wild', []]],
  marks: [['cut', 20, null], ['cut', 40, null], ['cut', 100, null], ['highlight', 110, 'Star note']],
};

// What its annotations say went on, drawn in the activity lane.
const MARKED_ACTIVITY = [{ start: 50, end: 70, kind: 'heist', name: 'Bank job' }];

function seedVideos(p, vods) {
  const ids = p.seedLibrary({ vods: vods.map(({ media, ...v }) => v) });
  const sql = vods
    .map((v, i) => {
      const file = makeMedia(join(p.home, 'media', `v${i}.mp4`), { seconds: v.duration, size: '320x180', rate: FPS, speech: 'one two three four five', lead: 1 });
      return `UPDATE vods SET platform = 'local', platform_id = 'v${i}', url = '${file}', source_path = '${file}' WHERE id = ${ids[i]};`;
    })
    .join('\n');
  p.exec(sql);
  return ids;
}

async function startOn(window, theme) {
  let ids;
  const p = await Program.start({
    window,
    screen: window,
    prepare: (p) => {
      readyData(p, { settings: { theme } });
      ids = seedVideos(p, [MARKED, { title: 'Short', duration: SHORT }]);
      p.exec(`INSERT INTO vod_annotations (vod_id, cast_members, activity, produced, imported_at, povs, contexts)
              VALUES (${ids[0]}, '[]', '${JSON.stringify(MARKED_ACTIVITY)}', NULL, 1, '[]', '[]');`);
    },
  });
  await p.waitFor('[role="option"] .title', FIRST_SCREEN);
  return { p, ids };
}

// Opens the VOD and waits until the program's player is open on it (its driver sets the
// volume once the open is answered) and the document store has its marks and length.
async function openVod(p, title, duration) {
  const opened = p.sent('player_set_volume').length;
  await (await titleArea(p, title)).click();
  await waitFor(() => p.sent('player_set_volume').length > opened, 'the player open', 60_000);
  await p.waitFor(BAR);
  await waitFor(() => p.page((h, d) => h.marks.fps === 30 && h.marks.length === d && h.marks.read, duration), 'the player open on the VOD', 60_000);
}

// The bar's box and window, and the x of a time on it (viewport px).
async function barOf(p) {
  const b = await p.page((_h, s) => {
    const el = document.querySelector(s);
    const r = el.getBoundingClientRect();
    return { left: r.left, top: r.top, width: r.width, bottom: r.bottom, start: Number(el.dataset.viewStart), span: Number(el.dataset.span) };
  }, BAR);
  return { ...b, x: (t) => Math.round(b.left + ((t - b.start) / b.span) * b.width), t: (x) => b.start + ((x - b.left) / b.width) * b.span, y: Math.round(b.top + 30) };
}

const lastSeek = (p) => p.sent('player_seek').at(-1)?.args.time;
const marksOf = (p, vodId) => p.call('list_marks', { vodId });
const near = (a, b, eps = 1e-6) => Math.abs(a - b) <= eps;
const click = (p, x, y) => p.actions((a) => a.move({ x, y }).press().release());

let p;
let ids;

before(async () => {
  ({ p, ids } = await startOn({ width: 1440, height: 900 }, 'light'));
  await openVod(p, 'Marked', LONG);
});

after(async () => {
  await p?.close();
});

test('a click on empty bar seeks and selects nothing; on a chapter a quarter frame in; a cut only seeks', OPTIONS, async () => {
  const bar = await barOf(p);
  assert.equal(bar.span, LONG);
  // A cut picked first, so that selecting nothing shows.
  await click(p, bar.x(40), bar.y);
  await settles(() => p.page((h) => h.marks.selected !== null), true);
  p.clearSent();
  const x = bar.x(30);
  await click(p, x, bar.y);
  await waitFor(() => lastSeek(p) !== undefined, 'the seek');
  assert.ok(Math.abs(lastSeek(p) - bar.t(x)) < bar.span / bar.width, `seeked to ${lastSeek(p)}, pointed at ${bar.t(x)}`);
  assert.deepEqual(
    await p.page((h) => [h.marks.selected, h.marks.selection, document.querySelectorAll('.timeline .selected').length]),
    [null, null, 0],
  );

  // The chapter band, away from its start handle: a quarter frame into its first frame.
  const band = await p.page(() => {
    const el = [...document.querySelectorAll('.timeline [data-chapter]')].find((c) => c.textContent.includes('Middle'));
    const r = el.getBoundingClientRect();
    return { x: Math.round(r.left + r.width / 2), y: Math.round(r.top + r.height / 2), id: Number(el.dataset.chapter) };
  });
  p.clearSent();
  await click(p, band.x, band.y);
  await waitFor(() => lastSeek(p) !== undefined, 'the seek');
  assert.ok(near(lastSeek(p), 60 + 0.25 / FPS), `seeked to ${lastSeek(p)}`);
  await settles(() => p.page((h) => h.marks.selected), band.id);

  // A cut pressed and let go with 3 px of travel: a seek to it, no move.
  p.clearSent();
  await p.actions((a) => a.move({ x: bar.x(20), y: bar.y }).press().move({ x: bar.x(20) + 3, y: bar.y }).release());
  await waitFor(() => lastSeek(p) !== undefined, 'the seek');
  assert.ok(near(lastSeek(p), 20 + 0.25 / FPS), `seeked to ${lastSeek(p)}`);
  assert.equal(p.sent('move_mark').length, 0);
  assert.ok((await marksOf(p, ids[0])).some((m) => m.kind === 'cut' && near(m.start, 20, 1e-3)));
});

test('an activity under the pointer stays lit in its place, its name shown, while the pointer moves on it', OPTIONS, async () => {
  const box = () => p.page(() => {
    const el = document.querySelector('.timeline [data-activity="0"]');
    const r = el.getBoundingClientRect();
    return { top: r.top, height: r.height, lit: el.classList.contains('lit') };
  });
  const unlit = await box();
  assert.equal(unlit.lit, false);
  const at = await p.screenPoint('.timeline [data-activity="0"]');
  for (const dx of [0, 3, 6, 9]) {
    await p.mouse('mousemove', at.x + dx, at.y);
    await settles(() => p.text('.timeline .tip .head'), 'Heist: Bank job 0:50–1:10');
    assert.deepEqual(await box(), { ...unlit, lit: true }, `${dx} px on`);
  }
  await shot(p, 'timeline-activity-lit');
  await p.mouse('mousemove', at.x, at.y + 200);
  await settles(async () => (await box()).lit, false);
});

test('a cut pulled 61 px below the bar goes, and undo brings it back; back within 60 px it moves', OPTIONS, async () => {
  const bar = await barOf(p);
  const cutAt = async (t) => (await marksOf(p, ids[0])).find((m) => m.kind === 'cut' && near(m.start, t, 1e-3));
  const away = Math.round(bar.bottom + 61);
  await p.actions((a) => a.move({ x: bar.x(40), y: bar.y }).press().move({ x: bar.x(40), y: bar.y + 20 }).move({ x: bar.x(40), y: away }));
  await p.waitFor('.timeline .cut.away');
  await p.actions((a) => a.release());
  await waitFor(async () => !(await cutAt(40)), 'the cut gone');
  await p.page(() => document.activeElement?.blur());
  await p.keys('Ctrl', 'z');
  await waitFor(() => cutAt(40), 'the cut back');
  await p.waitFor('.toast');
  assert.match(await p.text('.toast .message'), /^Undone: Mark removed$/);

  // Away and back within 60 px: it moves to where it was let go.
  p.clearSent();
  const to = bar.x(50);
  await p.actions((a) =>
    a.move({ x: bar.x(40), y: bar.y }).press().move({ x: bar.x(40), y: away }).move({ x: to, y: Math.round(bar.bottom + 59) }).release(),
  );
  await waitFor(() => p.sent('move_mark').length === 1, 'the move');
  const moved = p.sent('move_mark')[0].args.time;
  assert.ok(near(moved * FPS, Math.round(moved * FPS)), `on a frame: ${moved}`);
  assert.ok(Math.abs(moved - bar.t(to)) < 1 / FPS + bar.span / bar.width, `moved to ${moved}, let go at ${bar.t(to)}`);
  await waitFor(() => cutAt(moved), 'the cut at its new place');
  assert.equal(await cutAt(40), undefined);

  // Two moves of one mark 1 ms apart: the second place wins.
  const id = (await cutAt(moved)).id;
  await p.page((h, id) => {
    void h.marks.move(id, 51);
    return new Promise((r) => setTimeout(r, 1)).then(() => h.marks.move(id, 52));
  }, id);
  await p.page((h) => h.pendingWrites.settled());
  assert.equal((await marksOf(p, ids[0])).find((m) => m.id === id).start, 52);
});

test('the mark keys: the editor takes the focus, Escape leaves nothing, Enter keeps the title', OPTIONS, async () => {
  const bar = await barOf(p);
  const chaptersNear = async (t) => (await marksOf(p, ids[0])).filter((m) => m.kind === 'chapter' && Math.abs(m.start - t) < 0.5);
  const focusIn = () => p.page(() => document.activeElement?.closest('.mark-editor') !== null && document.activeElement?.tagName === 'INPUT');
  // The player's reports say which frame is on the stage: paused, the playhead shows the asked
  // time only for a moment after the seek's answer, then the picture's, until the picture comes.
  await p.page((h) => {
    window.__shownAt = null;
    return h.events.playerTime((r) => (window.__shownAt = r.shown ?? null)).then(() => true);
  });
  await click(p, bar.x(70), bar.y);
  const asked = bar.t(bar.x(70));
  await waitFor(() => p.page((_h, t) => window.__shownAt !== null && Math.abs(window.__shownAt - t) < 0.5, asked), 'the picture at 1:10', 60_000);
  await waitFor(async () => Math.abs((await p.page((h) => h.marks.now)) - asked) < 0.5, 'the playhead at 1:10');
  const t = await p.page((h) => h.marks.now);

  // n, then Escape: no chapter is left.
  p.clearSent();
  await p.keys('n');
  await p.waitFor('[role="dialog"][aria-label="Chapter title"] .mark-editor');
  await settles(focusIn, true);
  assert.equal(await p.page(() => document.activeElement.placeholder), 'Chapter title');
  await waitFor(async () => (await chaptersNear(t)).length === 1, 'the chapter made');
  await p.keys(Key.ESCAPE);
  await settles(() => p.page(() => !!document.querySelector('.mark-editor')), false);
  await waitFor(() => p.sent('cancel_mark').length === 1, 'the mark taken back');
  await waitFor(async () => (await chaptersNear(t)).length === 0, 'no chapter left');

  // n, "Intro", Enter: the chapter stays with its title; undo walks "Text changed" then
  // "Chapter added".
  await p.keys('n');
  await settles(focusIn, true);
  assert.match(await p.text('.mark-editor .line'), /^Chapter at 1:1\d · Enter saves$/);
  await p.driver.switchTo().activeElement().sendKeys('Intro', Key.ENTER);
  await settles(() => p.page(() => !!document.querySelector('.mark-editor')), false);
  await waitFor(async () => (await chaptersNear(t))[0]?.text === 'Intro', 'the chapter titled');
  await settles(() => p.page((h) => document.activeElement === document.body || !document.activeElement?.closest('.mark-editor')), true);
  // Each undo's own toast: the one shown before the key may still be an earlier test's
  // "Undone: Mark removed".
  const undone = [];
  for (let i = 0; i < 2; i++) {
    const shown = await p.text('.toast .message');
    const before = p.sent('undo').length;
    await p.keys('Ctrl', 'z');
    await waitFor(() => p.sent('undo').length > before, 'the undo');
    undone.push(await waitFor(async () => {
      const text = await p.text('.toast .message');
      return text?.startsWith('Undone') && text !== shown ? text : null;
    }, 'the undo toast'));
  }
  assert.deepEqual(undone, ['Undone: Text changed', 'Undone: Chapter added']);
  await waitFor(async () => (await chaptersNear(t)).length === 0, 'the chapter undone');

  // A double-click on a chapter opens its editor; Escape keeps the chapter, since it was there.
  const band = await p.page(() => {
    const r = [...document.querySelectorAll('.timeline [data-chapter]')].find((c) => c.textContent.includes('Middle')).getBoundingClientRect();
    return { x: Math.round(r.left + r.width / 2), y: Math.round(r.top + r.height / 2) };
  });
  // Through the X server: its events carry their own times, so a loaded machine cannot split
  // the double-click in two.
  const [ox, oy] = await p.page(() => [screenX, screenY]);
  await p.mouse('mousemove', ox + band.x, oy + band.y, 'click', '--repeat', 2, '--delay', 60, 1);
  await settles(focusIn, true);
  assert.equal(await p.page(() => document.activeElement.value), 'Middle');
  await p.keys(Key.ESCAPE);
  await settles(() => p.page(() => !!document.querySelector('.mark-editor')), false);
  assert.equal((await chaptersNear(60)).length, 1);

  // m opens the highlight's editor.
  await p.keys('m');
  await p.waitFor('[role="dialog"][aria-label="Highlight note"] .mark-editor');
  await settles(focusIn, true);
  assert.equal(await p.page(() => document.activeElement.placeholder), 'What happens here (optional)');
  await shot(p, 'timeline-editor-wide-light');
  await p.keys(Key.ESCAPE);
  await settles(() => p.page(() => !!document.querySelector('.mark-editor')), false);
});

test('"." and "," move the selected cut a frame and the player follows; a held Delete removes one mark', OPTIONS, async () => {
  const bar = await barOf(p);
  const cuts = async () => (await marksOf(p, ids[0])).filter((m) => m.kind === 'cut');
  const first = (await cuts()).find((m) => near(m.start, 20, 1e-3));
  await click(p, bar.x(20), bar.y);
  await settles(() => p.page((h) => h.marks.selected), first.id);
  await p.page(() => document.activeElement?.blur());
  p.clearSent();
  await p.keys('.');
  await waitFor(() => p.sent('move_mark').length === 1, 'the move');
  assert.ok(near(p.sent('move_mark')[0].args.time, 601 / FPS));
  await waitFor(() => lastSeek(p) !== undefined && near(lastSeek(p), 601.25 / FPS), 'the player following');
  await p.keys(',');
  await p.keys(',');
  await waitFor(() => p.sent('move_mark').length === 3, 'two more moves');
  assert.ok(near(p.sent('move_mark')[2].args.time, 599 / FPS));
  await waitFor(() => near(lastSeek(p), 599.25 / FPS), 'the player following');
  await p.page((h) => h.pendingWrites.settled());
  assert.ok(near((await cuts()).find((m) => m.id === first.id).start, 599 / FPS));

  // Held down (the display repeats the key), Delete removes the selected cut only.
  const before = (await cuts()).length;
  await p.page(() => {
    window.__repeats = 0;
    window.addEventListener('keydown', (e) => e.key === 'Delete' && e.repeat && window.__repeats++);
  });
  p.clearSent();
  execFileSync('xdotool', ['keydown', 'Delete'], { env: p.env });
  await waitFor(() => p.page(() => window.__repeats >= 3), 'the key repeating');
  execFileSync('xdotool', ['keyup', 'Delete'], { env: p.env });
  await waitFor(() => p.sent('delete_mark').length === 1, 'one removal');
  await p.page((h) => h.pendingWrites.settled());
  assert.equal(p.sent('delete_mark').length, 1);
  assert.equal((await cuts()).length, before - 1);
  assert.equal((await cuts()).some((m) => m.id === first.id), false);
});

test('the wheel zooms e times around the pointer, never beyond the whole; a middle click shows it all', OPTIONS, async () => {
  // One wheel step over the bar: the window just before it and just after it, read in the
  // same turn, so that the playhead's following cannot come in between.
  const wheel = (x, y, deltaY) =>
    p.page(
      async (_h, s, x, y, deltaY) => {
        const el = document.querySelector(s);
        const read = () => ({ start: Number(el.dataset.viewStart), span: Number(el.dataset.span) });
        const before = read();
        el.dispatchEvent(new WheelEvent('wheel', { deltaY, clientX: x, clientY: y, bubbles: true, cancelable: true }));
        await Promise.resolve();
        return { before, after: read() };
      },
      BAR,
      x,
      y,
      deltaY,
    );
  let bar = await barOf(p);
  const x = Math.round(bar.left + bar.width * 0.3);
  const under = (v) => v.start + ((x - bar.left) / bar.width) * v.span;
  // The marks canvas draws the marks in the window, but for those kept as elements.
  const drawnAndWanted = () =>
    p.page((h, s) => {
      const el = document.querySelector(s);
      const start = Number(el.dataset.viewStart);
      const end = start + Number(el.dataset.span);
      const live = [h.marks.selected, h.marks.editing];
      const want = [...h.marks.list, ...h.marks.highlights].filter((m) => m.start >= start && m.start <= end && !live.includes(m.id));
      return [Number(el.querySelector('canvas.marks').dataset.drawn), want.length];
    }, BAR);
  const drawnAll = await waitFor(async () => {
    const [drawn, want] = await drawnAndWanted();
    return drawn === want && want >= 3 && want;
  }, 'every mark drawn');
  const zoomedIn = await wheel(x, bar.y, -450);
  await waitFor(async () => {
    const [drawn, want] = await drawnAndWanted();
    return drawn === want && want < drawnAll;
  }, 'only the marks in the window drawn');
  assert.ok(near(zoomedIn.after.span, zoomedIn.before.span * Math.exp(-1.5)), JSON.stringify(zoomedIn));
  assert.ok(near(under(zoomedIn.after), under(zoomedIn.before)), 'the time under the pointer stays');
  const out = await wheel(x, bar.y, 300);
  assert.ok(near(out.after.span, out.before.span * Math.E), JSON.stringify(out));
  assert.ok(near(under(out.after), under(out.before)), 'the time under the pointer stays');
  await shot(p, 'timeline-zoomed-wide-light');
  const whole = await wheel(x, bar.y, 300);
  assert.ok(whole.before.span * Math.E > LONG);
  assert.deepEqual(whole.after, { start: 0, span: LONG });

  // Zoomed in, a middle click shows the whole VOD again.
  await wheel(x, bar.y, -600);
  await settles(async () => (await barOf(p)).span < LONG, true);
  const [ox, oy] = await p.page(() => [screenX, screenY]);
  execFileSync('xdotool', ['mousemove', String(ox + x), String(oy + bar.y), 'click', '2'], { env: p.env });
  await settles(async () => [(await barOf(p)).start, (await barOf(p)).span], [0, LONG]);

  // A 9 s VOD cannot zoom.
  await openVod(p, 'Short', SHORT);
  bar = await barOf(p);
  assert.deepEqual(await wheel(x, bar.y, -300), { before: { start: 0, span: SHORT }, after: { start: 0, span: SHORT } });
  await openVod(p, 'Marked', LONG);
});

test('scrubbing shows storyboard pictures, the exact frame once the pointer rests, and over a star its name', OPTIONS, async () => {
  const bar = await barOf(p);
  const frame = () =>
    p.page(() => {
      const c = document.querySelector('.timeline .scrub-frame');
      return c && !c.classList.contains('none') ? { time: c.dataset.time ?? null, exact: c.dataset.exact } : null;
    });
  // The storyboard lane makes the pictures at start; sweeping the bar shows them.
  let sweep = 0;
  await waitFor(async () => {
    sweep = (sweep + 1) % 8;
    await p.actions((a) => a.move({ x: bar.x(5 + sweep * 12), y: bar.y }).move({ x: bar.x(6 + sweep * 12), y: bar.y }));
    const f = await frame();
    return f && f.time !== null && f.exact === 'false';
  }, 'a storyboard picture', 90_000);
  assert.ok(p.sent('storyboard_frame').length > 0);
  // Resting: the exact frame comes from the player.
  await settles(async () => (await frame())?.exact, 'true', 60_000);
  assert.ok(p.sent('player_preview').length > 0);
  await shot(p, 'timeline-scrub-wide-light');
  // Moving on draws storyboard pictures again.
  await p.actions((a) => a.move({ x: bar.x(90), y: bar.y }));
  await settles(async () => (await frame())?.exact, 'false');

  // Over the star (drawn on the bar's top edge at 1:50): no picture, the tip names the highlight.
  const star = { x: bar.x(110), y: Math.round(bar.top + 7) };
  await p.actions((a) => a.move({ x: star.x, y: star.y }));
  await settles(() => frame(), null);
  await settles(async () => (await p.text('.timeline .tip'))?.replace(/\s+/g, ' ').trim(), 'Star note 1:50');
  await shot(p, 'timeline-star-wide-light');
  await p.page((h) => h.theme.apply('dark'));
  await settles(() => p.page(() => document.documentElement.dataset.theme), 'dark');
  await shot(p, 'timeline-star-wide-dark');
  await p.page((h) => h.theme.apply('light'));
});

test('Ctrl+A over the timeline selects all of it; in the search box it is the box\'s own', OPTIONS, async () => {
  const bar = await barOf(p);
  await p.page((h) => h.marks.clearSelection());
  await p.actions((a) => a.move({ x: bar.x(50), y: bar.y }));
  await p.page(() => document.activeElement?.blur());
  await p.keys('Ctrl', 'a');
  await settles(() => p.page((h) => h.marks.selection), { start: 0, end: LONG });
  assert.equal(await p.page(() => window.getSelection().toString()), '', 'the page text stays unselected');
  await shot(p, 'timeline-all-selected');

  await p.page((h) => h.marks.clearSelection());
  const box = p.$('input[type="search"]');
  await box.click();
  await p.page(() => {
    const b = document.querySelector('input[type="search"]');
    b.value = 'words';
    b.setSelectionRange(5, 5);
  });
  await p.keys('Ctrl', 'a');
  await settles(() => p.page(() => {
    const b = document.querySelector('input[type="search"]');
    return [b.selectionStart, b.selectionEnd];
  }), [0, 5]);
  assert.equal(await p.page((h) => h.marks.selection), null);
  await p.page(() => {
    const b = document.querySelector('input[type="search"]');
    b.value = '';
    b.blur();
  });
});

test('a narrow dark window draws the whole timeline', OPTIONS, async () => {
  const { p: q } = await startOn({ width: 520, height: 800 }, 'dark');
  try {
    await openVod(q, 'Marked', LONG);
    // The library hidden, the main column has the window to itself.
    await q.keys('Ctrl', 'Shift', 'b');
    await settles(() => q.page(() => document.querySelector('.library-edge').getAttribute('aria-label')), 'Show the library');
    const box = await q.page(() => {
      const lanes = [...document.querySelectorAll('.timeline .chapter-lane, .timeline .scrubber')].map((e) => e.getBoundingClientRect());
      return { width: innerWidth, right: Math.max(...lanes.map((r) => r.right)), heights: lanes.map((r) => Math.round(r.height)) };
    });
    assert.ok(box.right <= box.width, `the timeline within the window: ${JSON.stringify(box)}`);
    assert.deepEqual(box.heights, [20, 48]);
    const bar = await barOf(q);
    await q.actions((a) => a.move({ x: bar.x(61), y: bar.y }));
    await shot(q, 'timeline-narrow-dark');
    await q.page((h) => h.theme.apply('light'));
    await settles(() => q.page(() => document.documentElement.dataset.theme), 'light');
    await shot(q, 'timeline-narrow-light');
  } finally {
    await q.close();
  }
});

test('zoomed out on a long VOD, its narrow chapters are drawn and still point, select, drag and open', OPTIONS, async () => {
  // 120 chapters of 5 minutes over 10 hours: about 10 px each on the lane.
  const LONG_VOD = 36000;
  const starts = Array.from({ length: 120 }, (_, i) => 150 + i * 300);
  let vodId;
  const q = await Program.start({
    window: { width: 1280, height: 800 },
    prepare: (q) => {
      readyData(q);
      [vodId] = q.seedLibrary({
        vods: [{ title: 'Many chapters', duration: LONG_VOD, stretches: [[0, null, 'done']], marks: starts.map((t, i) => ['chapter', t, `Part ${i}`]) }],
      });
    },
  });
  try {
    await waitFor(() => q.page((h) => !!h), 'the harness');
    await q.page((_h, id) => (window.__scene_vod = id), vodId);
    await q.scene('timeline');
    await waitFor(() => q.page(() => Number(document.querySelector('.chapter-lane canvas')?.dataset.drawn) === 120), 'every chapter drawn');
    assert.equal(await q.page(() => document.querySelectorAll('.timeline [data-chapter]').length), 0);
    const chapters = (await marksOf(q, vodId)).filter((m) => m.kind === 'chapter');
    const idAt = (t) => chapters.find((m) => m.start === t).id;
    const lane = await q.page(() => {
      const r = document.querySelector('.timeline .chapter-lane').getBoundingClientRect();
      return { left: r.left, width: r.width, y: Math.round(r.top + 10) };
    });
    const x = (t) => lane.left + (t / LONG_VOD) * lane.width;
    // In the page, at a lane point: a press (and a release, after a move of `dx` px) or a double-click.
    const press = (px, dx = 0) =>
      q.page(
        (_h, px, y, dx) => {
          const el = document.querySelector('.timeline .chapter-lane');
          const at = { clientY: y, button: 0, buttons: 1, bubbles: true, cancelable: true, pointerType: 'mouse', isPrimary: true };
          el.dispatchEvent(new PointerEvent('pointerdown', { ...at, clientX: px }));
          if (dx) window.dispatchEvent(new PointerEvent('pointermove', { ...at, clientX: px + dx }));
          window.dispatchEvent(new PointerEvent('pointerup', { ...at, clientX: px + dx, buttons: 0 }));
        },
        px,
        lane.y,
        dx,
      );

    // The pointer over a drawn band, away from its start: that chapter becomes an element, lit.
    await q.actions((a) => a.move({ x: Math.round(x(starts[10] + 150)), y: lane.y }));
    await settles(() => q.page((_h, id) => document.querySelector(`.timeline [data-chapter="${id}"]`)?.classList.contains('hovered') ?? false, idAt(starts[10])), true);
    await shot(q, 'timeline-chapters-drawn-light');
    await q.page((h) => h.theme.apply('dark'));
    await settles(() => q.page(() => document.documentElement.dataset.theme), 'dark');
    await shot(q, 'timeline-chapters-drawn-dark');
    await q.actions((a) => a.move({ x: 5, y: 700 }));

    // A press on a drawn band selects that chapter.
    await press(x(starts[40] + 150));
    await settles(() => q.page((h) => h.marks.selected), idAt(starts[40]));

    // A press on a drawn start drags it: 30 px on, about 840 s later.
    await press(x(starts[80]), 30);
    await waitFor(async () => {
      const moved = (await marksOf(q, vodId)).find((m) => m.id === idAt(starts[80]));
      return moved.start > starts[80] + 600 && moved.start < starts[80] + 1100;
    }, 'the chapter moved');

    // A double-click on a drawn band opens its editor.
    await q.page((_h, px, y) => {
      document.querySelector('.timeline .chapter-lane').dispatchEvent(new MouseEvent('dblclick', { clientX: px, clientY: y, bubbles: true }));
    }, x(starts[100] + 150), lane.y);
    await settles(() => q.page((h) => h.marks.editing), idAt(starts[100]));
  } finally {
    await q.close();
  }
});
