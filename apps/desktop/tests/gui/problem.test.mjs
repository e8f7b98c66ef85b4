// The library-problem screen through the real program: the problem as text, both ways on, a
// new library made once however fast it is asked for, and a failure that changes nothing.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { cpSync, existsSync, readdirSync, rmSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { test } from 'node:test';
import { FIRST_SCREEN, Program, needDisplay, settles, waitFor } from './program.mjs';
import { readyData, shot, style } from './screens.mjs';

needDisplay();

const OPTIONS = { timeout: 240_000 };

test('a library that is not a database shows the problem and both ways on, in the kept theme', OPTIONS, async () => {
  const p = await Program.start({
    prepare: (p) => {
      p.seedData({ settings: { theme: 'dark' } });
      writeFileSync(join(p.data, 'library.sqlite'), 'not a database\nsecond line\n'.repeat(40));
    },
  });
  try {
    await p.waitFor('.problem-screen h1');
    // The window showed in the kept theme at its first paint, and the screen stays in it.
    assert.equal(await p.page(() => document.documentElement.dataset.theme), 'dark');
    assert.equal(await style(p, 'body', 'background-color'), 'rgb(20, 20, 19)');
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

// Two presses in one turn: faster than any button can be disabled. They run after the script
// has answered, as the program may restart (and the session end) right after them.
const pressTwice = (p, selector) =>
  p.page((_h, s) => {
    const b = document.querySelector(s);
    setTimeout(() => {
      b.click();
      b.click();
    }, 0);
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
    await waitFor(() => existsSync(join(p.data, 'playable.json')), 'the restarted program', FIRST_SCREEN);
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
    rmSync(copy, { recursive: true, force: true });
  }
});

