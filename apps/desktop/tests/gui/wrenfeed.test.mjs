// Wrenfeeds through the real program and a loopback annotations service: the offer after
// adding a VOD the service knows, its "Use" and "Don't ask again", the "never" choice, and the
// library menu's checks, one VOD or all of them, with the service up and down.
import assert from 'node:assert/strict';
import { copyFileSync, readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { test } from 'node:test';
import { fileURLToPath } from 'node:url';
import { startAnnotationsService } from './annotations-service.mjs';
import { titleArea } from './library-support.mjs';
import { Key, Program, needDisplay, settles, waitFor } from './program.mjs';
import { readyData, shot } from './screens.mjs';

needDisplay();

const OPTIONS = { timeout: 280_000 };
const FAKE_YT_DLP = fileURLToPath(new URL('../../../../tests/support/fake-yt-dlp', import.meta.url));
const ID = 'abcdefghijk';
const LINK = `https://www.youtube.com/watch?v=${ID}`;
const TITLE = 'Night <b>Stream</b>';
const DIALOG = '[role="dialog"][aria-label="Wrenfeed found"]';

const annotations = {
  format: 'larkspool-annotations',
  version: 1,
  source: { platform: 'youtube', id: ID, channel: 'ann', title: TITLE, duration: 600 },
  transcript: { segments: [{ start: 1, end: 2, text: 'hello there' }] },
  chapters: [{ start: 0, title: 'Start' }],
  highlights: [],
  cast: [{ name: 'Ann', role: 'host' }],
  activity: [],
  contexts: [],
};

// The program with a yt-dlp that looks the VOD up offline, the site's host sent to loopback
// (the link check resolves it), and the annotations service knowing the VOD.
async function start({ settings, window }) {
  const service = await startAnnotationsService();
  service.putAnnotations('youtube', ID, annotations);
  const net = JSON.parse(service.env.LARKSPOOL_TEST_NET);
  net.hosts['www.youtube.com'] = Object.values(net.hosts)[0];
  const p = await Program.start({
    window,
    screen: window,
    env: { ...service.env, LARKSPOOL_TEST_NET: JSON.stringify(net) },
    prepare: (p) => {
      readyData(p, { settings });
      const bin = join(p.data, 'bin');
      copyFileSync(FAKE_YT_DLP, join(bin, 'yt-dlp'));
      const info = { id: ID, webpage_url: LINK, extractor_key: 'Youtube', title: TITLE, duration: 600 };
      writeFileSync(join(bin, 'fake-yt-dlp.json'), JSON.stringify({ runs: [[{ out: JSON.stringify(info) }]] }));
    },
  });
  await p.waitFor('[role="listbox"][aria-label="Library"]');
  return { p, service };
}

// Every `annotations-found` the program sends, as the page hears it.
const hearFound = (p) =>
  p.page(() => {
    window.__found = [];
    return window.__LARKSPOOL_SHELL__.listen('annotations-found', (e) => window.__found.push(e.payload)).then(() => true);
  });
const heardFound = (p) => p.page(() => window.__found);

const addVod = (p) => p.call('add_vod', { url: LINK, ticket: 1 }).then((a) => a.vod.id);
const dialogText = (p, selector) => p.text(`${DIALOG} ${selector}`);
const focused = (p) =>
  p.page((_h, d) => (document.activeElement?.closest(d) ? document.activeElement.textContent.trim() : null), DIALOG);
const clickIn = (p, scope, text) =>
  p.page(
    (_h, scope, text) => {
      const b = [...document.querySelectorAll(`${scope} button, ${scope} [role="menuitem"]`)].find((x) => x.textContent.trim() === text);
      if (!b) throw new Error(`no ${text} in ${scope}`);
      b.click();
      return true;
    },
    scope,
    text,
  );
const gone = (p, selector) => waitFor(async () => !(await p.page((_h, s) => !!document.querySelector(s), selector)), `${selector} gone`);
const storedUse = (p) => JSON.parse(readFileSync(join(p.data, 'settings.json'), 'utf8')).use_wrenfeed ?? null;

async function fromMenu(p, item) {
  const row = await titleArea(p, TITLE);
  await p.actions((a) => a.contextClick(row));
  await p.waitFor('[role="menu"] [role="menuitem"]');
  // Both checks sit just before the menu's last item.
  const labels = await p.page(() => [...document.querySelectorAll('[role="menu"] [role="menuitem"]')].map((m) => m.textContent.trim()));
  assert.deepEqual(labels.slice(-3), ['Check for a Wrenfeed', 'Check all VODs for Wrenfeeds', 'Remove…']);
  await clickIn(p, '[role="menu"]', item);
}

test('a VOD the service knows is offered after adding; "Use" with "Don\'t ask again" fetches it and keeps "always"', OPTIONS, async () => {
  const { p, service } = await start({ settings: { theme: 'light' }, window: { width: 1280, height: 800 } });
  try {
    const vod = await addVod(p);
    await p.waitFor(DIALOG);
    assert.equal(await p.role(DIALOG), 'dialog');
    assert.equal(await p.label(DIALOG), 'Wrenfeed found');
    await settles(() => focused(p), 'Use');
    // The title is text, never markup.
    assert.equal(await dialogText(p, '.title'), TITLE);
    assert.equal(await dialogText(p, '.status'), 'A Wrenfeed is available for this VOD: a transcript, chapters and highlights.');
    assert.match(await p.text(DIALOG), /To find it, Larkspool sent only the VOD's site and id\./);
    await p.page((_h, d) => document.querySelector(`${d} input[type="checkbox"]`).click(), DIALOG);
    await settles(() => p.page((_h, d) => document.querySelector(d).textContent.includes('You can change this in Settings › Privacy.'), DIALOG), true);
    await shot(p, 'wrenfeed-offer-light');

    p.clearSent();
    await clickIn(p, DIALOG, 'Use');
    await settles(() => p.text('.toast .message'), `“${TITLE}” has its Wrenfeed now.`);
    await gone(p, DIALOG);
    assert.deepEqual(p.sent('fetch_annotations').map((c) => c.args), [{ vodId: vod }]);
    await settles(() => storedUse(p), 'always');

    // Asked for again from the menu, the VOD has it already: "Replace anyway", no checkbox.
    await fromMenu(p, 'Check for a Wrenfeed');
    await p.waitFor(DIALOG);
    assert.equal(await dialogText(p, '.status'), 'This VOD has the latest Wrenfeed already.');
    await settles(() => focused(p), 'Replace anyway');
    assert.equal(await p.page((_h, d) => document.querySelector(`${d} input[type="checkbox"]`), DIALOG), null);
    await clickIn(p, DIALOG, 'Not now');
    await gone(p, DIALOG);
    assert.equal(p.sent('fetch_annotations').length, 1);

    // The file host down: the library check says so.
    service.down(true);
    await fromMenu(p, 'Check all VODs for Wrenfeeds');
    await settles(() => p.text('.toast .message'), "Larkspool couldn't reach the file host just now.");
  } finally {
    await p.close();
    await service.stop();
  }
});

test('with "never" a found Wrenfeed shows nothing and asks nothing; the menu and the gift button still offer it', OPTIONS, async () => {
  const { p, service } = await start({ settings: { theme: 'dark', use_wrenfeed: 'never' }, window: { width: 900, height: 640 } });
  try {
    await hearFound(p);
    p.clearSent();
    const vod = await addVod(p);
    await settles(() => heardFound(p), [vod]);
    // The page's handler ran before this later round trip answers.
    await p.page(() => new Promise((r) => requestAnimationFrame(() => r(true))));
    const asked = p.sent().map((c) => c.command).filter((c) => /annotations/.test(c));
    assert.deepEqual(asked, []);
    assert.equal(await p.page((_h, d) => !!document.querySelector(d), DIALOG), false);

    await fromMenu(p, 'Check for a Wrenfeed');
    await p.waitFor(DIALOG);
    await settles(() => focused(p), 'Use');
    assert.equal(await p.page((_h, d) => document.querySelector(`${d} input[type="checkbox"]`), DIALOG), null);
    await shot(p, 'wrenfeed-offer-dark-narrow');
    await p.keys(Key.ESCAPE);
    await gone(p, DIALOG);
    assert.equal(p.sent('fetch_annotations').length, 0);

    // The row's gift button asks again and offers it; "Use" leaves the choice as it was.
    const gift = '[role="option"] button[aria-label="Get the Wrenfeed for this VOD"]';
    await (await p.waitFor(gift)).click();
    await p.waitFor(DIALOG);
    await settles(() => focused(p), 'Use');
    assert.equal(p.sent('check_annotations').length, 2);
    await clickIn(p, DIALOG, 'Use');
    await settles(() => p.text('.toast .message'), `“${TITLE}” has its Wrenfeed now.`);
    assert.deepEqual(p.sent('fetch_annotations').map((c) => c.args), [{ vodId: vod }]);
    assert.equal(storedUse(p), 'never');
  } finally {
    await p.close();
    await service.stop();
  }
});
