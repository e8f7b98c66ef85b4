// The shared pieces every screen is made of, each alone on the page in the real web view:
// what they draw, where the focus goes, what keys and presses do.
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';
import { Button, Key, Origin, Program, needDisplay, settles, waitFor } from './program.mjs';

needDisplay();

const OPTIONS = { timeout: 120_000 };
let p;

before(async () => {
  p = await Program.start();
});

after(() => p?.close());

const focused = () => p.page(() => document.activeElement?.id || document.activeElement?.textContent?.trim() || null);
const gone = (selector, on = p) =>
  waitFor(async () => (await on.page((_h, s) => document.querySelector(s), selector)) === null, `${selector} to go`);
const exists = (selector) => p.page((_h, s) => document.querySelector(s) !== null, selector);

// Presses at one place and lets go at another, in steps a person's pointer would take.
function drag(a, from, to, button = Button.LEFT) {
  a.move({ origin: from.origin ?? Origin.VIEWPORT, x: from.x, y: from.y }).press(button);
  for (const f of [0.25, 0.5, 0.75, 1]) {
    a.move({ origin: Origin.VIEWPORT, x: Math.round(to.x0 + (to.x - to.x0) * f), y: Math.round(to.y0 + (to.y - to.y0) * f) });
  }
  a.release(button);
}

function centre(selector, on = p) {
  return on.page((_h, s) => {
    const b = document.querySelector(s).getBoundingClientRect();
    return { x: Math.round(b.left + b.width / 2), y: Math.round(b.top + b.height / 2) };
  }, selector);
}

test('the modal frame takes the focus, keeps it inside and gives it back', OPTIONS, async () => {
  await p.scene('modal');
  await p.$('#open-modal').click();
  await p.waitFor('[role="dialog"][aria-modal="true"]');
  assert.equal(await waitFor(async () => (await focused()) === 'field' && 'field', 'the first field'), 'field');
  await p.keys(Key.TAB);
  await p.keys(Key.TAB);
  assert.equal(await focused(), 'last');
  // The header's Close button is in the round, first.
  const onClose = () => p.page(() => document.activeElement?.getAttribute('aria-label') === 'Close');
  await p.keys(Key.TAB);
  assert.equal(await onClose(), true);
  await p.keys(Key.TAB);
  assert.equal(await focused(), 'field');
  await p.keys('Shift', Key.TAB);
  assert.equal(await onClose(), true);
  await p.keys('Shift', Key.TAB);
  assert.equal(await focused(), 'last');
  await p.screenshot('modal');

  // A press that starts in the dialog and ends on the backdrop leaves it open.
  const field = await centre('#field');
  await p.actions((a) => drag(a, field, { x0: field.x, y0: field.y, x: 5, y: 5 }));
  assert.ok(await exists('[aria-modal="true"]'), 'still open after a press that left the dialog');
  // A click on the backdrop closes it, and the focus goes back to the opener.
  await p.actions((a) => a.move({ origin: Origin.VIEWPORT, x: 5, y: 5 }).press().release());
  await gone('[aria-modal="true"]');
  assert.equal(await focused(), 'open-modal');

  // Nothing to focus: the dialog keeps the focus through Tab; Escape closes it.
  await p.$('#open-empty').click();
  await p.waitFor('[aria-modal="true"]');
  const onDialog = () => p.page(() => document.activeElement?.getAttribute('aria-label'));
  assert.equal(await waitFor(onDialog, 'the dialog to take the focus'), 'Nothing to focus');
  await p.keys(Key.TAB);
  assert.equal(await onDialog(), 'Nothing to focus');
  await p.keys(Key.ESCAPE);
  await gone('[aria-modal="true"]');
  assert.equal(await focused(), 'open-empty');
});

test('a press outside a press popover only closes it', OPTIONS, async () => {
  await p.scene('popover');
  const under = await centre('#under');
  await p.$('#anchor').click();
  await p.waitFor('#press-body');
  await p.actions((a) => a.move({ origin: Origin.VIEWPORT, ...under }).press().release());
  await gone('#press-body');
  assert.deepEqual(await p.log(), []);

  await p.$('#anchor').click();
  await p.waitFor('#press-body');
  await p.keys(Key.ESCAPE);
  await gone('#press-body');

  // A click popover stays open for clicks inside and lets an outside click act.
  await p.$('#click-anchor').click();
  await (await p.waitFor('#click-body')).click();
  assert.ok(await exists('#click-body'));
  await p.$('#under').click();
  await gone('#click-body');
  assert.deepEqual(await p.log(), ['under clicked']);
});

