// The real program under Xvfb, driven through WebKitWebDriver: the one helper every GUI test
// uses. Each program gets its own home folder, X display and session bus, so the
// single-instance name never meets another test's program and the tests of several areas
// run at once.
//
// The test is given, in its environment: LARKSPOOL_BINARY (the program, with its worker beside
// it), LARKSPOOL_MAKE_LIBRARY (the library tool), LARKSPOOL_TINY_MODEL (the folder of the tiny
// generated speech model), LARKSPOOL_GUI_SHOTS (the build folder for screenshots) and
// LARKSPOOL_RELEASE_SERVER (the loopback release server, tests/support/release_server.cpp).
//
// Usage:
//   const p = await Program.start({
//     env: { ...fakeNvidiaSmiEnv({ name: 'NVIDIA GeForce RTX 4070' }) },
//     screen: { width: 1440, height: 900 },   // the program's own Xvfb screen (1280x800)
//     window: { width: 1440, height: 900 },   // the main window (the shell's test size)
//     prepare: (p) => p.seedData({ settings: { theme: 'dark' }, choices: { 'larkspool.x': '1' } }),
//   });
//   p.sent('set_settings')     // [{args, at}] the page sent, in order; p.sent() all of them
//   p.clearSent()
//   (await p.grab()).rgb(5, 5) // [r, g, b] of the X display; p.grabPng('name') saves it
//   const w = p.watch({ x: 0, y: 700, width: 1280, height: 2 })  // every frame of a region
//   await p.typeInDialog('/tmp/a'), await p.pressInDialog('Return')  // native dialogs
//   await p.role('#b'), await p.label('#b')  // computed role and name (WebKitWebDriver's own)
//   await p.screenshot('name') // the page, beside the grabs in LARKSPOOL_GUI_SHOTS
//   await p.pressInDialog('Escape'), await p.clipboard()  // xdotool and xclip on its display
//   const at = await p.screenPoint('.pill')   // an element's middle on the X screen
//   await p.mouse('mousemove', at.x, at.y), await p.mouse('mousedown', 1)  // the real pointer
// The release hosts (releases.mjs), started before the program and stopped after it:
//   const releases = await startReleaseServer({ files: { '/a/b.zip': bytes } });
//   env: { ...releases.env, ...releaseTableEnv(releases, folder).env }  // the setup's table on it
//   releases.fail('/a/b.zip', 'damage')  // or 'stall', { stall_after: n }, null
//   finally: await p.close(), await releases.stop()
import { spawn, execFile, execFileSync } from 'node:child_process';
import { createRequire } from 'node:module';
import { copyFileSync, existsSync, mkdirSync, mkdtempSync, openSync, closeSync, readdirSync, readFileSync, readlinkSync, realpathSync, rmSync, statSync, writeFileSync } from 'node:fs';
import { createServer } from 'node:net';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { isDeepStrictEqual, promisify } from 'node:util';
import { seedDataFolder } from './seeds.mjs';
import assert from 'node:assert/strict';

// selenium-webdriver is one of the interface's packages.
const require = createRequire(new URL('../../ui/package.json', import.meta.url));
const { WebDriver, By, Key, Origin, Button } = require('selenium-webdriver');
const { Executor, HttpClient } = require('selenium-webdriver/http');

export { By, Key, Origin, Button };
export { makeMedia, seedDataFolder } from './seeds.mjs';
export { fakeNvidiaSmiEnv, releaseTableEnv, startReleaseServer, startWebProxy } from './releases.mjs';

const run = promisify(execFile);

export const BINARY = process.env.LARKSPOOL_BINARY;
export const MAKE_LIBRARY = process.env.LARKSPOOL_MAKE_LIBRARY;
export const WORKER = join(dirname(BINARY ?? ''), 'larkspool-worker');
export const TINY_MODEL = process.env.LARKSPOOL_TINY_MODEL;
const CPU_MODEL_FOLDER = 'parakeet-tdt-0.6b-v3-int8wo';
const SHOTS = process.env.LARKSPOOL_GUI_SHOTS;
const DRIVER = '/usr/bin/WebKitWebDriver';

