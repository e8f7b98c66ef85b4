// The VOD page around a playing local video, 1400 px wide with the library shown (the chapters
// pane is a tab): the keyboard legend's link in both themes.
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

before(async () => {
  p = await Program.start({
    screen: SIZE,
    window: SIZE,
    prepare: (p) => {
      readyData(p, { settings: { show_keys: true } });
      const video = makeMedia(join(p.home, 'media', 'talk.mp4'), { seconds: 120 });
      [vodId] = p.seedLibrary({
        vods: [
          {
            title: 'Talk',
            duration: 800,
            lines: LINES,
            stretches: [[0, null, 'done']],
            chapters: [[0, 'Start', null], [300, 'Later', null]],
            highlights: [[20, 30, 'A laugh', 'funny', '', []]],
          },
        ],
      });
      p.exec(`UPDATE vods SET platform = 'local', platform_id = 'talk', url = '${video}', source_path = '${video}', chat = 'none' WHERE id = ${vodId};`);
    },
  });
  await (await titleArea(p, 'Talk')).click();
  await p.waitFor(`[data-slot="vod-page"][data-vod="${vodId}"] [data-vod-stage]`);
  await p.waitFor(`[data-slot="transcript"][data-vod="${vodId}"] .line`);
});

after(() => p?.close());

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
});
