// The edit page's player: the built-in player's driver opened on one edit after another, with
// its screen in a host element of the page. Each opening waits for the player before it to
// close; only the newest plan sets the length.
import { asText } from '$lib/util/text';
import { afterClosings, driverControls, PlayerDriver, type DriverCommands, type OpenAnswer } from './driver';
import type { Player, RateControl, VolumeControl } from './player';
import type { PlanEntry } from '$lib/client/records';

export interface EditPlayerCommands extends DriverCommands {
  playerOpenEdit(id: number, at: number, play: boolean): Promise<OpenAnswer>;
  playerPlan(id: number): Promise<PlanEntry[]>;
}

export type { PlanEntry };

export interface EditPlayerDeps {
  commands: EditPlayerCommands;
  // Mounts a screen in the host; answers its unmounting.
  mountScreen(host: HTMLElement): () => void;
  onerror(text: string | null): void;
  // The remembered volume and speed, and remembering new ones.
  choices: { volume: number | undefined; speed: number | undefined };
}

export class EditPlayer implements Player {
  private readonly driver: PlayerDriver;
  private host: HTMLElement;
  private unmount: () => void;
  private edit: number | null = null;
  private opening: Promise<void> = Promise.resolve();
  private plans = 0;
  private gone = false;
  readonly volume: VolumeControl;
  readonly rate: RateControl;

  constructor(
    private readonly deps: EditPlayerDeps,
    host: HTMLElement,
  ) {
    this.driver = new PlayerDriver(deps.commands, 0);
    this.host = host;
    this.unmount = deps.mountScreen(host);
    const { volume, speed } = deps.choices;
    if (volume !== undefined) this.driver.setVolume(volume);
    if (speed !== undefined) this.driver.speed = speed;
    ({ volume: this.volume, rate: this.rate } = driverControls(this.driver, deps.choices));
  }

  // The entries the program plays for the edit from `time`; none when another edit was asked
  // for meanwhile, or its opening failed.
  async plan(edit: number, time: number): Promise<PlanEntry[]> {
    if (edit !== this.edit) {
      this.edit = edit;
      this.driver.opening(time);
      const c = this.deps.commands;
      this.opening = afterClosings()
        .then(() => (this.gone ? Promise.reject('closed') : c.playerOpenEdit(edit, time, false)))
        .then(
          (answer) => {
            if (this.edit !== edit || this.gone) return;
            this.driver.opened(answer);
            this.deps.onerror(null);
          },
          (e: unknown) => {
            if (this.edit !== edit) return;
            this.edit = null;
            this.deps.onerror(asText(e));
          },
        );
    }
    await this.opening;
    if (this.edit !== edit) return [];
    const n = ++this.plans;
    const entries: PlanEntry[] = (await this.deps.commands.playerPlan(edit)) ?? [];
    if (n === this.plans) this.driver.length = entries.reduce((most, e) => Math.max(most, e.at + e.length), 0);
    return entries;
  }

  moveTo(host: HTMLElement): void {
    if (host === this.host || this.gone) return;
    const old = this.unmount;
    this.host = host;
    this.unmount = this.deps.mountScreen(host);
    old();
  }

  get time(): number {
    return this.driver.time;
  }
  get playing(): boolean {
    return this.driver.playing;
  }
  get shown(): number | null {
    return this.driver.shown;
  }
  get settled(): number | null {
    return this.driver.settled;
  }
  get fps(): number | null {
    return this.driver.fps;
  }
  get duration(): number {
    return this.driver.length;
  }
  togglePlay(): void {
    this.driver.togglePlay();
  }
  seek(time: number, play?: boolean): void {
    this.driver.seek(time, play);
  }
  step(frames: number): void {
    this.driver.step(frames);
  }
  pause(): void {
    if (this.driver.playing) this.driver.togglePlay();
  }

  destroy(): void {
    if (this.gone) return;
    this.gone = true;
    this.unmount();
    this.driver.destroy();
  }
}
