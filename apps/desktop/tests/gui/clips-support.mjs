// What the clip bar's, copying's and carrying's GUI tests share: a program with a VOD of
// testsrc and espeak at 30 fps (cuts at 5 s and 10 s) and one whose file is gone, and ways to
// read the clip bar and the toast.
import { rmSync } from 'node:fs';
import { join } from 'node:path';
import { Program, makeMedia } from './program.mjs';
import { readyData } from './screens.mjs';
import { titleArea } from './library-support.mjs';

export async function clipProgram({ theme, width, height = 800, seconds = 20, size = '320x180', env }) {
  let ids;
  const p = await Program.start({
    env,
    window: { width, height },
    screen: { width: width + 200, height: height + 100 },
    prepare: (p) => {
      readyData(p, { settings: { theme } });
      const talk = makeMedia(join(p.home, 'media', 'talk.mp4'), {
        seconds,
        size,
        rate: 30,
        speech: 'one two three four five six seven eight',
      });
      const gone = makeMedia(join(p.home, 'media', 'gone.mp4'), { seconds: 6, rate: 30 });
      ids = p.seedLibrary({
        vods: [
          { title: 'Talk', duration: seconds, lines: [[0.5, 3, 'one two three'], [3, 6, 'four five six']], stretches: [[0, null, 'done']] },
          { title: 'Gone file', duration: 6 },
        ],
      });
      p.exec(
        `UPDATE vods SET platform = 'local', platform_id = 'talk', url = '${talk}', source_path = '${talk}' WHERE id = ${ids[0]};
         UPDATE vods SET platform = 'local', platform_id = 'gone', url = '${gone}', source_path = '${gone}' WHERE id = ${ids[1]};`,
      );
      rmSync(gone);
    },
  });
  for (const time of [5, 10]) await p.call('add_mark', { vodId: ids[0], time, kind: 'cut' });
  return { p, ids };
}

// The bar itself shows once it has something to show.
export async function openVod(p, title) {
  await (await titleArea(p, title)).click();
  await p.waitFor('[data-vod-stage]');
}

// A clip made on the bar in view as the page makes one (its answer shows it at once).
export const makeClip = (p, start, end) => p.page((h, start, end) => h.clips.make(start, end), start, end);

export const pills = (p) =>
  p.page(() =>
    [...document.querySelectorAll('.clip-bar .pill.clip')].map((e) => ({
      id: Number(e.dataset.clip),
      name: e.querySelector('.name')?.textContent ?? null,
      status: ['waiting', 'cutting', 'ready', 'error'].find((s) => e.classList.contains(s)),
      picked: e.classList.contains('picked'),
    })),
  );

export const toast = (p) => p.page(() => ({ message: document.querySelector('.toast .message')?.textContent ?? null, action: document.querySelector('.toast .action')?.textContent ?? null }));

// The real pointer's hand on the program's own display: pressed at `from` (a selector),
// moved 10 px to start a carry, then through `to` (selectors or screen points), each move
// followed by `at` (a check that waits for what the page shows there).
export async function press(p, selector) {
  const at = await p.screenPoint(selector);
  await p.mouse('mousemove', at.x, at.y);
  await p.mouse('mousedown', 1);
  await p.mouse('mousemove', at.x + 6, at.y + 6);
  await p.mouse('mousemove', at.x + 10, at.y + 10);
  return at;
}

export async function moveTo(p, where) {
  const at = typeof where === 'string' ? await p.screenPoint(where) : where;
  // Two steps: the page sees a move onto the target, not only a jump.
  await p.mouse('mousemove', at.x - 3, at.y - 3);
  await p.mouse('mousemove', at.x, at.y);
  return at;
}

export const carried = (p) =>
  p.page(() => {
    const front = document.querySelector('.carry .carry-ghost.front');
    return front ? { width: front.offsetWidth, label: front.querySelector('.carry-label')?.textContent ?? null, making: front.classList.contains('making') } : null;
  });
