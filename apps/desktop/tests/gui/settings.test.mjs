// The settings window on the real program: the keyboard editor, the theme and the emote
// providers, the privacy switches, focus and names, and every section drawn in both themes.
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';
import { Key, needDisplay, settles, waitFor } from './program.mjs';
import { checkColours, closeSettings, openSettings, showSection, startReady, stored, storedWhen } from './settings-support.mjs';

needDisplay();

const OPTIONS = { timeout: 180_000 };
const SECTIONS = ['transcription', 'appearance', 'controls', 'storage', 'encoding', 'updates', 'privacy', 'help'];
let p;

before(async () => {
  p = await startReady({ settings: { theme: 'light' } });
});

after(() => p?.close());

const focusedLabel = () => p.page(() => document.activeElement?.getAttribute('aria-label') ?? null);
const exists = (selector) => p.page((_h, s) => !!document.querySelector(s), selector);
const gone = (selector) => waitFor(async () => !(await exists(selector)), `${selector} to go`);

test('opening the settings focuses the current section; sections keep their names', OPTIONS, async () => {
  await openSettings(p);
  await waitFor(async () => (await focusedLabel()) === 'Transcription', 'the current section to take the focus');
  assert.equal(await p.label('[aria-label="Settings sections"]'), 'Settings sections');
  await showSection(p, 'storage');
  await closeSettings(p);
  await openSettings(p);
  await waitFor(async () => (await focusedLabel()) === 'Storage', 'the section shown last to take the focus');
  assert.equal(await p.page(() => document.querySelector('[aria-current="true"]')?.dataset.section), 'storage');
});

test('Controls: a clash asks before taking a key; Replace moves it in one save', OPTIONS, async () => {
  await showSection(p, 'controls');
  const add = '[aria-label="Add a key to Play or pause"]';
  await p.$(add).click();
  assert.equal(await focusedLabel(), 'Press a key for Play or pause, or Escape to cancel');
  assert.equal(await p.role('[aria-label="Press a key for Play or pause, or Escape to cancel"]'), 'button');
  // Shift alone keeps the recorder waiting.
  await p.keys(Key.SHIFT);
  assert.equal(await p.text('[role="button"][aria-label^="Press a key for"]'), 'Press a key…');
  p.clearSent();
  await p.keys('m');
  const clash = await p.waitFor('.clash');
  assert.equal(await p.role('.clash'), 'alert');
  assert.match(await p.text('.clash'), /^M Used by Highlight here\.\s*Replace\s*Cancel$/);
  assert.equal(await focusedLabel(), 'Add a key to Play or pause');
  assert.deepEqual(p.sent('set_settings'), [], 'nothing saved before Replace');

  // Cancel leaves both as they were.
  await clash.findElement({ css: 'button:not(.primary)' }).click();
  await gone('.clash');
  assert.deepEqual(p.sent('set_settings'), []);

  await p.$(add).click();
  await p.keys('m');
  await (await p.waitFor('.clash button.primary')).click();
  const saved = await storedWhen(p, (s) => s.key_bindings['play.toggle'] && s.key_bindings, 'the replaced key');
  assert.deepEqual(saved, { 'mark.highlight': [], 'play.toggle': [' ', 'k', 'm'] });
  assert.equal(p.sent('set_settings').length, 1, 'one save');

  // Escape changes nothing and gives the focus back to the add button.
  await p.$(add).click();
  await p.keys(Key.ESCAPE);
  await waitFor(async () => (await focusedLabel()) === 'Add a key to Play or pause', 'the focus back on the add button');
  assert.equal(await exists('[aria-modal="true"]'), true, 'Escape on the recorder leaves the settings open');

  // Shift+M records Shift+m (Mute's key, so it asks first).
  await p.$(add).click();
  await p.keys('Shift', 'M');
  await p.waitFor('.clash');
  assert.match(await p.text('.clash'), /^Shift\+M Used by Mute\./);
  await p.$('.clash button:not(.primary)').click();
});

test('Controls: Reset shows for changed actions only; the filter says when nothing matches', OPTIONS, async () => {
  await showSection(p, 'controls');
  const resets = () => p.page(() => [...document.querySelectorAll('[aria-label^="Reset "]')].map((b) => b.getAttribute('aria-label')));
  await settles(resets, ['Reset Play or pause', 'Reset Highlight here']);
  assert.equal(await p.page(() => document.querySelector('.reset-all').disabled), false);
  await p.$('[aria-label="Reset Highlight here"]').click();
  await storedWhen(p, (s) => !('mark.highlight' in s.key_bindings), 'Highlight here back to its defaults');
  await settles(resets, ['Reset Play or pause']);

  // Removing the last key leaves the action without keys, stored as an empty list.
  await p.$('[aria-label="Remove F from Full screen"]').click();
  await p.$('[aria-label="Remove F11 from Full screen"]').click();
  await storedWhen(p, (s) => s.key_bindings['fullscreen.toggle']?.length === 0, 'Full screen without keys');

  const filter = p.$('input[aria-label="Filter controls"]');
  await filter.sendKeys('ctrl');
  await settles(() => exists('[aria-label="Add a key to Undo"]'), true);
  assert.equal(await exists('[aria-label="Add a key to Play or pause"]'), false);
  await filter.clear();
  await filter.sendKeys('zzz');
  await settles(() => p.text('[data-pane="controls"] .hint'), 'No control matches “zzz”.');
  await filter.clear();
  await filter.sendKeys(Key.BACK_SPACE);
});

