// The window's frame through the real App: the library-problem screen, the main layout with
// its theme, home line, toolbar and library strip, and the first-run setup screen.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { cpSync, existsSync, mkdtempSync, readdirSync, readFileSync, rmSync, symlinkSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { test } from 'node:test';
import { Key, Program, needDisplay, settles, waitFor } from './program.mjs';
import { readyData as ready } from './ready.mjs';

needDisplay();

const OPTIONS = { timeout: 240_000 };

// Ready for the main layout, with the given settings and choices in the data folder.
function readyData(p, { settings, choices } = {}) {
  ready(p);
  p.seedData({ settings, choices });
}

// A page screenshot once the page has drawn what it holds.
async function shot(p, name) {
  await p.page(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(() => r(true)))));
  await p.screenshot(name);
}

const style = (p, selector, prop) =>
  p.page((_h, s, prop) => {
    const el = document.querySelector(s);
    if (!el) return null;
    const css = getComputedStyle(el);
    return css.getPropertyValue(prop) || css.getPropertyValue(`-webkit-${prop}`);
  }, selector, prop);

test('a library that is not a database shows the problem and both ways on', OPTIONS, async () => {
  const p = await Program.start({
    prepare: (p) => writeFileSync(join(p.data, 'library.sqlite'), 'not a database\nsecond line\n'.repeat(40)),
  });
  try {
    await p.waitFor('.problem-screen h1');
    assert.equal(await p.text('.problem-screen h1'), "Your library couldn't be opened");
    const [, body] = await p.invoke('library_problem');
    assert.equal(await p.text('pre.problem'), JSON.parse(body));
    assert.equal(await style(p, 'pre.problem', 'white-space'), 'pre-wrap');
    assert.equal(await style(p, 'pre.problem', 'user-select'), 'text');
    // The screen is not busy: the start's cursor is gone.
    assert.equal(await style(p, 'body', 'cursor'), 'auto');
    const buttons = await p.page(() => [...document.querySelectorAll('.choices button')].map((b) => [b.textContent.trim(), b.disabled]));
    assert.deepEqual(buttons, [
      ['Try again', false],
      ['Start a new library', false],
    ]);
    await shot(p, 'frame-library-problem');
  } finally {
    await p.close();
  }
});

// Two presses in one turn: faster than any button can be disabled.
const pressTwice = (p, selector) =>
  p.page((_h, s) => {
    const b = document.querySelector(s);
    b.click();
    b.click();
  }, selector);
const asideFolders = (data) => readdirSync(data).filter((n) => n.startsWith('library-broken-'));

test('"Start a new library" moves the old one aside once, or says why it could not', OPTIONS, async () => {
  const broken = (p) => writeFileSync(join(p.data, 'library.sqlite'), 'not a database\n'.repeat(40));
  const p = await Program.start({ prepare: broken });
  let copy;
  try {
    await p.waitFor('.problem-screen');
    // A data folder nothing may change, even for root: the move fails and nothing moved.
    execFileSync('chattr', ['+i', p.data]);
    try {
      await pressTwice(p, '.choices button.primary');
      const failure = await p.waitFor('.problem-screen .failure');
      assert.match(await failure.getText(), /\S/);
      await settles(() => p.page(() => [...document.querySelectorAll('.choices button')].map((b) => b.disabled)), [false, false]);
      assert.deepEqual(asideFolders(p.data), []);
      assert.equal(p.sent('set_library_aside').length, 1);
      await shot(p, 'frame-library-problem-failed');
    } finally {
      execFileSync('chattr', ['-i', p.data]);
    }

    await pressTwice(p, '.choices button.primary');
    const today = new Date().toISOString().slice(0, 10);
    // The program restarts on a new library; the old one is beside it, once.
    await waitFor(() => existsSync(join(p.data, 'playable.json')), 'the restarted program');
    assert.deepEqual(asideFolders(p.data), [`library-broken-${today}`]);
    assert.equal(p.sent('set_library_aside').length, 2);
    assert.ok(existsSync(join(p.data, `library-broken-${today}`, 'library.sqlite')));
    copy = join(p.home, '..', `${p.home.split('/').at(-1)}-copy`);
    cpSync(p.data, copy, { recursive: true });
  } finally {
    await p.close();
  }
  // Opened again, the new library is empty.
  const again = await Program.start({
    prepare: (q) => {
      cpSync(copy, q.data, { recursive: true });
      readyData(q);
    },
  });
  try {
    await again.waitFor('.home h2');
    assert.equal(await again.text('.home h2'), 'Your library is empty');
  } finally {
    await again.close();
    execFileSync('rm', ['-rf', copy]);
  }
});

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
    // The start's order, as the page sent it.
    const order = p.sent().map((c) => c.command);
    const at = (name) => order.indexOf(name);
    const steps = ['kept_choices', 'library_problem', 'get_settings', 'plugin:window|show', 'setup_status', 'list_vods', 'library_order'];
    assert.ok(steps.every((s) => at(s) >= 0), order.join(' '));
    assert.deepEqual([...steps].sort((a, b) => at(a) - at(b)), steps);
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

    // Ctrl+Shift+B hides the library and keeps that.
    assert.equal(await p.page(() => document.querySelector('.library-edge').getAttribute('aria-label')), 'Hide the library');
    await p.keys('Ctrl', 'Shift', 'b');
    await settles(() => p.page(() => document.querySelector('.library-edge').getAttribute('aria-label')), 'Show the library');
    await waitFor(() => JSON.parse(readFileSync(join(p.data, 'choices.json'), 'utf8'))['larkspool.library'] === 'hidden', 'the kept choice');
  } finally {
    await p.close();
  }
});

