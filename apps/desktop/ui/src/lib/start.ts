// What the window says once the program has been asked how things stand.
import type { Client } from './client/commands';
import { asText } from './util/text';

export type StartState =
  | { kind: 'asking' }
  | { kind: 'library-problem'; error: string }
  | { kind: 'ready'; settings: unknown }
  | { kind: 'settings-failed'; error: string }
  | { kind: 'unreachable'; error: string };

export async function start(program: Pick<Client, 'libraryProblem' | 'getSettings'>): Promise<StartState> {
  let problem: unknown;
  try {
    problem = await program.libraryProblem();
  } catch (e) {
    return { kind: 'unreachable', error: asText(e) };
  }
  if (typeof problem === 'string' && problem !== '') return { kind: 'library-problem', error: problem };
  try {
    return { kind: 'ready', settings: await program.getSettings() };
  } catch (e) {
    return { kind: 'settings-failed', error: asText(e) };
  }
}
