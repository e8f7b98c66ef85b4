// A spoken file from this computer, transcribed by the real worker on the tiny model and
// searched, all through the page's own bridge client.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { join } from 'node:path';
import { test } from 'node:test';
import { Program, TINY_MODEL, WORKER, needDisplay, tinyModelEnv, waitFor } from './program.mjs';

needDisplay();

const OPTIONS = { timeout: 280_000 };
const LEAD = 1.5; // seconds of silence before the speech

// Speech from espeak-ng after LEAD seconds of silence, as AAC in an M4A file.
function makeSpeech(folder, text) {
  const wav = join(folder, 'speech.wav');
  const m4a = join(folder, 'speech.m4a');
  execFileSync('/usr/bin/espeak-ng', ['-w', wav, text]);
  execFileSync('/usr/bin/ffmpeg', ['-nostdin', '-loglevel', 'error', '-y', '-i', wav, '-af', `adelay=${LEAD * 1000}:all=1`, '-c:a', 'aac', m4a]);
  return m4a;
}

// What the worker itself says for the file: its words in order.
function workerWords(file) {
  const out = execFileSync(WORKER, ['--model', TINY_MODEL, '--ffmpeg', '/usr/bin/ffmpeg', file], { stdio: ['ignore', 'pipe', 'pipe'] });
  return out
    .toString()
    .split('\n')
    .filter(Boolean)
    .flatMap((line) => JSON.parse(line).words ?? []);
}

test('a spoken word of an added file is found at its time', OPTIONS, async () => {
  let file;
  const p = await Program.start({
    env: tinyModelEnv(),
    prepare: (p) => {
      p.layInTinyModel();
      file = makeSpeech(p.home, 'The quick brown fox jumps over the lazy dog, and then it runs away.');
    },
  });
  try {
    // The tiny model hears only la, do and mi, by loudness.
    const said = workerWords(file);
    assert.ok(said.length > 3, `the worker heard words: ${JSON.stringify(said)}`);
    const word = said[0].text;
    assert.ok(['la', 'do', 'mi'].includes(word), word);

    const added = await p.call('add_files', { paths: [file] });
    assert.deepEqual(added.errors, []);
    assert.equal(added.vods.length, 1);
    const vod = added.vods[0].id;

    await p.call('transcribe_stretch', { vodId: vod, start: 0, end: null });
    const stretches = await waitFor(
      async () => {
        const all = await p.call('transcript_stretches', { vodId: vod });
        return all.length > 0 && all.every((s) => s.status === 'done' || s.status === 'error') && all;
      },
      'the transcription',
      180_000,
    );
    assert.deepEqual(
      stretches.map((s) => [s.start, s.end, s.status, s.error]),
      [[0, null, 'done', null]],
    );

    // The transcript is what the worker said, word for word.
    const lines = await p.call('transcript', { vodId: vod });
    assert.equal(lines.map((l) => l.text).join(' '), said.map((w) => w.text).join(' '));

    const found = await p.call('search', { query: word, filter: {}, typed: false });
    assert.ok(found.hits.length >= 1, JSON.stringify(found));
    const first = found.hits[0];
    assert.deepEqual([first.vod_id, first.source, first.time], [vod, 'speech', said[0].start]);
    assert.ok(first.time >= LEAD, `the word is after the silence: ${first.time}`);
    assert.ok(first.parts.some((part) => part.hit && part.text === word), JSON.stringify(first.parts));
    assert.ok(found.hits.every((h) => h.vod_id === vod && h.source === 'speech'));

    // What was spoken is not what the model heard.
    assert.deepEqual((await p.call('search', { query: 'fox', filter: {}, typed: false })).hits, []);
  } finally {
    await p.close();
  }
});
