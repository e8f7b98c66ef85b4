// The VOD page around a playing local video, 1400 px wide with the library shown (the chapters
// pane is a tab): where the library strip's chevron sits, the keyboard legend's link in both
// themes, selecting lines with Shift, lines reached and played from the keyboard, the Follow
// along button while the chapters tab is open, and the built-in player's box taking the shape
// of a video that isn't 16:9.
import assert from 'node:assert/strict';
import { join } from 'node:path';
import { after, before, test } from 'node:test';
import { Key, Program, makeMedia, needDisplay, settles, waitFor } from './program.mjs';
import { readyData, shot } from './screens.mjs';
import { titleArea } from './library-support.mjs';

needDisplay();

const OPTIONS = { timeout: 240_000 };
const SIZE = { width: 1400, height: 900 };
// Lines 10 s apart, each 4 s long.
const LINES = Array.from({ length: 80 }, (_, i) => [i * 10, i * 10 + 4, `Spoken line ${i}`]);

let p;
let vodId;
let wideId;

before(async () => {
  p = await Program.start({
    screen: SIZE,
    window: SIZE,
    prepare: (p) => {
      readyData(p, { settings: { show_keys: true } });
      const video = makeMedia(join(p.home, 'media', 'talk.mp4'), { seconds: 120 });
      const wide = makeMedia(join(p.home, 'media', 'wide.mp4'), { seconds: 20, size: '320x160' });
      [vodId, wideId] = p.seedLibrary({
        vods: [
          {
            title: 'Talk',
            duration: 800,
            lines: LINES,
            stretches: [[0, null, 'done']],
            chapters: [[0, 'Start', null], [300, 'Later', null]],
            highlights: [[20, 30, 'A laugh', 'funny', '', []]],
          },
          { title: 'Wide', duration: 20, lines: [[0, 4, 'A wide picture']], stretches: [[0, null, 'done']] },
        ],
      });
      p.exec(
        `UPDATE vods SET platform = 'local', platform_id = 'talk', url = '${video}', source_path = '${video}', chat = 'none' WHERE id = ${vodId};
         UPDATE vods SET platform = 'local', platform_id = 'wide', url = '${wide}', source_path = '${wide}', chat = 'none' WHERE id = ${wideId};`,
      );
    },
  });
  await (await titleArea(p, 'Talk')).click();
  await p.waitFor(`[data-slot="vod-page"][data-vod="${vodId}"] [data-vod-stage]`);
  await p.waitFor(`[data-slot="transcript"][data-vod="${vodId}"] .line`);
});

after(() => p?.close());

const themes = async (name) => {
  for (const theme of ['light', 'dark']) {
    await p.page((h, t) => h.theme.apply(t), theme);
    await shot(p, `${name}-${theme}`);
  }
  await p.page((h) => h.theme.apply('light'));
};

test("the library strip's chevron sits level with the middle of the player's stage", OPTIONS, async () => {
  const middles = () =>
    p.page(() => {
      const stage = document.querySelector('[data-vod-stage]').getBoundingClientRect();
      const chevron = document.querySelector('.library-edge .chevron').getBoundingClientRect();
      return [Math.round(stage.top + stage.height / 2), Math.round(chevron.top + chevron.height / 2)];
    });
  await waitFor(async () => {
    const [stage, chevron] = await middles();
    return Math.abs(stage - chevron) <= 1;
  }, 'the chevron level with the stage');
  // Pointed at, the chevron shows.
  await p.actions((a) => a.move({ origin: p.$('.library-edge'), x: 0, y: 0 }));
  await themes('vod-page-strip');
});

// WCAG's contrast ratio of two "rgb(r, g, b)" colours.
function contrast(a, b) {
  const lum = (c) => {
    const [r, g, bl] = c.match(/\d+(\.\d+)?/g).slice(0, 3).map((v) => {
      const s = Number(v) / 255;
      return s <= 0.03928 ? s / 12.92 : ((s + 0.055) / 1.055) ** 2.4;
    });
    return 0.2126 * r + 0.7152 * g + 0.0722 * bl;
  };
  const [x, y] = [lum(a), lum(b)].sort((m, n) => n - m);
  return (x + 0.05) / (y + 0.05);
}

test('the keyboard legend\'s "All controls ›" can be read in light and dark', OPTIONS, async () => {
  await p.waitFor('[data-legend] [data-all-controls]');
  for (const theme of ['light', 'dark']) {
    await p.page((h, t) => h.theme.apply(t), theme);
    const [colour, background] = await p.page(() => [
      getComputedStyle(document.querySelector('[data-all-controls]')).color,
      getComputedStyle(document.querySelector('[data-legend]')).backgroundColor,
    ]);
    assert.ok(contrast(colour, background) >= 4.5, `${theme}: ${colour} on ${background}`);
    await shot(p, `vod-page-legend-${theme}`);
  }
  await p.page((h) => h.theme.apply('light'));
  // The tests after this one work in the transcript, which the legend leaves little room.
  await p.page((h) => h.settings.update({ show_keys: false }));
  await waitFor(() => p.page(() => !document.querySelector('[data-legend]')), 'the legend hidden');
});