// Without a display there is nothing to drive: the test counts as skipped.
export function needDisplay() {
  if (!process.env.DISPLAY) {
    console.error('no display: run me under xvfb-run');
    process.exit(77);
  }
}

// The test build takes the tiny model as the processor model when it is given the table of its
// files ([[name, size], ...] by name); `layInTinyModel` puts the files in place.
export function tinyModelEnv() {
  const table = readdirSync(TINY_MODEL)
    .sort()
    .map((name) => [name, statSync(join(TINY_MODEL, name)).size]);
  return { LARKSPOOL_TEST_MODEL_TABLE: JSON.stringify(table) };
}

// No process of that id, or only its zombie.
export function processGone(pid) {
  try {
    const stat = readFileSync(`/proc/${pid}/stat`, 'latin1');
    return stat.slice(stat.lastIndexOf(')') + 2).startsWith('Z');
  } catch {
    return true;
  }
}

// The processes whose parent is `parent` and whose name is `name`.
export function childrenNamed(parent, name) {
  const found = [];
  for (const id of readdirSync('/proc')) {
    if (!/^\d+$/.test(id)) continue;
    try {
      const stat = readFileSync(`/proc/${id}/stat`, 'latin1');
      const comm = stat.slice(stat.indexOf('(') + 1, stat.lastIndexOf(')'));
      const ppid = Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]);
      if (ppid === parent && comm === name) found.push(Number(id));
    } catch {
      // gone meanwhile
    }
  }
  return found;
}

// How long a program may take to show its first screen: on a busy machine several programs,
// their web engines and ffmpegs start at once.
export const FIRST_SCREEN = 120_000;

// Waits for a condition with a generous deadline; answers its first truthy value.
export async function waitFor(fn, what, timeout = 30_000) {
  const end = Date.now() + timeout;
  let last;
  while (Date.now() < end) {
    try {
      last = await fn();
      if (last) return last;
    } catch (e) {
      last = e;
    }
    await new Promise((r) => setTimeout(r, 100));
  }
  throw new Error(`timed out waiting for ${what}: ${last instanceof Error ? last.message : JSON.stringify(last)}`);
}

// Waits until `fn` answers a value deep-equal to `want`, then checks it: a page that reacts
// late passes, a wrong value fails with both values shown.
export async function settles(fn, want, timeout = 30_000) {
  const end = Date.now() + timeout;
  let got = await fn();
  while (!isDeepStrictEqual(got, want) && Date.now() < end) {
    await new Promise((r) => setTimeout(r, 100));
    got = await fn();
  }
  assert.deepEqual(got, want);
}

function freePort() {
  return new Promise((resolve, reject) => {
    const s = createServer();
    s.on('error', reject);
    s.listen(0, '127.0.0.1', () => {
      const { port } = s.address();
      s.close(() => resolve(port));
    });
  });
}

function startBus(env) {
  const bus = spawn('dbus-daemon', ['--session', '--nofork', '--print-address=1'], { env, stdio: ['ignore', 'pipe', 'ignore'] });
  return new Promise((resolve, reject) => {
    let out = '';
    bus.stdout.on('data', (d) => {
      out += d;
      const line = out.split('\n');
      if (line.length > 1) {
        // A service the bus starts inherits this pipe and may outlive the bus: let go of it,
        // or the test process waits for it to end.
        bus.stdout.destroy();
        resolve({ bus, address: line[0].trim() });
      }
    });
    bus.on('error', reject);
    bus.on('exit', (code) => reject(new Error(`dbus-daemon ended with ${code}`)));
  });
}

