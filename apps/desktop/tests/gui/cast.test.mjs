// Who is in a VOD, in the real program over a seeded library with imported annotations: the
// transcript's speaker heads go by the cast's names (found by alias and in any case) with
// their pictures from a loopback avatar server, a click on a name opens the streamer card the
// loopback annotations service holds, a card that is not the one asked shows only what the
// cast member gives, and with cast pictures off not one picture is asked for.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { createServer } from 'node:http';
import { join } from 'node:path';
import { after, before, test } from 'node:test';
import { FIRST_SCREEN, Key, makeMedia, needDisplay, Program, settles, waitFor } from './program.mjs';
import { readyData, shot } from './screens.mjs';
import { startAnnotationsService } from './annotations-service.mjs';

needDisplay();

const OPTIONS = { timeout: 240_000 };
const HOSTILE = '<img src=x onerror="window.__pwned=1">';
// A one-pixel PNG.
const PICTURE = Buffer.from('iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8DwHwAFBQIAX8jx0gAAAABJRU5ErkJggg==', 'base64');

// Lines by speaker, as the transcript holds them: "annie" is Ana's alias, "Stranger" is in no cast.
const SPEAKERS = [
  [0, 'ana'],
  [10, 'Annie'],
  [20, 'Bo'],
  [30, 'CY'],
  [40, null],
  [50, 'Robo'],
  [60, 'Stranger'],
];
const CAST = [
  { name: 'Ana', player: 'Nan', aliases: ['Annie'], role: 'streamer', account: { platform: 'twitch', login: 'ana' }, streamer: 'ana' },
  { name: 'Bo', aliases: [], role: 'guest', account: { platform: 'twitch', login: 'bo' }, streamer: 'bo' },
  { name: 'Cy', aliases: [], role: 'guest', account: { platform: 'kick', login: 'cy' }, streamer: 'cy' },
  { name: 'Robo', aliases: [], role: 'tts' },
];
const CARDS = {
  ana: {
    format: 'larkspool-streamer',
    version: 1,
    id: 'ana',
    name: 'Ana Real',
    aliases: ['Nan', HOSTILE],
    channels: [{ platform: 'youtube', login: '@anareal' }],
    socials: [{ url: 'https://bsky.app/profile/ana', label: 'Bluesky' }, { url: 'javascript:alert(1)', label: 'Bad' }],
    contexts: { nopixel: { characters: [{ name: 'Mia Stone', wiki: 'https://wiki.example/Mia' }, { name: HOSTILE }] } },
  },
  // Not the card asked for, and a version this program can't read.
  bo: { format: 'larkspool-streamer', version: 1, id: 'someone-else', name: 'Someone Else', aliases: ['Not Bo'] },
  cy: { format: 'larkspool-streamer', version: 2, id: 'cy', name: 'Cy Two', aliases: ['Not Cy'] },
};

// A picture host on loopback that counts what it is asked: Ana has a picture, nobody else.
async function startAvatars() {
  const asked = [];
  const server = createServer((req, res) => {
    asked.push(req.url);
    if (req.url === '/pics/avatar/twitch/ana') {
      res.writeHead(200, { 'Content-Type': 'image/png', 'Content-Length': PICTURE.length });
      res.end(PICTURE);
    } else {
      res.writeHead(404);
      res.end();
    }
  });
  await new Promise((r) => server.listen(0, '127.0.0.1', r));
  const base = `http://127.0.0.1:${server.address().port}/pics`;
  return { asked, base, stop: () => new Promise((r) => server.close(r)) };
}

function write(p, sql) {
  const run = 'import sqlite3, sys\ndb = sqlite3.connect(sys.argv[1])\ndb.executescript(sys.argv[2])\ndb.commit()';
  execFileSync('python3', ['-c', run, join(p.data, 'library.sqlite'), sql]);
}
const quoted = (v) => `'${JSON.stringify(v).replaceAll("'", "''")}'`;

