// What the window says once the program has been asked how things stand.
import { invoke } from './bridge';
import { asText } from './util/text';

export type StartState =
  | { kind: 'asking' }
  | { kind: 'library-problem'; error: string }
  | { kind: 'ready'; settings: unknown }
  | { kind: 'settings-failed'; error: string }
  | { kind: 'unreachable'; error: string };

export async function start(call: typeof invoke = invoke): Promise<StartState> {
  let problem: unknown;
  try {
    problem = await call('library_problem');
  } catch (e) {
    return { kind: 'unreachable', error: asText(e) };
  }
  if (typeof problem === 'string' && problem !== '') return { kind: 'library-problem', error: problem };
  try {
    return { kind: 'ready', settings: await call('get_settings') };
  } catch (e) {
    return { kind: 'settings-failed', error: asText(e) };
  }
}