// A display of its own: programs sharing one X server take the focus from each other, which
// closes what closes on a lost focus.
function startDisplay(env, { width, height }) {
  // A black root: a window's first frame on the display stands out from what was there.
  const x = spawn('Xvfb', ['-displayfd', '3', '-screen', '0', `${width}x${height}x24`, '-nolisten', 'tcp', '-br'], { env, stdio: ['ignore', 'ignore', 'ignore', 'pipe'] });
  return new Promise((resolve, reject) => {
    let out = '';
    x.stdio[3].on('data', (d) => {
      out += d;
      if (out.includes('\n')) {
        x.stdio[3].destroy();
        resolve({ x, display: `:${out.trim()}` });
      }
    });
    x.on('error', reject);
    x.on('exit', (code) => reject(new Error(`Xvfb ended with ${code}`)));
  });
}

// A sound server of its own with only a null sink, which takes sound in real time, so the web
// engine's media pipeline paces itself as on a desktop. Without a server the engine's audio
// sink falls back to OpenAL on ALSA's null device, which takes sound as fast as it comes: one
// pipeline thread then spins a whole core for as long as a page's video element plays.
async function startSound(env, home) {
  const dir = join(home, 'pulse');
  mkdirSync(dir, { mode: 0o700 });
  const socket = join(dir, 'native');
  const server = spawn('pulseaudio', ['-n', '--daemonize=no', '--exit-idle-time=-1', '--use-pid-file=no',
    '-L', 'module-null-sink sink_name=nowhere', '-L', `module-native-protocol-unix auth-anonymous=1 socket=${socket}`],
  { env: { ...env, PULSE_RUNTIME_PATH: dir }, stdio: 'ignore' });
  const ended = () => server.exitCode !== null || server.signalCode !== null;
  server.on('error', () => {});
  await waitFor(() => existsSync(socket) || ended(), 'the sound server', 60_000);
  assert.ok(!ended(), 'the sound server (pulseaudio) ended at its start');
  return { server, address: `unix:${socket}` };
}

export class Program {
  constructor(home, env, driverProcess, bus, screen, logPath, size) {
    this.home = home;
    this.data = join(home, 'data', 'app.larkspool');
    this.env = env;
    this.driverProcess = driverProcess;
    this.bus = bus;
    this.screen = screen;
    this.logPath = logPath;
    this.size = size; // of the X screen
    this.commandLog = env.LARKSPOOL_TEST_COMMAND_LOG;
    this.sentFrom = 0; // lines of the command log that clearSent passed over
    this.driver = undefined;
    this.watches = [];
  }

  // A home folder with its data folder made; `prepare(p)` may fill the data folder (seed a
  // library, settings, media) before the program starts. `screen` sizes the X screen,
  // `window` the main window (the test build's LARKSPOOL_TEST_WINDOW_SIZE, which also lowers
  // the window's minimum size to it).
  static async start({ env = {}, screen = { width: 1280, height: 800 }, window, prepare } = {}) {
    const home = mkdtempSync(join(tmpdir(), 'larkspool-gui-'));
    mkdirSync(join(home, 'data', 'app.larkspool'), { recursive: true });
    mkdirSync(join(home, 'runtime'), { mode: 0o700 });
    const base = { ...process.env };
    for (const k of ['XDG_DATA_HOME', 'XDG_CONFIG_HOME', 'XDG_CACHE_HOME', 'XDG_RUNTIME_DIR', 'LARKSPOOL_AVATAR_URL', 'LARKSPOOL_TRACE_EXIT']) {
      delete base[k];
    }
    Object.assign(base, {
      HOME: home,
      XDG_DATA_HOME: join(home, 'data'),
      XDG_CONFIG_HOME: join(home, 'config'),
      XDG_CACHE_HOME: join(home, 'cache'),
      XDG_RUNTIME_DIR: join(home, 'runtime'),
      GTK_A11Y: 'none',
      NO_AT_BRIDGE: '1',
    });
    const { x, display } = await startDisplay(base, screen);
    const { bus, address } = await startBus(base);
    // On the program's own bus: a second server on one bus would find its name taken and end.
    const sound = await startSound({ ...base, DBUS_SESSION_BUS_ADDRESS: address }, home);
    const full = {
      ...base,
      DISPLAY: display,
      DBUS_SESSION_BUS_ADDRESS: address,
      PULSE_SERVER: sound.address,
      LARKSPOOL_TEST_COMMAND_LOG: join(home, 'commands.jsonl'),
      ...(window ? { LARKSPOOL_TEST_WINDOW_SIZE: `${window.width}x${window.height}` } : {}),
      ...env,
    };
    const logPath = join(home, 'program.log');
    closeSync(openSync(logPath, 'w'));
    const p = new Program(home, full, undefined, bus, x, logPath, screen);
    p.sound = sound.server;
    try {
      if (prepare) await prepare(p);
      p.driverUrl = await p.startDriver();
      await p.openSession();
    } catch (e) {
      await p.close();
      throw e;
    }
    return p;
  }