test('Appearance: Dark sets the theme; Alt+ArrowLeft moves a provider and keeps its focus', OPTIONS, async () => {
  await showSection(p, 'appearance');
  await p.$('[role="radiogroup"][aria-label="Theme"] [role="radio"]:nth-child(3)').click();
  await settles(() => p.page(() => document.documentElement.dataset.theme ?? null), 'dark');
  await storedWhen(p, (s) => s.theme === 'dark', 'the theme saved');

  const order = () => p.page(() => [...document.querySelectorAll('[data-provider]')].map((b) => b.dataset.provider));
  const first = await order();
  await p.$(`[data-provider="${first[1]}"]`).click(); // turns it on
  await p.keys('Alt', Key.ARROW_LEFT);
  await settles(order, [first[1], first[0], first[2]]);
  const saved = await storedWhen(p, (s) => s.emote_providers[0].id === first[1] && s.emote_providers, 'the new order');
  assert.equal(saved[0].on, true);
  assert.equal(await p.page(() => document.activeElement?.dataset.provider), first[1]);
  // At the left end nothing moves.
  await p.keys('Alt', Key.ARROW_LEFT);
  await settles(order, [first[1], first[0], first[2]]);
  // The move glides; a click while the buttons pass each other lands on the wrong one.
  await settles(() => p.page(() => [...document.querySelectorAll('[data-provider]')].some((b) => b.getAnimations().length > 0)), false);

  // With every provider off the hint says what turning one on means.
  for (const id of await order()) {
    if ((await p.page((_h, id) => document.querySelector(`[data-provider="${id}"]`).getAttribute('aria-pressed'), id)) === 'true') {
      await p.$(`[data-provider="${id}"]`).click();
    }
  }
  await storedWhen(p, (s) => s.emote_providers.every((e) => !e.on), 'every provider off');
  assert.match(await p.text('[data-pane="appearance"] .hint'), /^Off\. Turning a provider on/);
  // Back to light for the screenshots that follow.
  await p.$('[role="radiogroup"][aria-label="Theme"] [role="radio"]:nth-child(2)').click();
  await storedWhen(p, (s) => s.theme === 'light', 'the light theme saved');
});

test('Privacy and Help: each switch saves at once; Open folder asks the program', OPTIONS, async () => {
  await showSection(p, 'privacy');
  const sw = async (label) =>
    p.page((_h, label) => {
      const b = [...document.querySelectorAll('[role="switch"]')].find((s) => s.textContent.trim().startsWith(label));
      b.click();
      return b.getAttribute('aria-checked');
    }, label);
  await sw('Enable streamer pictures from');
  await storedWhen(p, (s) => s.load_cast_pictures === false, 'load_cast_pictures false');
  await sw('Ask before downloading from a site');
  await storedWhen(p, (s) => s.ask_before_downloading === false, 'ask_before_downloading false');
  await p.page(() => [...document.querySelectorAll('[data-pane] [role="radio"]')].find((b) => b.textContent.trim() === 'Use it').click());
  await storedWhen(p, (s) => s.use_wrenfeed === 'always', 'use_wrenfeed always');
  assert.equal(stored(p).load_cast_pictures, false);
  assert.match(await p.text('[data-pane="privacy"] .path'), /app\.larkspool$/);

  p.clearSent();
  await p.page(() => [...document.querySelectorAll('[data-pane] button')].find((b) => b.textContent.trim() === 'Open folder').click());
  await waitFor(() => p.sent('open_data_dir').length === 1, 'open_data_dir');
});

test('every section in light and dark, checked at two points', OPTIONS, async () => {
  for (const theme of ['light', 'dark']) {
    await showSection(p, 'appearance');
    await p.page((_h, n) => document.querySelectorAll('[aria-label="Theme"] [role="radio"]')[n].click(), theme === 'light' ? 1 : 2);
    await settles(() => p.page(() => document.documentElement.dataset.theme ?? null), theme);
    for (const id of SECTIONS) {
      await showSection(p, id);
      await checkColours(p, theme, `settings-${id}-${theme}`);
    }
  }
});
