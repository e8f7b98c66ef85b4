// The answers the program's own tests keep (apps/desktop/tests/answers/*.json, and the
// listings in listing_answers.txt) checked against what the client's methods say they
// answer: each becomes a literal that `satisfies` its method's answer type, compiled by tsc.
// A field renamed on either side, missing or extra, fails here.
import { spawnSync } from 'node:child_process';
import { mkdtempSync, readdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { afterAll, expect, test } from 'vitest';

const here = dirname(fileURLToPath(import.meta.url));
const ui = resolve(here, '../../..');
const kept = resolve(ui, '../tests');

// Each kept answer's command and the client method that reads it.
const methods: Record<string, string> = {
  list_vods: 'listVods',
  library_order: 'libraryOrder',
  transcript_stretches: 'transcriptStretches',
  list_edits: 'listEdits',
  get_edit: 'getEdit',
  list_jobs: 'listJobs',
  get_settings: 'getSettings',
  list_clips: 'listClips',
  list_marks: 'listMarks',
};

function keptAnswers(): Map<string, unknown> {
  const out = new Map<string, unknown>();
  for (const file of readdirSync(join(kept, 'answers')).sort()) {
    if (!file.endsWith('.json')) continue;
    out.set(file.slice(0, -'.json'.length), JSON.parse(readFileSync(join(kept, 'answers', file), 'utf8')));
  }
  // Sections of a command's name on one line and its answer on the next; the rest is not JSON.
  const lines = readFileSync(join(kept, 'listing_answers.txt'), 'utf8').split('\n');
  for (let i = 0; i + 1 < lines.length; i += 2) if (lines[i] in methods) out.set(lines[i], JSON.parse(lines[i + 1]));
  return out;
}

function source(answers: Map<string, unknown>): string {
  const client = join(here, 'commands');
  let text = `import type { Client } from ${JSON.stringify(client)};\n`;
  text += 'type Answer<K extends keyof Client> = Awaited<ReturnType<Client[K]>>;\n';
  for (const [command, value] of answers)
    text += `export const ${command} = ${JSON.stringify(value)} satisfies Answer<${JSON.stringify(methods[command])}>;\n`;
  return text;
}

// The first record's first key renamed, wherever the first record is.
function renamed(value: unknown): unknown {
  const copy = structuredClone(value);
  let record = copy as Record<string, unknown>;
  while (Array.isArray(record)) record = record[0];
  if (record && 'edit' in record) record = record.edit as Record<string, unknown>;
  if (!record || typeof record !== 'object') throw new Error(`no record to rename in ${JSON.stringify(value)}`);
  const [key] = Object.keys(record);
  record[`${key}_renamed`] = record[key];
  delete record[key];
  return copy;
}

const folder = mkdtempSync(join(tmpdir(), 'answers-'));
afterAll(() => rmSync(folder, { recursive: true, force: true }));

test('every kept answer has the type of its method, and a renamed field fails', { timeout: 120_000 }, () => {
  const answers = keptAnswers();
  expect([...answers.keys()].sort()).toEqual(Object.keys(methods).sort());
  const good = 'kept.ts';
  writeFileSync(join(folder, good), source(answers));
  const broken: string[] = [];
  for (const [command, value] of answers) {
    const file = `renamed_${command}.ts`;
    writeFileSync(join(folder, file), source(new Map([[command, renamed(value)]])));
    broken.push(file);
  }
  const tsc = spawnSync(
    process.execPath,
    [
      join(ui, 'node_modules/typescript/bin/tsc'),
      '--noEmit',
      '--strict',
      '--skipLibCheck',
      '--target',
      'es2022',
      '--module',
      'esnext',
      '--moduleResolution',
      'bundler',
      '--lib',
      'es2022,dom,dom.iterable',
      good,
      ...broken,
    ],
    { cwd: folder, encoding: 'utf8' },
  );
  // tsc names the files as given, relative to its folder; an error elsewhere is the client's.
  const errors = tsc.stdout.split('\n').filter((l) => l.includes('error TS'));
  expect(errors.filter((l) => !broken.some((file) => l.startsWith(`${file}(`)))).toEqual([]);
  for (const file of broken)
    expect(
      errors.some((l) => l.startsWith(`${file}(`)),
      file,
    ).toBe(true);
});