  // A session of the driver: the program starts and shows its page.
  async openSession() {
    const caps = new Map([['webkitgtk:browserOptions', { binary: BINARY, args: ['--automation'] }]]);
    this.driver = WebDriver.createSession(new Executor(new HttpClient(this.driverUrl)), caps);
    await this.driver.getSession();
    await waitFor(async () => (await this.driver.getCurrentUrl()).startsWith('http://localhost:'), 'the page from the app server', 60_000);
  }

  // The running program's process id, found by its binary and home folder.
  programPid() {
    for (const name of readdirSync('/proc')) {
      if (!/^\d+$/.test(name)) continue;
      try {
        if (readlinkSync(`/proc/${name}/exe`) !== realpathSync(BINARY)) continue;
        if (readFileSync(`/proc/${name}/environ`, 'latin1').split('\0').includes(`HOME=${this.home}`)) return Number(name);
      } catch {
        // gone, or not ours
      }
    }
    return null;
  }

  // SIGKILL to the program, as a crash or an out-of-memory kill ends it; answers once it is gone.
  async kill() {
    const pid = this.programPid();
    assert.ok(pid, 'the program runs');
    process.kill(pid, 'SIGKILL');
    await waitFor(() => processGone(pid), 'the program gone');
    try {
      await this.driver.quit();
    } catch {
      // The session died with the program.
    }
  }

  // The driver on a port that was free a moment ago. Another process may take it first, and
  // then the driver ends at once: it is started again on another port. Answers its address.
  async startDriver() {
    for (let attempt = 1; ; attempt++) {
      const port = await freePort();
      const log = openSync(this.logPath, 'a');
      const driver = spawn(DRIVER, [`--port=${port}`], { env: this.env, stdio: ['ignore', log, log] });
      closeSync(log);
      this.driverProcess = driver;
      const url = `http://127.0.0.1:${port}`;
      const ended = () => driver.exitCode !== null || driver.signalCode !== null;
      let state;
      try {
        // Generous deadlines: several programs start at once on a busy machine.
        state = await waitFor(
          async () => (ended() ? 'ended' : (await (await fetch(`${url}/status`)).json()).value.ready && 'ready'),
          'the driver',
          60_000,
        );
      } catch (e) {
        throw new Error(`${e.message}\n${this.logTail()}`);
      }
      if (state === 'ready') return url;
      if (attempt === 3) throw new Error(`the driver ended three times as it started\n${this.logTail()}`);
    }
  }

  // The last lines the driver and the program wrote, for a failure's message.
  logTail(lines = 20) {
    try {
      return this.programLog().split('\n').slice(-lines).join('\n');
    } catch {
      return '';
    }
  }

  // settings.json, choices.json, media files and thumbnails in this program's folders (see
  // seeds.mjs); answers the media files' paths by name.
  seedData(seed) {
    return seedDataFolder(this.home, seed);
  }

