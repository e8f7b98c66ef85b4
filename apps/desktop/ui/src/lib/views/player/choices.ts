// The player choices the page remembers across VODs and starts: volume, speed, captions and
// how the time shows. Out-of-range or unreadable values count as none.

export interface ChoiceStore {
  get(key: string): string | undefined;
  number(key: string, min: number, max: number): number | undefined;
  keep(key: string, value: string): void;
}

export const SPEED_STEPS = [1, 1.25, 1.5, 2, 0.5, 0.75] as const;
export const SPEED_LIST = [2, 1.5, 1.25, 1, 0.75, 0.5] as const;
export const MIN_SPEED = 0.25;
export const MAX_SPEED = 4;

// A click on the speed button: the next in the round, or 1 for a speed not in it.
export function nextSpeed(speed: number): number {
  const i = SPEED_STEPS.findIndex((s) => Math.abs(s - speed) < 1e-9);
  return i < 0 ? 1 : SPEED_STEPS[(i + 1) % SPEED_STEPS.length];
}

export class PlayerChoices {
  constructor(private readonly store: ChoiceStore) {}

  get volume(): number | undefined {
    return this.store.number('larkspool.volume', 0, 1);
  }

  set volume(v: number | undefined) {
    if (v !== undefined) this.store.keep('larkspool.volume', String(v));
  }

  get speed(): number | undefined {
    return this.store.number('larkspool.speed', MIN_SPEED, MAX_SPEED);
  }

  set speed(v: number | undefined) {
    if (v !== undefined) this.store.keep('larkspool.speed', String(v));
  }

  get captions(): boolean {
    return this.store.get('larkspool.captions') !== 'false';
  }

  set captions(on: boolean) {
    this.store.keep('larkspool.captions', on ? 'true' : 'false');
  }

  get timeByFrame(): boolean {
    return this.store.get('larkspool.timeByFrame') === '1';
  }

  set timeByFrame(on: boolean) {
    this.store.keep('larkspool.timeByFrame', on ? '1' : '0');
  }
}
