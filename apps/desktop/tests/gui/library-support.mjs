// What the library column's GUI tests share: a program with five seeded VODs and ways to
// find its rows.
import { Program, waitFor } from './program.mjs';
import { readyData } from './screens.mjs';

export const TITLES = ['One', 'Two', 'Three', 'Four', 'Five'];

export const rowTitles = (p) =>
  p.page(() => [...document.querySelectorAll('[role="listbox"][aria-label="Library"] [role="option"] .title')].map((t) => t.textContent));

export const titleArea = (p, title) =>
  waitFor(
    () =>
      p.driver.executeScript(
        (t) =>
          [...document.querySelectorAll('[role="option"]')]
            .find((o) => o.querySelector('.title')?.textContent === t)
            ?.querySelector('.title-area') ?? null,
        title,
      ),
    `the row ${title}`,
  );

// The program on five VODs, started once all five rows show.
export async function startWithFiveVods(theme, window) {
  let ids;
  const p = await Program.start({
    window,
    screen: window,
    prepare: (p) => {
      readyData(p, { settings: { theme } });
      ids = p.seedLibrary({ vods: TITLES.map((title, i) => ({ title, duration: 600 + i, channel: 'ann' })) });
    },
  });
  await waitFor(async () => (await rowTitles(p)).length === 5, 'the five rows');
  return { p, ids };
}