  // The commands the page sent since the start (or the last clearSent), in arrival order:
  // sent(name) → [{args, at}], sent() → [{command, args, at}] (`at` in ms since the epoch; a
  // bytes body's args are {bytes: size}). The test build writes them as the bridge reads them.
  sent(name) {
    let text = '';
    try {
      text = readFileSync(this.commandLog, 'utf8');
    } catch {
      // Nothing sent yet.
    }
    const all = text
      .split('\n')
      .filter((l) => l.endsWith('}'))
      .slice(this.sentFrom)
      .map((l) => JSON.parse(l));
    if (name === undefined) return all;
    return all.filter((c) => c.command === name).map(({ args, at }) => ({ args, at }));
  }

  clearSent() {
    this.sentFrom += this.sent().length;
  }

  // The X display as it is drawn now: {width, height, rgb(x, y) → [r, g, b]}, the pointer
  // left out.
  async grab() {
    const { width, height } = this.size;
    const { stdout } = await run(
      '/usr/bin/ffmpeg',
      ['-nostdin', '-loglevel', 'error', '-f', 'x11grab', '-draw_mouse', '0', '-video_size', `${width}x${height}`,
        '-i', this.env.DISPLAY, '-frames:v', '1', '-f', 'rawvideo', '-pix_fmt', 'rgb24', 'pipe:1'],
      { encoding: 'buffer', maxBuffer: width * height * 3 + 1024 },
    );
    assert.equal(stdout.length, width * height * 3, 'one whole frame of the display');
    return {
      width,
      height,
      rgb(x, y) {
        assert.ok(x >= 0 && x < width && y >= 0 && y < height, `${x},${y} is on the screen`);
        const at = (y * width + x) * 3;
        return [stdout[at], stdout[at + 1], stdout[at + 2]];
      },
    };
  }

  // A region of the X display watched frame by frame from now on, as often as x11grab manages
  // up to 30 times a second: `frames` fills with readers rgb(x, y) (in the region) in arrival
  // order; `started` settles with the first frame; stop() ends the watch (close() does too).
  watch({ x = 0, y = 0, width, height }) {
    const child = spawn(
      '/usr/bin/ffmpeg',
      ['-nostdin', '-loglevel', 'error', '-f', 'x11grab', '-draw_mouse', '0', '-framerate', '30',
        '-video_size', `${width}x${height}`, '-i', `${this.env.DISPLAY}+${x},${y}`, '-fps_mode', 'passthrough', '-f', 'rawvideo',
        '-pix_fmt', 'rgb24', 'pipe:1'],
      { stdio: ['ignore', 'pipe', 'ignore'] },
    );
    const size = width * height * 3;
    const frames = [];
    const times = []; // when each frame came, by Date.now()
    let rest = Buffer.alloc(0);
    child.stdout.on('data', (d) => {
      rest = Buffer.concat([rest, d]);
      while (rest.length >= size) {
        const f = Buffer.from(rest.subarray(0, size));
        rest = rest.subarray(size);
        frames.push((fx, fy) => [f[(fy * width + fx) * 3], f[(fy * width + fx) * 3 + 1], f[(fy * width + fx) * 3 + 2]]);
        times.push(Date.now());
      }
    });
    const ended = new Promise((r) => child.once('exit', r));
    const stop = async () => {
      if (child.exitCode === null && child.signalCode === null) child.kill('SIGTERM');
      await ended;
    };
    this.watches.push(stop);
    return { frames, times, started: waitFor(() => frames.length > 0, 'the first watched frame', 60_000), stop };
  }

  // The X display saved as {name}.png beside the page screenshots.
  async grabPng(name) {
    if (!SHOTS) return;
    mkdirSync(SHOTS, { recursive: true });
    const { width, height } = this.size;
    await run('/usr/bin/ffmpeg', ['-nostdin', '-loglevel', 'error', '-y', '-f', 'x11grab', '-draw_mouse', '0',
      '-video_size', `${width}x${height}`, '-i', this.env.DISPLAY, '-frames:v', '1', join(SHOTS, `${name}.png`)]);
  }

