// The main layout through the real App: its theme, the start's order, the home line, the
// toolbar, the library strip and the window's keys.
import assert from 'node:assert/strict';
import { mkdtempSync, readFileSync, rmSync, symlinkSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { test } from 'node:test';
import { Key, Program, needDisplay, settles, waitFor } from './program.mjs';
import { readyData, shot, style } from './screens.mjs';

needDisplay();

const OPTIONS = { timeout: 240_000 };

test('the main layout opens dark with the home line, the toolbar and the library strip', OPTIONS, async () => {
  const p = await Program.start({
    prepare: (p) => {
      readyData(p, { settings: { theme: 'dark' } });
      p.seedLibrary({ vods: [{ title: 'First' }, { title: 'Second' }] });
    },
  });
  try {
    await p.waitFor('.home h2');
    // On the display: the main column's background and the library column's surface.
    await settles(async () => {
      const g = await p.grab();
      return [g.rgb(1100, 700), g.rgb(100, 700)];
    }, [
      [20, 20, 19],
      [28, 28, 27],
    ]);
    // The start's order, as the page sent it: the start script shows the window before the
    // page asks anything, once; the page draws only after its kept choices and the library's
    // state are in, and asks each of its first questions once, in order.
    const order = p.sent().map((c) => c.command);
    const at = (name) => order.indexOf(name);
    const steps = ['plugin:window|show', 'kept_choices', 'library_problem', 'get_settings', 'setup_status', 'list_vods', 'library_order'];
    assert.ok(steps.every((s) => order.filter((c) => c === s).length === 1), order.join(' '));
    assert.deepEqual([...steps].sort((a, b) => at(a) - at(b)), steps);
    assert.equal(order[0], 'plugin:window|show', order.join(' '));
    assert.equal(await p.page(() => document.documentElement.dataset.theme), 'dark');
    assert.equal(await style(p, 'body', 'background-color'), 'rgb(20, 20, 19)');
    await settles(() => p.page(() => document.documentElement.classList.contains('starting')), false);
    const line = await p.text('.home .line');
    assert.match(line.replace(/\s+/g, ' ').trim(), /^Press Ctrl\+F to search all 2 VODs, or pick one on the left to read its transcript\.$/);
    assert.equal(
      (await p.text('.home .keys')).replace(/\s+/g, ' ').trim(),
      'While a VOD is open: Space play/pause, ← → 5 s, J L 10 s, Shift+← Shift+→ 1 s.',
    );
    await shot(p, 'frame-home-dark');

    // The Settings button opens the dialog labelled "Settings"; Escape closes it.
    await (await p.$('button[aria-label="Settings"]')).click();
    await p.waitFor('[aria-modal="true"][aria-label="Settings"]');
    await p.keys(Key.ESCAPE);
    await settles(() => p.page(() => !!document.querySelector('[aria-modal="true"]')), false);

    // The keyboard legend's "All controls ›" shows the Controls section: the one settings
    // window opens there with that section focused, and the Settings button knows it is open.
    const settingsState = () =>
      p.page(() => ({
        open: document.querySelector('button[aria-label="Settings"]').getAttribute('aria-expanded'),
        pane: document.querySelector('[aria-modal="true"][aria-label="Settings"] .pane')?.dataset.pane ?? null,
        focused: document.activeElement?.dataset.section ?? null,
      }));
    await p.page((h) => h.settingsWindow.show('controls'));
    await settles(settingsState, { open: 'true', pane: 'controls', focused: 'controls' });
    await p.keys(Key.ESCAPE);
    await settles(settingsState, { open: 'false', pane: null, focused: null });
    // It reopens where it was left.
    await (await p.$('button[aria-label="Settings"]')).click();
    await settles(settingsState, { open: 'true', pane: 'controls', focused: 'controls' });
    await p.keys(Key.ESCAPE);
    await settles(() => p.page(() => !!document.querySelector('[aria-modal="true"]')), false);

    // Ctrl+Shift+B hides the library and keeps that.
    assert.equal(await p.page(() => document.querySelector('.library-edge').getAttribute('aria-label')), 'Hide the library');
    await p.keys('Ctrl', 'Shift', 'b');
    await settles(() => p.page(() => document.querySelector('.library-edge').getAttribute('aria-label')), 'Show the library');
    await waitFor(() => JSON.parse(readFileSync(join(p.data, 'choices.json'), 'utf8'))['larkspool.library'] === 'hidden', 'the kept choice');
  } finally {
    await p.close();
  }
});

test('a kept hidden library starts hidden, light by the settings, in every frame shown', OPTIONS, async () => {
  let watch;
  const p = await Program.start({
    prepare: async (p) => {
      readyData(p, { settings: { theme: 'light' }, choices: { 'larkspool.library': 'hidden' } });
      // Where the library column's surface would be, and the main column.
      watch = p.watch({ x: 0, y: 700, width: 1280, height: 1 });
      await watch.started;
    },
  });
  try {
    await p.waitFor('.home h2');
    await settles(() => p.page(() => document.documentElement.classList.contains('starting')), false);
    // A second more of frames, so that the page's settled drawing is among them.
    const settled = watch.frames.length;
    await waitFor(() => watch.frames.length >= settled + 30, 'a second of frames after the start', 60_000);
    await watch.stop();
    // The window shows at its page's first paint, before the page has read its choices: no
    // frame from then on is dark or has the library column.
    const points = watch.frames.map((f) => [f(100, 0), f(1100, 0)]);
    const first = points.findIndex(([a, b]) => !eq(a, [0, 0, 0]) || !eq(b, [0, 0, 0]));
    assert.ok(first >= 0, `a frame that shows the window among ${points.length}`);
    points.slice(first).forEach(([library, main], i) => {
      assert.ok(eq(main, [244, 244, 242]) && eq(library, [244, 244, 242]), `frame ${first + i}: ${library} ${main}`);
    });
    assert.equal(await p.text('.home h2'), 'Your library is empty');
    assert.equal(await style(p, 'body', 'background-color'), 'rgb(244, 244, 242)');
    assert.equal(await p.page(() => document.querySelector('.library-edge').getAttribute('aria-label')), 'Show the library');
    await shot(p, 'frame-home-light-hidden');
  } finally {
    await p.close();
  }
});

test('with everything but the optional YouTube helper the main layout shows at once', OPTIONS, async () => {
  // A PATH with ffmpeg and nothing a YouTube helper could be.
  const path = mkdtempSync(join(tmpdir(), 'larkspool-path-'));
  symlinkSync('/usr/bin/ffmpeg', join(path, 'ffmpeg'));
  const p = await Program.start({ env: { PATH: path }, prepare: (p) => readyData(p) });
  try {
    await p.waitFor('.main-column .toolbar');
    const [, body] = await p.invoke('setup_status');
    assert.equal(JSON.parse(body).js_runtime, false);
    assert.equal(await p.page(() => !!document.querySelector('.setup-screen')), false);
  } finally {
    await p.close();
    rmSync(path, { recursive: true, force: true });
  }
});

test('the search key focuses the search box; Escape there only leaves it', OPTIONS, async () => {
  const p = await Program.start({ prepare: (p) => readyData(p) });
  try {
    const box = await p.waitFor('input[type="search"]');
    assert.equal(await box.getAttribute('title'), 'Search (Ctrl+F)');
    const focused = () => p.page(() => document.activeElement?.getAttribute('type') ?? null);
    await p.keys('Ctrl', 'f');
    await settles(focused, 'search');
    await p.keys('h');
    await p.keys('i');
    await p.keys('Ctrl', 'f');
    assert.deepEqual(await p.page(() => [document.activeElement.selectionStart, document.activeElement.selectionEnd]), [0, 2]);
    await p.keys(Key.ESCAPE);
    await settles(focused, null);
    assert.equal(await p.page(() => document.querySelector('input[type="search"]').value), 'hi');
    // Starting a search was a step: Back returns to the library without it.
    const walk = () => p.page(() => [...document.querySelectorAll('.toolbar button.icon')].slice(0, 2).map((b) => [b.title, b.disabled]));
    assert.deepEqual(await walk(), [
      ['Back to the library (Alt+←)', false],
      ['Forward', true],
    ]);
    await p.keys('Alt', Key.ARROW_LEFT);
    await settles(() => p.page(() => document.querySelector('input[type="search"]').value), '');
    assert.deepEqual(await walk(), [
      ['Back', true],
      ['Forward to the library (Alt+→)', false],
    ]);
  } finally {
    await p.close();
  }
});

function eq(a, b) {
  return a[0] === b[0] && a[1] === b[1] && a[2] === b[2];
}