// A program on one VOD whose annotations name the cast above.
async function start(service, avatars, settings = {}, window = { width: 1100, height: 760 }, more = {}) {
  let id;
  const p = await Program.start({
    window,
    screen: { width: Math.max(1280, window.width), height: Math.max(800, window.height) },
    env: { ...service.env, LARKSPOOL_AVATAR_URL: avatars.base },
    prepare: (p) => {
      readyData(p, { settings });
      const lines = SPEAKERS.map(([t]) => [t, t + 5, `Words at ${t}`]);
      [id] = p.seedLibrary({ vods: [{ title: 'Heist night', duration: 600, channel: 'ana', lines, stretches: [[0, null, 'done']], ...more }] });
      write(
        p,
        SPEAKERS.map(([t, who]) => `UPDATE segments SET speaker = ${who === null ? 'NULL' : `'${who}'`} WHERE vod_id = ${id} AND start = ${t};`).join('\n') +
          `UPDATE vods SET chat = 'none' WHERE id = ${id};
           INSERT INTO vod_annotations (vod_id, cast_members, activity, produced, imported_at, povs, contexts)
           VALUES (${id}, ${quoted(CAST)}, '[]', NULL, 1, '[]', ${quoted(['nopixel'])});`,
      );
    },
  });
  const row = await waitFor(
    () => p.driver.executeScript(() => document.querySelector('[role="option"] .title-area')),
    'the VOD row',
  );
  await row.click();
  await p.waitFor(`[data-slot="transcript"][data-vod="${id}"] .speaker`);
  // The names are what these tests look at: the player steps aside for them.
  const aside = await p.waitFor('button[aria-label="Hide player"], button[aria-label="Show transcript and chat"]');
  await aside.click();
  await waitFor(() => p.page(() => !document.querySelector('button[aria-label="Hide player"], button[aria-label="Show transcript and chat"]')), 'the player aside');
  return { p, id };
}

// Each head: its name, the face's text, and whether a picture shows in it.
const heads = (p) =>
  p.page(() =>
    [...document.querySelectorAll('.window .speaker')].map((h) => {
      const face = h.querySelector('.avatar');
      const img = face?.querySelector('img');
      return [h.querySelector('.name')?.textContent, face?.textContent.trim() ?? null, !!img?.classList.contains('shown') && img.naturalWidth > 0];
    }),
  );

const cardText = (p) =>
  p.page(() => {
    const card = document.querySelector('.streamer-card');
    if (!card || card.dataset.settled !== 'true') return null;
    const dialog = card.closest('[role="dialog"]');
    return {
      label: dialog.getAttribute('aria-label'),
      id: card.dataset.card,
      name: card.querySelector('.name').textContent,
      aliases: card.querySelector('.aliases')?.textContent ?? null,
      links: [...card.querySelectorAll('.links a')].map((a) => [a.textContent.trim(), a.getAttribute('href')]),
      sections: [...card.querySelectorAll('.context')].map((s) => [s.querySelector('h3').textContent, [...s.querySelectorAll('li')].map((li) => li.textContent.trim())]),
    };
  });

async function openCardOf(p, name) {
  const button = await waitFor(
    () => p.driver.executeScript((n) => [...document.querySelectorAll('.window .speaker button.name')].find((b) => b.textContent === n) ?? null, name),
    `the name ${name}`,
  );
  await button.click();
}

async function closeCard(p) {
  await p.driver.actions().sendKeys(Key.ESCAPE).perform();
  await waitFor(async () => !(await p.page(() => !!document.querySelector('.streamer-card'))), 'the card closed');
}

let service;
let avatars;
before(async () => {
  service = await startAnnotationsService();
  avatars = await startAvatars();
  for (const [id, doc] of Object.entries(CARDS)) service.putCard(id, doc);
  service.putIndex({ format: 'larkspool-streamers', version: 1, accounts: {} });
});
after(async () => {
  await avatars?.stop();
  await service?.stop();
});

