// A program killed in the middle of an edit's render (a crash, an out-of-memory kill) leaves
// no ffmpeg writing behind it: started again, the same edit renders whole.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { readFileSync } from 'node:fs';
import { test } from 'node:test';
import { Program, childrenNamed, needDisplay, processGone, waitFor } from './program.mjs';
import { readyData } from './screens.mjs';

needDisplay();

// Two starts and two renders, each of which may wait long on a busy machine.
const OPTIONS = { timeout: 480_000 };
// Long enough that the render is still running when the program is killed; small enough a
// picture that the second render ends soon on a busy machine.
const SECONDS = 120;
const ADDED = 4;

// The length of a media file that decodes whole; throws when it doesn't.
function decodedLength(file) {
  execFileSync('ffmpeg', ['-v', 'error', '-xerror', '-i', file, '-f', 'null', '-'], { stdio: ['ignore', 'ignore', 'pipe'] });
  const out = execFileSync('ffprobe', ['-v', 'error', '-show_entries', 'format=duration', '-of', 'csv=p=0', file]);
  return Number(String(out).trim());
}

test('killed mid-render and started again: no ffmpeg of the old run is left, and the edit renders whole at its new length', OPTIONS, async () => {
  let vod;
  const p = await Program.start({
    prepare: (p) => {
      readyData(p, { settings: { theme: 'light' } });
      const { media } = p.seedData({ media: { 'stream.mp4': { seconds: SECONDS, size: '640x360' } } });
      [vod] = p.seedLibrary({ vods: [{ title: 'Stream', duration: SECONDS, channel: 'ann' }] });
      p.exec(`UPDATE vods SET source_path = '${media['stream.mp4']}' WHERE id = ${vod}`);
    },
  });
  try {
    await p.waitFor('[role="listbox"][aria-label="Library"] [role="option"]', 120_000);
    // The harness comes in a module of its own, which may load after the list shows.
    await waitFor(() => p.page((h) => !!h), 'the harness');
    const edit = await p.page(async (h, vod, seconds) => {
      const made = await h.client.createEdit();
      const id = made.edit?.id ?? made.id;
      await h.client.addRangeToEdit(id, vod, 0, seconds, null, 0);
      await h.client.renderEdit(id);
      return id;
    }, vod, SECONDS);

    const program = p.programPid();
    // The render's ffmpeg: the one writing a temporary file.
    const writing = (pid) => {
      try {
        return readFileSync(`/proc/${pid}/cmdline`, 'latin1').split('\0').some((a) => a.endsWith('.part'));
      } catch {
        return false;
      }
    };
    const writers = await waitFor(() => {
      const found = childrenNamed(program, 'ffmpeg').filter(writing);
      return found.length > 0 && found;
    }, 'the render running', 120_000);
    await p.kill();
    await waitFor(() => writers.every(processGone), 'every ffmpeg of the killed run gone', 5_000);
    await p.openSession();

    await p.waitFor('[role="listbox"][aria-label="Library"] [role="option"]', 120_000);
    await waitFor(() => p.page((h) => !!h), 'the harness');
    await p.page(async (h, edit, vod, added) => {
      await h.client.addRangeToEdit(edit, vod, 0, added, null, 1);
      await h.client.renderEdit(edit);
    }, edit, vod, ADDED);
    const ready = `SELECT file_path FROM renders WHERE clip_id = ${edit} AND status = 'ready'`;
    const [[file]] = await waitFor(() => {
      const rows = p.query(ready);
      return rows.length > 0 && rows;
    }, 'the render done', 240_000);
    assert.ok(Math.abs(decodedLength(file) - (SECONDS + ADDED)) < 0.5, `${file} is ${decodedLength(file)} s long`);
  } finally {
    await p.close();
  }
});
