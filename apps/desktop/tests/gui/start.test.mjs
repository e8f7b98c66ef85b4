// The start of the program: opening, upgrading or failing to open the library, the window,
// the bridge's guards, a second start and the ways the program ends.
import assert from 'node:assert/strict';
import { spawnSync, spawn } from 'node:child_process';
import { existsSync, mkdirSync, realpathSync, writeFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { test } from 'node:test';
import { BINARY, By, Program, needDisplay, waitFor } from './program.mjs';

needDisplay();

const OPTIONS = { timeout: 180_000 };
const stepsOf = (lines) => lines.map((l) => l.split(' ms ')[1]);

test('an old library is upgraded and the page reaches only what it may', OPTIONS, async () => {
  const p = await Program.start({ env: { LARKSPOOL_TRACE_EXIT: '1' }, prepare: (p) => p.makeOldLibrary(1) });
  try {
    assert.deepEqual(await p.invoke('library_problem'), [200, 'null']);
    assert.deepEqual(p.query('PRAGMA user_version'), [[44]]);
    assert.deepEqual(p.query('SELECT title FROM vods'), [['First stream']]);
    assert.ok(existsSync(join(p.data, 'library-v1.sqlite')), 'the copy library-v1.sqlite was kept');

    assert.deepEqual(await p.invoke('set_library_aside'), [400, "The library opened; there's nothing to set aside."]);
    assert.deepEqual(await p.invoke('delete_vod', { id: 1, anyway: false }), [
      400,
      'invalid args `deleteVideo` for command `delete_vod`: command delete_vod missing required key deleteVideo',
    ]);
    assert.deepEqual(await p.invoke('plugin:window|close'), [403, 'Command plugin:window|close not allowed by ACL']);
    assert.deepEqual(
      [await p.invoke('plugin:window|show'), await p.invoke('plugin:window|is_visible')],
      [[200, 'null'], [200, 'true']],
    );
    assert.deepEqual(await p.invoke('plugin:app|version'), [200, '"0.7.3"']);
    const [status, body] = await p.invoke('plugin:opener|open_url', { url: 'http://example.com/' });
    assert.ok(status === 400 && body.includes('http://example.com/'), `the opener refuses an http link: ${status} ${body}`);

    // Events reach the page's listeners in the order they were sent.
    const got = await p.page(
      () =>
        new Promise((resolve, reject) => {
          const seen = [];
          const shell = window.__LARKSPOOL_SHELL__;
          shell
            .listen('probe', (e) => {
              seen.push(e.payload);
              if (seen.length === 5) resolve(seen);
            })
            .then(() => {
              for (let i = 1; i <= 5; i++) shell.invoke('plugin:event|emit', { event: 'probe', payload: i });
            }, reject);
        }),
    );
    assert.deepEqual(got, [1, 2, 3, 4, 5]);

    // A frame of its own (opaque) origin inside the page reaches no command.
    await p.page(
      () =>
        new Promise((resolve) => {
          const f = document.createElement('iframe');
          f.id = 'probe';
          f.sandbox = 'allow-scripts';
          f.srcdoc = '<p>frame</p>';
          f.onload = () => resolve(true);
          document.body.appendChild(f);
        }),
    );
    await p.driver.switchTo().frame(await p.driver.findElement(By.css('#probe')));
    const framed = await p.invoke('library_problem');
    assert.ok(framed[0] !== 200 && !String(framed[1]).includes('null'), `a framed page is refused: ${framed}`);
    await p.driver.switchTo().parentFrame();
    await p.screenshot('start-upgraded');

    // A second start hands over to the first one and ends.
    const second = spawnSync(BINARY, [], { env: p.env, timeout: 30_000 });
    assert.equal(second.status, 0);
    assert.equal((await p.driver.getAllWindowHandles()).length, 1);
    assert.equal((await p.invoke('library_problem'))[0], 200);

    // A start the first one cannot be reached from (another session bus) finds the library
    // taken and ends before it opens it.
    const apart = spawnSync('dbus-run-session', ['--', BINARY], { env: p.env, timeout: 60_000 });
    assert.equal(apart.status, 1, String(apart.stderr));
    assert.match(String(apart.stderr), /^Larkspool is already running with this library\.$/m);
    assert.equal((await p.invoke('library_problem'))[0], 200);

    // A page of another origin in the window reaches no command.
    const other = (await p.url()).replace('http://localhost:', 'http://127.0.0.1:');
    await p.driver.get(other);
    assert.notEqual((await p.invoke('library_problem'))[0], 200);

    // Closing the window ends the program through its run events.
    await p.driver.close().catch(() => {});
    const steps = [
      'screen closed, before the window goes',
      'window close asked for',
      'window destroyed',
      'exit asked for',
      'event loop ended',
      'screen closed',
      "library's lock taken",
      'clips cut and not pasted deleted',
      "library's writes stopped",
      'started processes stopped',
      'leftover files deleted',
      "quit's work done: the process ends",
    ];
    const lines = await p.traceLines(steps.length);
    assert.deepEqual(stepsOf(lines), steps);
    const times = lines.map((l) => Number(l.split(' ')[2]));
    assert.deepEqual(times, [...times].sort((a, b) => a - b));
  } finally {
    await p.close();
  }
});

test('a seeded library opens as it is', OPTIONS, async () => {
  let ids;
  const seed = {
    vods: [
      { title: 'Morning <b>stream</b>', duration: 120, channel: 'wren', lines: [[0, 2, 'hello there']], chat: [[1, 'ann', 'hi']] },
      { title: 'Evening', stretches: [[0, null, 'done']] },
    ],
  };
  // What an earlier run left behind: start-up sweeps it before the window opens.
  const leftBehind = (p) => {
    for (const f of ['work/footage-12.part.mkv', `peaks/${ids[0]}.peaks`, 'peaks/05x.peaks', 'clip-thumbs/999.png']) {
      mkdirSync(dirname(join(p.data, f)), { recursive: true });
      writeFileSync(join(p.data, f), 'x');
    }
  };
  const p = await Program.start({ prepare: (p) => ((ids = p.seedLibrary(seed)), leftBehind(p)) });
  try {
    assert.equal(ids.length, 2);
    assert.deepEqual(await p.invoke('library_problem'), [200, 'null']);
    assert.deepEqual(
      ['work/footage-12.part.mkv', `peaks/${ids[0]}.peaks`, 'peaks/05x.peaks', 'clip-thumbs/999.png'].map((f) =>
        existsSync(join(p.data, f)),
      ),
      [false, true, false, false],
    );
    const rows = p.query('SELECT v.title, count(s.id) FROM vods v LEFT JOIN segments s ON s.vod_id = v.id GROUP BY v.id ORDER BY v.id');
    assert.deepEqual(rows, [['Morning <b>stream</b>', 1], ['Evening', 0]]);
    // A current library is not upgraded, so no copy is kept.
    assert.ok(!existsSync(join(p.data, 'library-v43.sqlite')));
  } finally {
    await p.close();
  }
});

test('a broken library still opens the window, which can quit', OPTIONS, async () => {
  const p = await Program.start({
    env: { LARKSPOOL_TRACE_EXIT: '' },
    prepare: (p) => writeFileSync(join(p.data, 'library.sqlite'), 'this is not a database, only some words in a file\n'.repeat(40)),
  });
  try {
    assert.ok((await p.url()).startsWith('http://localhost:'));
    const [status, body] = await p.invoke('library_problem');
    const problem = status === 200 ? JSON.parse(body) : null;
    assert.ok(
      typeof problem === 'string' && problem.startsWith('open the library at ') && problem.includes('library.sqlite'),
      `library_problem answers the error chain: ${status} ${body}`,
    );
    assert.ok(p.programLog().includes(`The library couldn't be opened: ${problem}`), 'the problem was printed at start');
    // The page shows the problem as text.
    const shown = await p.waitFor('pre.problem');
    assert.equal(await shown.getText(), problem);

    // show_library asks the file manager on the session bus to show the library file.
    const monitor = spawn('dbus-monitor', ['--address', p.env.DBUS_SESSION_BUS_ADDRESS], { stdio: ['ignore', 'pipe', 'ignore'] });
    let seen = '';
    monitor.stdout.on('data', (d) => (seen += d));
    await waitFor(() => seen.includes('NameAcquired'), 'dbus-monitor');
    const shownFile = await p.invoke('show_library');
    await waitFor(() => seen.includes('member=ShowItems'), 'the ShowItems call');
    monitor.kill();
    const libUri = `file://${realpathSync(join(p.data, 'library.sqlite'))}`;
    assert.ok(seen.includes(libUri), `show_library asked the file manager for ${libUri}`);
    assert.ok([200, 400].includes(shownFile[0]), `show_library answered: ${shownFile}`);
    assert.equal((await p.invoke('list_vods'))[0], 400);

    // The program ends right after answering, so the page does not wait for the answer.
    await p
      .page(() => {
        fetch('ipc://localhost/quit_app', { method: 'POST', body: '{}', headers: { 'Content-Type': 'application/json' } }).catch(() => {});
      })
      .catch(() => {});
    const steps = [
      'quit asked for by key',
      'exit asked for',
      'event loop ended',
      'screen closed',
      'started processes stopped',
      'leftover files deleted',
      "quit's work done: the process ends",
    ];
    const lines = await p.traceLines(steps.length);
    assert.deepEqual(stepsOf(lines), steps);
    const times = lines.map((l) => Number(l.split(' ')[2]));
    assert.ok(times[0] === 0 && times.every((t, i) => i === 0 || t >= times[i - 1]), `trace times rise from 0.0: ${times}`);
  } finally {
    await p.close();
  }
});