test("speakers go by the cast's names with their pictures, and their names open their cards", OPTIONS, async () => {
  // Tall enough for a card under a name in the transcript below the player.
  const { p } = await start(service, avatars, {}, { width: 1100, height: 1000 });
  try {
    await settles(() => heads(p), [
      ['Ana (Nan)', 'A', true],
      ['Bo', 'B', false],
      ['Cy', 'C', false],
      ['Unknown', '', false],
      ['Robo', '', false],
      ['Stranger', 'S', false],
    ]);
    // Only members with a site picture are asked for, each under the avatar base.
    assert.deepEqual([...new Set(avatars.asked)].sort(), ['/pics/avatar/kick/cy', '/pics/avatar/twitch/ana', '/pics/avatar/twitch/bo']);
    // The library row shows the streamer's face before the channel name once it has loaded.
    await settles(
      () => p.page(() => !!document.querySelector('[role="option"] .channel-chip img.shown')?.naturalWidth),
      true,
    );
    const colour = await p.page(() => getComputedStyle(document.querySelector('.window .speaker .name')).color);
    assert.equal(colour, 'rgb(47, 125, 225)');
    // A voice, someone unnamed and someone the cast doesn't know open no card.
    const plain = await p.page(() => [...document.querySelectorAll('.window .speaker span.name')].map((s) => s.textContent));
    assert.deepEqual(plain, ['Unknown', 'Robo', 'Stranger']);
    await shot(p, 'cast-heads');

    // With the host down the card shows what the cast gives; it is asked again next time.
    service.down(true);
    await openCardOf(p, 'Ana (Nan)');
    await settles(() => cardText(p), {
      label: 'Ana (Nan)',
      id: '',
      name: 'Ana (Nan)',
      aliases: 'also Annie',
      links: [['twitch.tv/ana', 'https://www.twitch.tv/ana']],
      sections: [],
    });
    await closeCard(p);
    service.down(false);
    await openCardOf(p, 'Ana (Nan)');
    await settles(() => cardText(p), {
      label: 'Ana Real',
      id: 'ana',
      name: 'Ana Real',
      aliases: `also Nan, ${HOSTILE}`,
      links: [
        ['youtube.com/@anareal', 'https://www.youtube.com/@anareal'],
        ['twitch.tv/ana', 'https://www.twitch.tv/ana'],
        ['Bluesky', 'https://bsky.app/profile/ana'],
      ],
      sections: [['NoPixel', ['Mia Stone', HOSTILE]]],
    });
    assert.equal(await p.page(() => !!window.__pwned), false);
    assert.deepEqual(
      p.sent('streamer_card').map(({ args }) => args.id),
      ['ana', 'ana'],
    );
    await shot(p, 'cast-card');
    await p.page((h) => h.theme.apply('dark'));
    await shot(p, 'cast-card-dark');
    await p.page((h) => h.theme.apply('light'));
    await closeCard(p);

    // A card of another id, or of version 2, is no card: the member's name and account only.
    for (const [name, link] of [
      ['Bo', ['twitch.tv/bo', 'https://www.twitch.tv/bo']],
      ['Cy', ['kick.com/cy', 'https://kick.com/cy']],
    ]) {
      await openCardOf(p, name);
      await settles(() => cardText(p), { label: name, id: '', name, aliases: null, links: [link], sections: [] });
      await closeCard(p);
    }

    // The Cast list's names open the same cards, in place of the list.
    await (await p.waitFor('.transcript .cast-button')).click();
    const entry = await waitFor(
      () => p.driver.executeScript(() => [...document.querySelectorAll('[aria-label="Cast"] button.who')].find((b) => b.textContent === 'Bo') ?? null),
      'Bo in the Cast list',
    );
    await entry.click();
    await settles(() => cardText(p), { label: 'Bo', id: '', name: 'Bo', aliases: null, links: [['twitch.tv/bo', 'https://www.twitch.tv/bo']], sections: [] });
    assert.equal(await p.page(() => !!document.querySelector('[role="dialog"][aria-label="Cast"]')), false);
    await closeCard(p);

    // From the keyboard: Enter on a name opens the card under it with the focus in it, Tab
    // reaches its links, Escape closes it and gives the focus back to the name.
    const focused = () => p.page(() => [document.activeElement?.tagName ?? null, document.activeElement?.textContent.trim() ?? null]);
    await p.page(() => [...document.querySelectorAll('.window .speaker button.name')].find((b) => b.textContent === 'Bo').focus());
    await p.driver.actions().sendKeys(Key.ENTER).perform();
    await waitFor(() => cardText(p), 'the card from the keyboard');
    const [name, card] = await p.page(() => [
      [...document.querySelectorAll('.window .speaker button.name')].find((b) => b.textContent === 'Bo').getBoundingClientRect().toJSON(),
      document.querySelector('.streamer-card').closest('[role="dialog"]').getBoundingClientRect().toJSON(),
    ]);
    assert.ok(card.top >= name.bottom - 1, `the card (top ${card.top}) sits under the name (bottom ${name.bottom})`);
    await settles(() => p.page(() => !!document.activeElement?.closest('.streamer-card')), true);
    await p.driver.actions().sendKeys(Key.TAB).perform();
    await settles(focused, ['A', 'twitch.tv/bo']);
    await closeCard(p);
    await settles(focused, ['BUTTON', 'Bo']);
  } finally {
    await p.close();
  }
});

