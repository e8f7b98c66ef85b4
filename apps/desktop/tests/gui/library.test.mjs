// The library column through the real program: picking rows by click and keys, moving a row,
// the paste box, removing a VOD after asking, and undo's toast.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { Key, needDisplay, settles, waitFor } from './program.mjs';
import { shot } from './screens.mjs';
import { TITLES, rowTitles, startWithFiveVods, titleArea } from './library-support.mjs';

needDisplay();

const OPTIONS = { timeout: 280_000 };
const picked = (p) =>
  p.page(() =>
    [...document.querySelectorAll('[role="option"][aria-selected="true"] .title')].map((t) => t.textContent),
  );
const pickedBar = (p) => p.page(() => document.querySelector('.picked-bar .count')?.textContent ?? null);
// Until the rows stop moving: the list shifts as the pointer comes over it after a pick.
async function rowsStill(p) {
  const boxes = () => p.page(() => [...document.querySelectorAll('[role="option"]')].map((o) => o.getBoundingClientRect().bottom).join());
  let last = await boxes();
  for (;;) {
    await new Promise((r) => setTimeout(r, 250));
    const now = await boxes();
    if (now === last) return;
    last = now;
  }
}
const focusedTitle = (p) => p.page(() => document.activeElement?.closest('[role="option"]')?.querySelector('.title')?.textContent ?? null);


test('rows are picked by clicks and keys, moved with Alt and the arrows, and let go with Escape', OPTIONS, async () => {
  const { p } = await startWithFiveVods('light', { width: 1280, height: 800 });
  try {
    assert.equal(await p.role('[aria-label="Library"]'), 'listbox');
    assert.equal(await p.page(() => document.querySelector('[aria-label="Library"]').getAttribute('aria-multiselectable')), 'true');
    const order = await rowTitles(p);
    assert.equal(order.length, 5);

    // Ctrl+Z with a VOD open and nothing done: the toast says so.
    await (await titleArea(p, order[0])).click();
    await p.waitFor(`[data-slot="transcript"]`);
    assert.deepEqual(await picked(p), [order[0]]);
    assert.equal(await pickedBar(p), null); // the open VOD alone is not a pick
    await p.keys('Ctrl', 'z');
    await settles(() => p.text('.toast .message'), 'Nothing to undo');

    // Ctrl-clicking two others picks three; the open one stays open.
    // Each pick is waited for, and the rows to stay put under the pointer before a click.
    for (const [i, t] of [order[2], order[3]].entries()) {
      const el = await titleArea(p, t);
      await p.actions((a) => a.move({ origin: el }));
      await rowsStill(p);
      await p.actions((a) => a.keyDown(Key.CONTROL).click(el).keyUp(Key.CONTROL));
      await settles(() => pickedBar(p), `${i + 2} VODs`);
    }
    assert.deepEqual(await picked(p), [order[0], order[2], order[3]]);
    assert.equal(await p.page(() => document.querySelector('[role="option"].open .title')?.textContent), order[0]);
    assert.equal(await p.label('.picked-bar button.clear'), 'Clear the selection');
    await shot(p, 'library-picked-light');

    // Escape lets them go; the open VOD stays.
    await (await titleArea(p, order[0])).click(); // the open row while picking: it alone, still open
    await settles(() => pickedBar(p), null);
    assert.equal(await p.page(() => document.querySelector('[role="option"].open .title')?.textContent), order[0]);
    for (const [i, t] of [order[1], order[4]].entries()) {
      const el = await titleArea(p, t);
      await p.actions((a) => a.move({ origin: el }));
      await rowsStill(p);
      await p.actions((a) => a.keyDown(Key.CONTROL).click(el).keyUp(Key.CONTROL));
      await settles(() => pickedBar(p), `${i + 2} VODs`);
    }
    await p.keys(Key.ESCAPE);
    await settles(() => pickedBar(p), null);
    assert.deepEqual(await picked(p), [order[0]]);

    // Shift+ArrowDown picks the next row without opening it.
    await (await titleArea(p, order[0])).sendKeys(Key.chord(Key.SHIFT, Key.ARROW_DOWN));
    await settles(() => picked(p), [order[0], order[1]]);
    assert.equal(await pickedBar(p), '2 VODs');
    assert.equal(await p.page(() => document.querySelector('[role="option"].open .title')?.textContent), order[0]);
    assert.equal(await focusedTitle(p), order[1]);
    await p.keys(Key.ESCAPE);
    await settles(() => pickedBar(p), null);

    // ArrowDown opens the next row.
    await (await titleArea(p, order[0])).sendKeys(Key.ARROW_DOWN);
    await settles(() => p.page(() => document.querySelector('[role="option"].open .title')?.textContent), order[1]);

    // Alt+ArrowUp on the first row does nothing; Alt+ArrowDown moves a row and keeps its focus.
    p.clearSent();
    await (await titleArea(p, order[0])).sendKeys(Key.chord(Key.ALT, Key.ARROW_UP));
    await (await titleArea(p, order[1])).sendKeys(Key.chord(Key.ALT, Key.ARROW_DOWN));
    const moved = [order[0], order[2], order[1], order[3], order[4]];
    await settles(() => rowTitles(p), moved);
    assert.equal(await focusedTitle(p), order[1]);
    await waitFor(() => p.sent('reorder_library').length === 1, 'one reorder sent');
    const kept = await p.call('library_order');
    assert.equal(kept.length, 5);

    // Ctrl+A with the pointer over the column picks every row.
    const list = await p.$('[aria-label="Library"]');
    await p.actions((a) => a.move({ origin: list, x: 0, y: 0 }));
    await p.page(() => document.activeElement instanceof HTMLElement && document.activeElement.blur());
    await p.keys('Ctrl', 'a');
    await settles(() => pickedBar(p), '5 VODs');
    await p.keys(Key.ESCAPE);
    await settles(() => pickedBar(p), null);

    // The order is the library's: a reload shows it again.
    await p.driver.navigate().refresh();
    await waitFor(async () => (await rowTitles(p)).length === 5, 'the rows again');
    assert.deepEqual(await rowTitles(p), moved);
  } finally {
    await p.close();
  }
});