const line = (i) => p.driver.findElement({ xpath: `//button[contains(@class,'line')][.//span[normalize-space()='Spoken line ${i}']]` });
// A line brought into the transcript's view from below, clear of the pinned chapter header
// (a click from WebDriver would scroll it to the top, under the header), once it stands still
// there: a click plays its line, and the transcript following the playback may scroll late.
async function shown(i) {
  let last;
  let scroll = true;
  await waitFor(async () => {
    const now = await p.page((_h, text, scroll) => {
      const b = [...document.querySelectorAll('button.line')].find((e) => e.querySelector('.text')?.textContent === text);
      if (scroll) b.scrollIntoView({ block: 'end' });
      const r = b.getBoundingClientRect();
      const free = r.top >= 0 && r.bottom <= innerHeight && b.contains(document.elementFromPoint(r.left + r.width / 2, r.top + r.height / 2));
      return free ? `${r.left},${r.top}` : null;
    }, `Spoken line ${i}`, scroll);
    scroll = now === null;
    const still = now !== null && now === last;
    last = now;
    return still;
  }, `Spoken line ${i} standing in view`);
}
const selected = () => p.page((h) => h.marks.selection && [h.marks.selection.start, h.marks.selection.end]);

test('Shift and a click with no selection selects the clicked line alone', OPTIONS, async () => {
  await shown(1);
  await (await line(1)).click();
  await settles(() => p.page((h) => h.marks.selection), null);
  await shown(3);
  await p.actions((a) => a.keyDown(Key.SHIFT).click(line(3)).keyUp(Key.SHIFT));
  await settles(selected, [30, 34]);
  await themes('vod-page-shift-selected');
  // With a selection, Shift extends it from the line nearest its start.
  await shown(5);
  await p.actions((a) => a.keyDown(Key.SHIFT).click(line(5)).keyUp(Key.SHIFT));
  await settles(selected, [30, 54]);
  // A plain click plays its line and lets the selection go.
  await shown(2);
  await (await line(2)).click();
  await settles(() => p.page((h) => h.marks.selection), null);
});

test('the lines take the focus from the keyboard, and Enter plays the focused one', OPTIONS, async () => {
  const playing = () => p.page(() => document.querySelector('.row.playing .line .text')?.textContent ?? null);
  const focusedLine = () => p.page(() => (document.activeElement?.matches('button.line') ? document.activeElement.querySelector('.text').textContent : null));
  await p.page(() => [...document.querySelectorAll('button.line')].find((b) => b.querySelector('.text').textContent === 'Spoken line 6').focus());
  assert.equal(await focusedLine(), 'Spoken line 6');
  await p.keys(Key.TAB);
  await settles(focusedLine, 'Spoken line 7');
  await p.keys(Key.ENTER);
  await settles(playing, 'Spoken line 7');
  await shot(p, 'vod-page-line-focused-light');
});

test('Follow along stays with the lines: not over the chapters tab', OPTIONS, async () => {
  const follow = () => p.page(() => [...document.querySelectorAll('button.follow')].filter((b) => b.getClientRects().length > 0).length);
  // Played from its first line, then scrolled far from it.
  await shown(0);
  await (await line(0)).click();
  await waitFor(() => p.page(() => !!document.querySelector('.row.playing')), 'the line playing');
  await waitFor(async () => {
    // From the playing line in view to far from it: a scroll of the page's own (bringing the
    // line into view just after it played) is not the user leaving it, so this may take tries.
    await p.page(async () => {
      const body = document.querySelector('.main-column .body');
      const frame = () => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
      body.scrollTop = 0;
      await frame();
      body.scrollTop = body.scrollHeight;
      await frame();
    });
    return (await follow()) === 1;
  }, 'Follow along');
  await shot(p, 'vod-page-follow-along-light');
  await (await p.driver.findElement({ xpath: "//*[@role='tab'][normalize-space()='Chapters & highlights']" })).click();
  await p.waitFor('.tab-pane:not(.hidden)');
  await themes('vod-page-chapters-tab');
  await settles(follow, 0);
  await (await p.driver.findElement({ xpath: "//*[@role='tab'][normalize-space()='Transcript']" })).click();
  await settles(follow, 1);
});

test("the built-in player's box takes the shape of a 2:1 video, within the column and the picture's height", OPTIONS, async () => {
  await (await titleArea(p, 'Wide')).click();
  const box = '[data-slot="vod-page"] [data-stage="builtin"]';
  await p.waitFor(`${box} [data-builtin]`);
  const measured = () =>
    p.page((_h, s) => {
      const r = document.querySelector(s).getBoundingClientRect();
      const column = document.querySelector('.main-column').getBoundingClientRect();
      const most = document.querySelector('.main-column .measure').getBoundingClientRect().height;
      return { ratio: r.width / r.height, width: r.width, height: r.height, column: column.width, most };
    }, box);
  await waitFor(async () => Math.abs((await measured()).ratio - 2) < 0.02, 'the box at 2:1');
  const m = await measured();
  assert.ok(m.width <= m.column + 0.5 && m.height <= m.most + 0.5, JSON.stringify(m));
  // As tall as the picture may be: the column is wide enough for it.
  assert.ok(Math.abs(m.height - m.most) <= 1, JSON.stringify(m));
  await waitFor(() => p.page(() => !document.querySelector('[data-builtin] .poster')), 'the picture');
  await themes('vod-page-wide-picture');
});