test('with cast pictures off no picture is asked for, and the initials show', OPTIONS, async () => {
  avatars.asked.length = 0;
  // A narrow window: the card keeps to it.
  const { p } = await start(service, avatars, { load_cast_pictures: false, theme: 'dark' }, { width: 720, height: 600 });
  try {
    await waitFor(() => p.sent('avatar_base').length > 0, 'the avatar base asked');
    await settles(() => heads(p), [
      ['Ana (Nan)', 'A', false],
      ['Bo', 'B', false],
      ['Cy', 'C', false],
      ['Unknown', '', false],
      ['Robo', '', false],
      ['Stranger', 'S', false],
    ]);
    await openCardOf(p, 'Ana (Nan)');
    await waitFor(() => cardText(p), 'the card');
    assert.equal(await p.page(() => document.querySelectorAll('.avatar img').length), 0);
    assert.equal(await p.page(() => document.querySelectorAll('.channel-chip').length), 0);
    assert.deepEqual(avatars.asked, []);
    const box = await p.page(() => document.querySelector('.streamer-card').closest('[role="dialog"]').getBoundingClientRect().toJSON());
    assert.ok(box.left >= 0 && box.right <= 720, `the card (${box.left}–${box.right}) within the window`);
    await shot(p, 'cast-no-pictures-narrow-dark');
    await closeCard(p);

    // Turned on, the same heads ask at once: nothing above was only too early to be seen.
    await p.page((h) => h.settings.update({ load_cast_pictures: true }));
    await waitFor(() => avatars.asked.includes('/pics/avatar/twitch/ana'), 'the picture asked once pictures are on');
  } finally {
    await p.close();
  }
});

test("a highlight's people show as chips, and a known person's chip opens their card", OPTIONS, async () => {
  const highlights = [[5, 15, 'Big play', 'hype', 'Chat went wild', ['annie', 'Robo', 'Stranger']]];
  const { p } = await start(service, avatars, {}, { width: 1100, height: 760 }, { chapters: [[0, 'Start', null]], highlights });
  try {
    await (await p.waitFor('[role="tab"]:nth-child(2)')).click();
    await p.page(() => {
      const entry = [...document.querySelectorAll('.tab-pane .entry')].find((e) => e.querySelector('.title')?.textContent === 'Big play');
      entry.querySelector('[data-main]').focus();
      return true;
    });
    await p.keys(Key.ARROW_RIGHT);
    const chips = () =>
      p.page(() => [...document.querySelectorAll('.tab-pane .details .chip')].map((c) => [c.tagName.toLowerCase(), c.textContent.replace(/\s+/g, ' ').trim()]));
    // By alias, in any case; a voice and someone the cast doesn't know are plain.
    await settles(chips, [
      ['button', 'A Ana'],
      ['span', 'Robo'],
      ['span', 'S Stranger'],
    ]);
    await p.$('.tab-pane .details button.chip').click();
    await settles(async () => (await cardText(p))?.name ?? null, 'Ana Real');
    await closeCard(p);
  } finally {
    await p.close();
  }
});