test('a kept hidden library starts hidden, light by the settings', OPTIONS, async () => {
  const p = await Program.start({
    prepare: (p) => readyData(p, { settings: { theme: 'light' }, choices: { 'larkspool.library': 'hidden' } }),
  });
  try {
    await p.waitFor('.home h2');
    assert.equal(await p.text('.home h2'), 'Your library is empty');
    assert.equal(await style(p, 'body', 'background-color'), 'rgb(244, 244, 242)');
    assert.equal(await p.page(() => document.querySelector('.library-edge').getAttribute('aria-label')), 'Show the library');
    await shot(p, 'frame-home-light-hidden');
  } finally {
    await p.close();
  }
});

test('an empty data folder shows the setup screen', OPTIONS, async () => {
  const p = await Program.start();
  try {
    await p.waitFor('.setup-screen h1');
    assert.equal(await p.text('.setup-screen h1'), "A couple of downloads, then you're set");
    const names = await p.page(() => [...document.querySelectorAll('.setup-screen .name')].map((a) => a.textContent));
    assert.deepEqual(names, ['Video downloader', 'Video reader', 'Speech recognition', 'YouTube helper']);
    await shot(p, 'frame-setup');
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

// Each screen in both themes, narrow and wide: the display's background at an empty point and
// the heading's text colour, and a screenshot of each.
const THEMES = {
  light: { bg: [244, 244, 242], text: 'rgb(27, 27, 25)' },
  dark: { bg: [20, 20, 19], text: 'rgb(236, 236, 233)' },
};
const SCREENS = [
  ['home', 1440, (p) => readyData(p, {}), '.home h2'],
  ['setup', 520, () => {}, '.setup-screen h1'],
  ['problem', 520, (p) => writeFileSync(join(p.data, 'library.sqlite'), 'not a database\n'.repeat(40)), '.problem-screen h1'],
];
for (const [screen, width, lay, heading] of SCREENS) {
  for (const [name, colours] of Object.entries(THEMES)) {
    test(`the ${screen} screen in ${name}, ${width} px wide`, OPTIONS, async () => {
      const size = { width, height: 800 };
      const p = await Program.start({
        screen: size,
        window: size,
        prepare: (p) => {
          lay(p);
          // The library-problem screen reads no settings: the system's theme decides there.
          if (screen === 'problem') p.seedData({});
          else p.seedData({ settings: { theme: name } });
        },
        env: screen === 'problem' ? { GTK_THEME: name === 'dark' ? 'Adwaita:dark' : 'Adwaita' } : {},
      });
      try {
        await p.waitFor(heading);
        assert.equal(await p.page(() => window.innerWidth), width);
        await settles(async () => {
          const g = await p.grab();
          return [g.rgb(width - 200, 790), g.rgb(width - 4, 790)];
        }, [colours.bg, colours.bg]);
        assert.equal(await style(p, heading, 'color'), colours.text);
        await shot(p, `frame-${screen}-${name}-${width}`);
      } finally {
        await p.close();
      }
    });
  }
}