test('a menu is walked with keys, runs its choice after closing and gives the focus back', OPTIONS, async () => {
  await p.scene('menu');
  await p.$('#menu-anchor').click();
  await p.waitFor('[role="menu"]');
  assert.equal(await waitFor(async () => (await focused()) === 'Rename' && 'Rename', 'the first item'), 'Rename');
  const walk = [];
  for (const k of [Key.ARROW_UP, Key.HOME, Key.END, Key.ARROW_DOWN, Key.ARROW_DOWN]) {
    await p.keys(k);
    walk.push(await focused());
  }
  assert.deepEqual(walk, ['Remove', 'Rename', 'Remove', 'Rename', 'Copy <b>link</b>']);
  await p.screenshot('menu');
  await p.keys(Key.ENTER);
  await gone('[role="menu"]');
  await waitFor(async () => (await p.log()).length === 1, 'the choice to run');
  assert.deepEqual(await p.log(), ['ran Copy <b>link</b>']);
  assert.equal(await focused(), 'menu-anchor');
});

test('an edge strip toggles on a click, not on a drag', OPTIONS, async () => {
  await p.scene('strips');
  const strip = await p.$('.library-edge');
  assert.equal(await strip.getAttribute('title'), 'Library (Ctrl+Shift+B)');
  await strip.click();
  assert.equal(await strip.getAttribute('aria-expanded'), 'false');
  const at = await centre('.library-edge');
  await p.actions((a) => drag(a, at, { x0: at.x, y0: at.y, x: at.x, y: at.y + 10 }));
  assert.equal(await strip.getAttribute('aria-expanded'), 'false');
  // The click after it is the next toggle: the drag added none between them.
  await strip.click();
  await settles(() => p.log(), [false, true]);
});

test('icons, progress bars and the select box draw as they should', OPTIONS, async () => {
  await p.scene('pieces');
  const drawn = await p.page(() => {
    const icon = document.querySelector('#icon-box svg');
    const bar = (id) => {
      const el = document.querySelector(`#${id} [role="progressbar"]`);
      return [el.getAttribute('aria-valuenow'), Math.round(el.firstElementChild.getBoundingClientRect().width), Math.round(el.getBoundingClientRect().width)];
    };
    return { icon: [icon.getBoundingClientRect().width, icon.querySelectorAll('path').length], over: bar('over'), under: bar('under-zero') };
  });
  assert.deepEqual(drawn.icon, [20, 0]);
  assert.equal(drawn.over[0], '130');
  assert.equal(drawn.over[1], drawn.over[2]); // filled completely
  assert.deepEqual([drawn.under[0], drawn.under[1]], ['-20', 0]);
});

test('a rubber band selects the rows it touches; a click on empty space clears', OPTIONS, async () => {
  await p.scene('band');
  const list = await p.page(() => {
    const b = document.querySelector('#band-list').getBoundingClientRect();
    return { left: Math.round(b.left), top: Math.round(b.top) };
  });
  const row = async (id) => centre(`[data-row="${id}"]`);
  const r1 = await row(1);
  const r3 = await row(3);
  const selected = () => p.$('#selected').getText();
  const empty = { x: list.left + 20 };

  await p.actions((a) => {
    a.move({ origin: Origin.VIEWPORT, x: empty.x, y: list.top + 10 }).press();
    a.move({ origin: Origin.VIEWPORT, x: empty.x + 60, y: r1.y });
    a.move({ origin: Origin.VIEWPORT, x: empty.x + 60, y: r3.y });
  });
  await p.waitFor('.select-box'); // shown while dragging
  await p.screenshot('band');
  await p.actions((a) => a.release());
  await settles(selected, '1,2,3');
  assert.ok(!(await exists('.select-box')));

  // With Shift the band adds.
  const r5 = await row(5);
  await p.actions((a) => {
    a.keyDown(Key.SHIFT);
    drag(a, { x: empty.x, y: r5.y + 20 }, { x0: empty.x, y0: r5.y + 20, x: empty.x + 60, y: r5.y });
    a.keyUp(Key.SHIFT);
  });
  await settles(selected, '1,2,3,5');

  // A band under 4 px draws nothing and counts as a click on empty space.
  await p.actions((a) => drag(a, { x: empty.x, y: list.top + 10 }, { x0: empty.x, y0: list.top + 10, x: empty.x + 2, y: list.top + 11 }));
  await settles(selected, '');
});

