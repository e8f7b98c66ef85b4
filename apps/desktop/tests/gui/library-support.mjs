// What the library column's GUI tests share: a program with five seeded VODs and ways to
// find its rows.
import { FIRST_SCREEN, Program, waitFor } from './program.mjs';
import { readyData } from './screens.mjs';

export const TITLES = ['One', 'Two', 'Three', 'Four', 'Five'];

export const rowTitles = (p) =>
  p.page(() => [...document.querySelectorAll('[role="listbox"][aria-label="Library"] [role="option"] .title')].map((t) => t.textContent));

// Often the first thing a test waits for after the start, so it allows as long as a first screen.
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
    FIRST_SCREEN,
  );

// Every state of the pending rows ([accessible name, line] each, top first) in the page's
// window.__pending, and every title the open row took in window.__opened, as they are drawn.
export const watchRows = (p) =>
  p.page(() => {
    const list = '[role="listbox"][aria-label="Library"]';
    const states = (window.__pending = []);
    const opened = (window.__opened = []);
    let last = '';
    new MutationObserver(() => {
      const rows = [...document.querySelectorAll(`${list} .row.pending`)].map((r) => [r.getAttribute('aria-label'), r.querySelector('.meta').textContent]);
      const text = JSON.stringify(rows);
      if (text !== last) states.push(rows);
      last = text;
      const open = document.querySelector(`${list} [role="option"].open .title`)?.textContent ?? null;
      if (open !== null && opened.at(-1) !== open) opened.push(open);
    }).observe(document.body, { subtree: true, childList: true, characterData: true, attributes: true });
  });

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
  await waitFor(async () => (await rowTitles(p)).length === 5, 'the five rows', FIRST_SCREEN);
  return { p, ids };
}