test('the paste box keeps a refused link and its error, and takes typed keys', OPTIONS, async () => {
  const { p } = await startWithFiveVods('dark', { width: 900, height: 700 });
  try {
    const box = await p.$('input[aria-label="VOD link"]');
    assert.equal(await box.getAttribute('placeholder'), 'Paste a VOD link…');
    await box.click();
    await box.sendKeys('f');
    assert.equal(await p.page(() => document.querySelector('input[aria-label="VOD link"]').value), 'f');
    await p.page(() => {
      const input = document.querySelector('input[aria-label="VOD link"]');
      input.value = '';
      input.dispatchEvent(new Event('input', { bubbles: true }));
    });
    await box.sendKeys('http://example.com/v', Key.ENTER);
    await settles(() => p.text('.paste .error-line'), 'Larkspool only follows web links (https://…).');
    assert.equal(await p.page(() => document.querySelector('input[aria-label="VOD link"]').value), 'http://example.com/v');
    assert.equal(await p.text('.paste button[type="submit"]').then((t) => t.trim()), 'Add');
    await shot(p, 'library-paste-error-dark');
  } finally {
    await p.close();
  }
});

test('removing a VOD asks first, then clears its page and its Back place', OPTIONS, async () => {
  const { p, ids } = await startWithFiveVods('light', { width: 1280, height: 800 });
  try {
    const order = await rowTitles(p);
    await (await titleArea(p, order[1])).click();
    await (await titleArea(p, order[0])).click();
    await p.waitFor('[data-slot="transcript"]');
    const open = order[0];
    await p.page(() => document.querySelector('[role="option"].open button[aria-label="Remove"]').click());
    await p.pressInDialog('Return');
    await waitFor(() => p.sent('delete_vod').length === 1, 'delete_vod');
    const [{ args }] = p.sent('delete_vod');
    assert.equal(args.deleteVideo, false);
    assert.ok(ids.includes(args.id));
    await settles(() => rowTitles(p), order.filter((t) => t !== open));
    await settles(() => p.page(() => !!document.querySelector('[data-slot="transcript"]')), false);
    // Back now leads to the VOD that is still there.
    const back = await p.page(() => document.querySelector('button[aria-label="Back"]').title);
    assert.ok(!back.includes(open), back);
  } finally {
    await p.close();
  }
});