test('rows are dragged into a new order; a short drag is a click', OPTIONS, async () => {
  await p.scene('reorder');
  const r1 = await centre('[data-id="1"]');
  await p.actions((a) => drag(a, r1, { x0: r1.x, y0: r1.y, x: r1.x, y: r1.y + 3 }));
  assert.deepEqual(await p.log(), ['click 1']);

  await p.actions((a) => drag(a, r1, { x0: r1.x, y0: r1.y, x: r1.x, y: r1.y + 70 }));
  const order = await waitFor(async () => (await p.log())[1], 'the new order');
  assert.equal(order, '2,3,1,4');
  assert.deepEqual((await p.log()).slice(2), []); // the click that ended the drag went nowhere

  await p.$('[data-id="2"]').click(); // the first row now
  await p.keys('Alt', Key.ARROW_UP);
  await p.keys('Alt', Key.ARROW_DOWN);
  assert.deepEqual((await p.log()).slice(2), ['click 2', '3,2,1,4']);
});

test('the clip-format dialog asks, remembers its box and switches', OPTIONS, async () => {
  await p.scene('clipformat');
  await p.page((h) => h.clipFormat.show('refused', 3));
  const dialog = await p.waitFor('[aria-modal="true"][aria-label="DaVinci Resolve"]');
  assert.equal(
    await p.$('.question').getText(),
    "DaVinci Resolve can't open MP4 clips on Linux, so the clips weren't dropped there. MOV clips work.",
  );
  assert.equal(await waitFor(async () => (await focused()) === 'Switch to MOV' && 'Switch to MOV', 'the primary button'), 'Switch to MOV');
  await (await dialog.findElement({ css: 'input[type="checkbox"]' })).click();
  assert.match(await dialog.getText(), /You can turn it back on in Settings › Encoding\./);
  await p.keys(Key.ESCAPE); // closing otherwise answers no
  await gone('[aria-modal="true"]');
  assert.equal(await p.page((h) => h.clipFormat.shown ?? null), null);

  await p.page((h) => h.clipFormat.show('refused', 3, () => window.__larkspool_log.push('remade')));
  const again = await p.waitFor('[aria-modal="true"]');
  assert.equal(await (await again.findElement({ css: 'input[type="checkbox"]' })).isSelected(), false);
  await (await again.findElement({ css: 'button.primary' })).click();
  await p.waitFor('.toast .message');
  assert.equal(await p.text('.toast .message'), 'Clips are MOV now. Drag them again from the clip bar.');
  assert.deepEqual(await p.log(), ['remade']);
});

// A popover in every row of a long list must not cost window listeners per row.
test('a popover listens on the window only while open', OPTIONS, async () => {
  await p.page(() => {
    window.__listening = 0;
    const add = window.addEventListener.bind(window);
    const remove = window.removeEventListener.bind(window);
    // The popover is the scene's only user of window resizes.
    window.addEventListener = (type, f, o) => (type === 'resize' && window.__listening++, add(type, f, o));
    window.removeEventListener = (type, f, o) => (type === 'resize' && window.__listening--, remove(type, f, o));
  });
  await p.scene('popover');
  const listening = () => p.page(() => window.__listening);
  assert.equal(await listening(), 0);
  await p.$('#anchor').click();
  await p.waitFor('#press-body');
  assert.equal(await listening(), 1);
  await p.keys(Key.ESCAPE);
  await gone('#press-body');
  await waitFor(async () => (await listening()) === 0, 'the listeners to go');
});

// WebKitWebDriver lets go of a right button as a left one, and the engine then counts the right
// button as held for every later press: the right click gets a program of its own.
test('a right click outside a press popover closes it and still lands', OPTIONS, async () => {
  const own = await Program.start();
  try {
    await own.scene('popover');
    await own.$('#anchor').click();
    await own.waitFor('#press-body');
    const at = await centre('#under', own);
    await own.actions((a) => a.move({ origin: Origin.VIEWPORT, ...at }).press(Button.RIGHT).release(Button.RIGHT));
    await gone('#press-body', own);
    // Only the press is looked at: its release arrives as a left one.
    assert.equal((await own.log())[0], 'under context');
  } finally {
    await own.close();
  }
});