test("a guest's stream in the library opens from the Cast list at the playhead, paused, with the results back", OPTIONS, async () => {
  let heist;
  let theirs;
  const p = await Program.start({
    window: { width: 1100, height: 1000 },
    screen: { width: 1280, height: 1000 },
    env: { ...service.env, LARKSPOOL_AVATAR_URL: avatars.base },
    prepare: (p) => {
      readyData(p);
      const media = makeMedia(join(p.home, 'media', 'bo.mp4'), { seconds: 90 });
      [heist, theirs] = p.seedLibrary({
        vods: [
          { title: 'Heist night', duration: 600, channel: 'ana', lines: [[5, 8, 'Words at five']], stretches: [[0, null, 'done']] },
          { title: 'Bo on the heist', duration: 90 },
        ],
      });
      // Bo's own stream began a minute before Ana's, and is in the library.
      const povs = [{ player: 'Bo', account: { platform: 'twitch', login: 'bo' }, video: { platform: 'local', id: 'bo-night' }, start: '2026-01-01T19:59:00Z', duration: 90 }];
      write(
        p,
        `UPDATE vods SET chat = 'none', started_at = '2026-01-01T20:00:00Z' WHERE id = ${heist};
         UPDATE vods SET platform = 'local', platform_id = 'bo-night', url = '${media}', source_path = '${media}' WHERE id = ${theirs};
         INSERT INTO vod_annotations (vod_id, cast_members, activity, produced, imported_at, povs, contexts)
         VALUES (${heist}, ${quoted(CAST)}, '[]', NULL, 1, ${quoted(povs)}, '[]');`,
      );
    },
  });
  try {
    await p.waitFor('[role="option"] .title', FIRST_SCREEN);
    // A double click on a hit reads Heist night with the results set aside.
    await p.keys('Ctrl', 'f');
    await p.actions((a) => {
      for (const c of 'five') a.keyDown(c).keyUp(c);
    });
    const hit = `[data-results] [data-vod="${heist}"] button.hit`;
    await p.waitFor(hit);
    await waitFor(async () => {
      await p.actions((a) => a.doubleClick(p.$(hit)));
      return waitFor(() => p.page(() => !document.querySelector('[data-results]')), 'the results put aside', 5_000).catch(() => false);
    }, 'a double click on the hit', 60_000);
    await p.waitFor(`[data-slot="vod-page"][data-vod="${heist}"]`);

    p.clearSent();
    await (await p.waitFor('.transcript .cast-button')).click();
    const entry = await waitFor(
      () => p.driver.executeScript(() => [...document.querySelectorAll('[aria-label="Cast"] button.who')].find((b) => b.textContent === 'Bo') ?? null),
      'Bo in the Cast list',
    );
    await entry.click();
    // Bo's stream began a minute before Heist night: the playhead, a few seconds in, is past
    // a minute into it. With no moment there would be no stream link.
    const link = await waitFor(
      () => p.driver.executeScript(() => [...document.querySelectorAll('.streamer-card .links a')].find((a) => a.textContent.includes('Their stream')) ?? null),
      'the stream link',
    );
    const [, minutes, seconds] = (await link.getAttribute('title')).match(/^Bo's stream at (\d+):(\d\d) · in your library$/);
    const offset = Number(minutes) * 60 + Number(seconds);
    assert.ok(offset >= 60 && offset < 90, `${offset}`);
    await shot(p, 'cast-stream-link');
    await link.click();
    await p.waitFor(`[data-slot="vod-page"][data-vod="${theirs}"]`);
    const [open] = await waitFor(() => p.sent('player_open').length > 0 && p.sent('player_open'), 'player_open');
    assert.deepEqual([open.args.id, Math.floor(open.args.at), open.args.play], [theirs, offset, false]);
    await p.waitFor('[data-results]');
  } finally {
    await p.close();
  }
});