  // An element's computed role and accessible name, as WebKitWebDriver's Get Computed Role
  // and Get Computed Label answer them.
  role(selector) {
    return this.$(selector).getAriaRole();
  }

  label(selector) {
    return this.$(selector).getAccessibleName();
  }

  // The clipboard's text on this program's display.
  async clipboard() {
    const { stdout } = await run('/usr/bin/xclip', ['-selection', 'clipboard', '-o'], { env: this.env });
    return stdout;
  }

  // A key (xdotool's names: Escape, Return, ctrl+l) pressed in the native dialog that is
  // open, the top window whose title matches `title` (a regular expression; a dialog that
  // carries the main window's title "Larkspool" when not given). Waits for the dialog to show.
  async pressInDialog(key, { title } = {}) {
    const found = await this.dialogWindow(title);
    await this.focusWindow(found);
    // Typed into the focus, not sent to the window: the key's press may close the dialog before
    // its release, which would then name a window that is gone.
    await run('/usr/bin/xdotool', ['key', '--clearmodifiers', key], { env: this.env });
  }

  // Text typed into the native dialog that is open (as pressInDialog finds it): the file
  // chooser's location field takes a path this way.
  async typeInDialog(text, { title } = {}) {
    await this.focusWindow(await this.dialogWindow(title));
    await run('/usr/bin/xdotool', ['type', '--clearmodifiers', '--delay', '20', text], { env: this.env });
  }

  // The open dialog's window id: the top window titled `title`, or, untitled, a window above
  // the main one that carries its title.
  dialogWindow(title) {
    return waitFor(async () => {
      const ids = await this.windowIds(title ?? '^Larkspool$');
      return title ? ids.at(-1) : ids.length > 1 ? ids.at(-1) : undefined;
    }, `a dialog titled ${title ?? 'Larkspool'}`);
  }

  async focusWindow(id) {
    await run('/usr/bin/xdotool', ['windowactivate', '--sync', id], { env: this.env }).catch(() =>
      run('/usr/bin/xdotool', ['windowfocus', '--sync', id], { env: this.env }),
    );
  }

  // Ids of the visible windows whose title (or with '--class', class) matches, in stacking order.
  async windowIds(pattern, by = '--name') {
    try {
      const { stdout } = await run('/usr/bin/xdotool', ['search', '--onlyvisible', by, pattern], { env: this.env });
      return stdout.split('\n').filter(Boolean);
    } catch {
      return []; // xdotool fails when none matches
    }
  }

  // xdotool's pointer and key commands on this program's display, as a person's hand would
  // give them: mousemove X Y, mousedown 1, mouseup 1, keydown alt, click 5.
  async mouse(...args) {
    await run('/usr/bin/xdotool', args.map(String), { env: this.env });
  }

  // Where an element's middle (or the point dx, dy from its top left) is on the X screen.
  async screenPoint(selector, dx, dy) {
    // On a busy machine the window may not be shown again yet after another program's came.
    const id = await waitFor(async () => (await this.windowIds('^Larkspool$'))[0], 'the Larkspool window on the screen');
    const { stdout } = await run('/usr/bin/xdotool', ['getwindowgeometry', '--shell', id], { env: this.env });
    const geometry = Object.fromEntries(stdout.split('\n').filter(Boolean).map((l) => l.split('=')));
    // Just after the start the page may not be drawn yet.
    const box = await waitFor(
      () =>
        this.page((_h, s) => {
          const r = document.querySelector(s)?.getBoundingClientRect();
          return r ? { left: r.left, top: r.top, width: r.width, height: r.height } : null;
        }, selector),
      `${selector} on the page`,
    );
    return {
      x: Number(geometry.X) + Math.round(box.left + (dx ?? box.width / 2)),
      y: Number(geometry.Y) + Math.round(box.top + (dy ?? box.height / 2)),
    };
  }

