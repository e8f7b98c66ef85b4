// Whether the program's own player is there, asked once for the page. A first "no" is asked
// again a few times (the player may still be starting); once a later answer says yes, every
// player opened after that uses it.
export const RETRIES = [500, 1500, 3000, 10000]; // ms, each after the previous answer

export class AvailabilityProbe {
  // undefined until the first answer.
  value = $state<boolean | undefined>(undefined);
  private first: Promise<boolean> | null = null;

  constructor(
    private readonly ask: () => Promise<unknown>,
    private readonly wait: (ms: number) => Promise<void> = (ms) => new Promise((r) => setTimeout(r, ms)),
  ) {}

  // The remembered answer: the first one, or yes once a retry said so.
  probe(): Promise<boolean> {
    this.first ??= this.once().then((yes) => {
      this.value = yes;
      if (!yes) void this.retry();
      return yes;
    });
    return this.first.then(() => this.value === true);
  }

  private once(): Promise<boolean> {
    return this.ask().then(
      (a) => a === true,
      () => false,
    );
  }

  private async retry(): Promise<void> {
    for (const ms of RETRIES) {
      await this.wait(ms);
      if (await this.once()) {
        this.value = true;
        return;
      }
    }
  }
}
