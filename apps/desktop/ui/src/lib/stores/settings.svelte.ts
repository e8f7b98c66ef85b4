// A reactive copy of the program's settings record. Views change it by a partial record;
// the store shows the change at once and sends the whole record, one save at a time in the
// order they were made, each merged again into the record current at its turn, so a later
// change never loses an earlier one.
import type { Settings } from '$lib/client/records';
import { asText } from '$lib/util/text';

export type { Settings };

export type Change = Partial<Settings> | ((now: Settings) => Partial<Settings>);

export interface SettingsBridge {
  getSettings(): Promise<Settings>;
  setSettings(settings: Settings): Promise<unknown>;
  resetSettings(): Promise<Settings>;
}

export interface ChoiceKeeper {
  get(key: string): string | undefined;
  keep(key: string, value: string): void;
}

type BoolKey = { [K in keyof Settings]: Settings[K] extends boolean ? K : never }[keyof Settings];

// A missing key, or no settings at all, reads as on.
export const isOn = (s: Settings | undefined, key: BoolKey) => (s ? s[key] !== false : true);
export const wrenfeedUse = (s: Settings | undefined) => s?.use_wrenfeed ?? 'ask';

// Old interface choices that became settings: a kept "true" turns the setting off, once.
const MOVED_CHOICES: readonly [BoolKey, string][] = [
  ['ask_before_downloading', 'larkspool.clipNoteHidden'],
  ['suggest_mov_for_resolve', 'larkspool.resolveHintSeen'],
];
export const MOVED = 'in settings';

export class SettingsStore {
  value = $state<Settings | undefined>(undefined);
  error = $state<string | undefined>(undefined);
  private pending: Promise<Settings> | undefined;
  private chain: Promise<unknown> = Promise.resolve();
  private saved: ((s: Settings) => void)[] = [];

  constructor(
    private readonly bridge: SettingsBridge,
    private readonly choices: ChoiceKeeper,
  ) {}

  load(): Promise<Settings> {
    if (!this.pending) {
      const p: Promise<Settings> = this.bridge.getSettings().then(
        (s) => {
          this.value = s;
          void this.moveOldChoices();
          return s;
        },
        (e) => {
          this.error = asText(e);
          if (this.pending === p) this.pending = undefined;
          throw e;
        },
      );
      this.pending = p;
    }
    return this.pending;
  }

  async update(change: Change): Promise<void> {
    await this.load().catch(() => {});
    const now = this.value;
    if (!now) return;
    // A function is asked once: asked again at its turn, a toggle would flip back.
    const part = typeof change === 'function' ? change(now) : change;
    this.value = { ...now, ...part };
    await this.queue(async () => {
      const current = this.value;
      if (!current) return;
      const whole = $state.snapshot({ ...current, ...part }) as Settings;
      try {
        await this.bridge.setSettings(whole);
        this.error = undefined;
        this.tellSaved(whole);
      } catch (e) {
        this.error = asText(e);
      }
    });
  }

  reset(): Promise<void> {
    return this.queue(async () => {
      try {
        const s = await this.bridge.resetSettings();
        this.value = s;
        this.error = undefined;
        this.tellSaved(s);
      } catch (e) {
        this.error = asText(e);
      }
    });
  }

  onSaved(listener: (s: Settings) => void): void {
    this.saved.push(listener);
  }

  private tellSaved(s: Settings) {
    for (const l of this.saved) {
      try {
        l(s);
      } catch (e) {
        console.error('A settings listener failed:', e);
      }
    }
  }

  private queue(step: () => Promise<void>): Promise<void> {
    const run = this.chain.then(step);
    this.chain = run.catch(() => {});
    return run;
  }

  private async moveOldChoices() {
    const moved = MOVED_CHOICES.filter(([, key]) => this.choices.get(key) === 'true');
    if (moved.length === 0) return;
    await this.update(Object.fromEntries(moved.map(([setting]) => [setting, false])));
    if (this.error !== undefined) return;
    for (const [, key] of moved) this.choices.keep(key, MOVED);
  }
}