  // A library file as an older program left it.
  makeOldLibrary(version) {
    execFileSync(MAKE_LIBRARY, [join(this.data, 'library.sqlite'), String(version)]);
  }

  // A current library with real rows; answers the VOD ids.
  seedLibrary(seed) {
    const out = execFileSync(MAKE_LIBRARY, ['--seed', this.data], { input: JSON.stringify(seed) });
    return JSON.parse(out.toString()).vods;
  }

  // The tiny model in the processor model's folder (see tinyModelEnv).
  layInTinyModel() {
    const folder = join(this.data, 'models', CPU_MODEL_FOLDER);
    mkdirSync(folder, { recursive: true });
    for (const name of readdirSync(TINY_MODEL)) copyFileSync(join(TINY_MODEL, name), join(folder, name));
  }

  // SQL run on the library file, as a prepare step before the program opens it.
  exec(sql) {
    const run = 'import sqlite3, sys\ndb = sqlite3.connect(sys.argv[1])\ndb.executescript(sys.argv[2])\ndb.commit()';
    execFileSync('python3', ['-c', run, join(this.data, 'library.sqlite'), sql]);
  }

  // The rows of a query on the library file, read-only.
  query(sql) {
    const read = 'import json, sqlite3, sys\n' +
      "db = sqlite3.connect('file:' + sys.argv[1] + '?mode=ro', uri=True)\n" +
      'print(json.dumps(db.execute(sys.argv[2]).fetchall()))';
    return JSON.parse(execFileSync('python3', ['-c', read, join(this.data, 'library.sqlite'), sql]).toString());
  }

  url() {
    return this.driver.getCurrentUrl();
  }

  // Runs `fn(harness, ...args)` in the page (it may answer a promise); the harness is null in
  // a page without one. Rejections come back as errors with the page's text.
  async page(fn, ...args) {
    const got = await this.driver.executeAsyncScript(
      `const done = arguments[arguments.length - 1];
       const args = Array.prototype.slice.call(arguments, 0, -1);
       Promise.resolve().then(() => (${fn})(window.__larkspool_harness || null, ...args))
         .then((ok) => done({ ok: ok === undefined ? null : ok }),
               (e) => done({ err: typeof e === 'string' ? e : String((e && e.message) || e) }));`,
      ...args,
    );
    if ('err' in got) throw new Error(got.err);
    return got.ok;
  }

  // POSTs to the bridge from the current frame: [status, body text].
  invoke(command, args = {}) {
    return this.page(
      (_h, command, args) =>
        fetch(`ipc://localhost/${encodeURIComponent(command)}`, {
          method: 'POST',
          headers: { 'Content-Type': 'application/json' },
          body: JSON.stringify(args),
        }).then(async (r) => [r.status, await r.text()], (e) => ['failed', String(e)]),
      command,
      args,
    );
  }

  // A command through the page's own bridge client: its answer, or an error with the
  // rejection's text.
  call(command, args = {}) {
    return this.page((_h, command, args) => window.__LARKSPOOL_SHELL__.invoke(command, args), command, args);
  }

  // The test build's harness, with the named scene of shared pieces alone on the page.
  async scene(name) {
    await this.driver.actions().clear(); // nothing held down from the scene before
    await waitFor(() => this.page((h) => !!h), 'the harness');
    await this.page((h, name) => h.scene(name), name);
    return this.waitFor(`[data-scene="${name}"]`);
  }

  // Until something was found once, a wait allows as long as the first screen may take.
  async waitFor(selector, timeout) {
    const found = await waitFor(
      async () => (await this.driver.findElements(By.css(selector)))[0],
      selector,
      timeout ?? (this.shownOnce ? 30_000 : FIRST_SCREEN),
    );
    this.shownOnce = true;
    return found;
  }

  $(selector) {
    return this.driver.findElement(By.css(selector));
  }

