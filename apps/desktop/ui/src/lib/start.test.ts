import { describe, expect, it } from 'vitest';
import { start } from './start';

function program(answers: Record<string, { ok: unknown } | { err: string }>) {
  const asked: string[] = [];
  const call = async (command: string) => {
    asked.push(command);
    const a = answers[command];
    if (!a) throw `Command ${command} not found`;
    if ('err' in a) throw a.err;
    return a.ok;
  };
  return { asked, call: { libraryProblem: () => call('library_problem'), getSettings: () => call('get_settings') } };
}

describe('start', () => {
  it('asks for the library problem first, then the settings', async () => {
    const p = program({ library_problem: { ok: null }, get_settings: { ok: { theme: 'dark' } } });
    expect(await start(p.call)).toEqual({ kind: 'ready', settings: { theme: 'dark' } });
    expect(p.asked).toEqual(['library_problem', 'get_settings']);
  });

  it('stops at a library problem', async () => {
    const p = program({ library_problem: { ok: 'open the library: file is not a database' } });
    expect(await start(p.call)).toEqual({ kind: 'library-problem', error: 'open the library: file is not a database' });
    expect(p.asked).toEqual(['library_problem']);
  });

  it('says so when the library question itself fails', async () => {
    const p = program({});
    expect(await start(p.call)).toEqual({ kind: 'unreachable', error: 'Command library_problem not found' });
    expect(p.asked).toEqual(['library_problem']);
  });

  it('shows a settings rejection as its text', async () => {
    const p = program({ library_problem: { ok: null }, get_settings: { err: 'Settings are not available yet.' } });
    expect(await start(p.call)).toEqual({ kind: 'settings-failed', error: 'Settings are not available yet.' });
  });
});
