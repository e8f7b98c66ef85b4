// The interface's one update checker: a quiet check at start and every 24 hours, a manual
// check with its status texts, and one install that downloads, checks and restarts. A copy
// that wasn't installed from a package never asks the window shell's updater. The checking
// and installing flags keep checks from overlapping each other and the install.
import type { UpdateFound, UpdateProgress } from '$lib/client/records';
import { asText, withCause } from '$lib/util/text';

export const CHECK_EVERY_MS = 86_400_000;
export const RESTART_QUESTION =
  'Larkspool restarts to update. The VOD in progress carries on from where it was after the restart.';

export interface UpdaterBridge {
  selfUpdatable(): Promise<boolean>;
  check(): Promise<UpdateFound | null>;
  downloadAndInstall(): Promise<unknown>;
  onProgress(handler: (p: UpdateProgress) => void): Promise<() => void>;
  restart(): Promise<unknown>;
  // Answers true for "Restart and update"; a question that can't be shown answers false.
  confirm(message: string, ok: string, cancel: string): Promise<boolean>;
  domain: string;
  every?: (run: () => void, ms: number) => () => void;
}

const interval = (run: () => void, ms: number) => {
  const id = setInterval(run, ms);
  return () => clearInterval(id);
};

export class UpdateChecker {
  available = $state<UpdateFound | undefined>(undefined);
  checking = $state(false);
  installing = $state(false);
  progress = $state<number | undefined>(undefined);
  error = $state<string | undefined>(undefined);
  status = $state<string | undefined>(undefined);
  // Set by the window root while a VOD downloads or transcribes.
  busy = false;

  constructor(private readonly bridge: UpdaterBridge) {}

  start(): () => void {
    void this.check(false);
    return (this.bridge.every ?? interval)(() => void this.check(false), CHECK_EVERY_MS);
  }

  async check(manual: boolean): Promise<void> {
    if (this.checking || this.installing) return;
    this.checking = true;
    if (manual) {
      this.status = undefined;
      this.error = undefined;
    }
    try {
      if (!(await this.bridge.selfUpdatable())) {
        if (manual)
          this.status = `This copy wasn't installed from a package, so it can't update itself. New versions are at ${this.bridge.domain}.`;
        return;
      }
      const found = await this.bridge.check();
      this.available = found ?? undefined;
      if (manual && !found) this.status = 'Larkspool is up to date.';
    } catch (e) {
      // A quiet check keeps what it knew.
      if (manual) this.error = withCause("Couldn't check for updates", asText(e));
    } finally {
      this.checking = false;
    }
  }

  async install(): Promise<void> {
    if (!this.available || this.installing) return;
    if (this.busy && !(await this.bridge.confirm(RESTART_QUESTION, 'Restart and update', 'Not now'))) return;
    // The question may have taken a while: another press may have started meanwhile.
    if (this.installing) return;
    this.installing = true;
    this.error = undefined;
    this.progress = undefined;
    let total = 0;
    let received = 0;
    let stop: (() => void) | undefined;
    try {
      stop = await this.bridge
        .onProgress((p) => {
          if (p.event === 'Started') {
            total = p.data?.contentLength ?? 0;
            received = 0;
          } else if (p.event === 'Progress') {
            received += p.data?.chunkLength ?? 0;
            this.progress = total > 0 ? received / total : undefined;
          }
        })
        .catch(() => undefined);
      await this.bridge.downloadAndInstall();
      stop?.();
      stop = undefined;
      await this.bridge.restart();
    } catch (e) {
      this.error = `The update couldn't be installed (${asText(e)}). You can download it from ${this.bridge.domain} instead.`;
      this.installing = false;
    } finally {
      stop?.();
    }
  }
}