  // Clicks the element once it stands still and is what a click at its middle would hit: on a
  // busy machine the page may still be moving things when a step begins.
  async clickFree(selector) {
    const place = () =>
      this.page((_h, s) => {
        const el = document.querySelector(s);
        const r = el?.getBoundingClientRect();
        if (!r) return null;
        const hit = document.elementFromPoint(r.left + r.width / 2, r.top + r.height / 2);
        return el.contains(hit) ? `${r.left},${r.top}` : `covered by ${hit?.outerHTML.slice(0, 120)}`;
      }, selector);
    let last;
    await waitFor(async () => {
      const now = await place();
      const still = now !== null && now === last && !now.startsWith('covered');
      last = now;
      if (!still) throw new Error(String(now));
      return true;
    }, `${selector} standing free`);
    await this.$(selector).click();
  }

  // W3C actions: `build(actions)` adds key and pointer steps, then they are performed. Key and
  // pointer steps keep their order (a key held while the pointer drags is down for the press).
  // A button or key left down stays down for the next call.
  async actions(build) {
    const a = this.driver.actions();
    build(a);
    await a.perform();
  }

  // Keys typed as one chord each: keys('Shift', 'c') holds Shift and types c.
  keys(...chord) {
    const names = { Shift: Key.SHIFT, Ctrl: Key.CONTROL, Alt: Key.ALT, Meta: Key.META };
    const mods = chord.slice(0, -1).map((m) => names[m]);
    const key = chord.at(-1);
    return this.actions((a) => {
      for (const m of mods) a.keyDown(m);
      a.keyDown(key).keyUp(key);
      for (const m of mods.reverse()) a.keyUp(m);
    });
  }

  log() {
    return this.page(() => window.__larkspool_log);
  }

  // An element's text as the page holds it (WebDriver's visible text misses fixed boxes).
  text(selector) {
    return this.page((_h, s) => document.querySelector(s)?.textContent ?? null, selector);
  }

  async screenshot(name) {
    if (!SHOTS) return;
    mkdirSync(SHOTS, { recursive: true });
    writeFileSync(join(SHOTS, `${name}.png`), Buffer.from(await this.driver.takeScreenshot(), 'base64'));
  }

  programLog() {
    return readFileSync(this.logPath, 'utf8');
  }

  // The exit trace lines once `count` of them were written.
  traceLines(count) {
    return waitFor(() => {
      const lines = this.programLog()
        .split('\n')
        .filter((l) => l.startsWith('exit trace: '));
      return lines.length >= count && lines;
    }, 'the exit trace');
  }

  async close() {
    for (const stop of this.watches) await stop();
    try {
      await this.driver?.quit();
    } catch {
      // The program may have ended already.
    }
    for (const child of [this.driverProcess, this.bus, this.sound, this.screen]) {
      if (!child || child.exitCode !== null || child.signalCode !== null) continue;
      const ended = new Promise((r) => child.once('exit', r));
      child.kill('SIGTERM');
      const timer = setTimeout(() => child.kill('SIGKILL'), 10_000);
      await ended;
      clearTimeout(timer);
    }
    await removeHome(this.home);
  }
}

// The file systems mounted under a folder, from the kernel's table.
function mountsUnder(folder) {
  return readFileSync('/proc/mounts', 'utf8')
    .split('\n')
    .map((line) => line.split(' ')[1])
    .filter((point) => point?.startsWith(`${folder}/`));
}

// The document portal, started on the program's bus by a drag or a file dialog, keeps its
// file system mounted in the runtime folder until it has seen that bus end; removing the
// folder before then fails. It is waited for, then unmounted if it stays.
async function removeHome(home) {
  try {
    await waitFor(() => mountsUnder(home).length === 0, 'the document portal to unmount');
  } catch {
    for (const point of mountsUnder(home)) {
      try {
        execFileSync('fusermount3', ['-u', '-z', point]);
      } catch {
        // Gone meanwhile, or not ours to unmount: the removal below says so.
      }
    }
  }
  rmSync(home, { recursive: true, force: true });
}
