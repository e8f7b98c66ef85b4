// The order in which the page asks the program how things stand when it starts. The window
// is already shown, in the kept theme, by the program's start script; the page draws nothing
// until it has read its kept choices and whether the library opened, so the first layout
// shown is the kept one. The window root then reads the settings, wires the events and lists
// the library. Events that arrive before the list is in wait and run, in order, right after
// it, so none is lost or overwritten by the list. However a step ends, the busy cursor goes.
import type { LibraryItem, LibraryProblem, SetupStatus, Theme, Vod } from './client/records';
import { asText } from './util/text';

export type PageStart = { kind: 'library-problem'; error: string } | { kind: 'app' };

export interface PageProgram {
  loadChoices(): Promise<void>;
  libraryProblem(): Promise<LibraryProblem>;
  mark(name: string): void;
}

export async function startPage(program: PageProgram): Promise<PageStart> {
  await program.loadChoices();
  program.mark('library-asked');
  let problem: LibraryProblem = null;
  try {
    problem = await program.libraryProblem();
  } catch {
    // A program that can't say counts as one whose library opened.
  }
  program.mark('library-answered');
  return typeof problem === 'string' && problem !== '' ? { kind: 'library-problem', error: problem } : { kind: 'app' };
}

// Handlers wrapped by `hold` queue their calls until `release`, then run at once.
export class HeldEvents {
  private queue: (() => void)[] | undefined = [];

  hold<A extends unknown[]>(handler: (...args: A) => void): (...args: A) => void {
    return (...args: A) => {
      if (this.queue) this.queue.push(() => handler(...args));
      else handler(...args);
    };
  }

  get held(): boolean {
    return this.queue !== undefined;
  }

  release(): void {
    const queue = this.queue ?? [];
    this.queue = undefined;
    for (const run of queue) {
      try {
        run();
      } catch (e) {
        console.error('An event handler failed:', e);
      }
    }
  }
}

// What the window root asks of the program while it starts.
export interface AppProgram {
  playerAvailable(): Promise<unknown>;
  loadSettings(): Promise<{ theme?: Theme } | undefined>;
  setupStatus(): Promise<SetupStatus>;
  listVods(): Promise<Vod[]>;
  libraryOrder(): Promise<LibraryItem[]>;
}

// What the window root does with the answers, in the order it is told.
export interface AppSteps {
  playerProbed(answer: unknown): void;
  applyTheme(theme: Theme): void;
  startUpdates(): void;
  subscribeRestored(): void;
  reportPlayable(): void;
  keepHistoryOnHide(): void;
  subscribeEvents(held: HeldEvents): void;
  setSetup(status: SetupStatus): void;
  setupFailed(error: string): void;
  setLibrary(vods: Vod[], order: LibraryItem[]): void;
  restoreHistory(): void;
  started(): void;
}

export async function startApp(program: AppProgram, steps: AppSteps): Promise<void> {
  const held = new HeldEvents();
  try {
    program.playerAvailable().then(
      (a) => steps.playerProbed(a),
      () => steps.playerProbed(false),
    );
    let theme: Theme = 'system';
    try {
      theme = (await program.loadSettings())?.theme ?? 'system';
    } catch {
      // The settings store keeps the error; the window still opens, in the system's theme.
    }
    steps.applyTheme(theme);
    steps.startUpdates();
    steps.subscribeRestored();
    steps.reportPlayable();
    steps.keepHistoryOnHide();
    steps.subscribeEvents(held);
    let status: SetupStatus;
    try {
      status = await program.setupStatus();
    } catch (e) {
      steps.setupFailed(asText(e));
      return;
    }
    steps.setSetup(status);
    try {
      let vods: Vod[] = [];
      let order: LibraryItem[] = [];
      try {
        vods = await program.listVods();
        order = await program.libraryOrder().catch(() => []);
      } finally {
        steps.setLibrary(vods, order);
        held.release();
      }
    } catch (e) {
      console.error('The library could not be listed:', e);
      return;
    }
    steps.restoreHistory();
  } finally {
    // Held events never wait for a list that will not come.
    held.release();
    steps.started();
  }
}
