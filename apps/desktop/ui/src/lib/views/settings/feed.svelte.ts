// What the settings view keeps fresh while it is open (the GPU add-on's status and progress,
// the storage sizes, the data folder) and the work its sections start that outlives a
// section being shown: downloads, deletions, the repair, the video downloader's update.
// Only the latest refresh is applied, so a slow answer never overwrites a newer one. Each
// failure is kept for the section whose button failed, so the user sees it where they are.
import type { GpuStatus, Progress } from '$lib/client/records';
import type { Change, Settings } from '$lib/stores/settings.svelte';
import { asText } from '$lib/util/text';
import type { SectionId } from './sections.svelte';
import { deleteVideosQuestion, keptNote } from './storage';
import { repairQuestion, REMOVE_GPU_QUESTION } from './texts';

type Off = Promise<() => void>;

export interface FeedClient {
  gpuStatus(): Promise<GpuStatus>;
  cacheSize(): Promise<number>;
  mediaSize(): Promise<number>;
  footageBytes(): Promise<number>;
  dataDir(): Promise<string>;
  installGpuPack(): Promise<unknown>;
  cancelGpuInstall(): Promise<unknown>;
  removeGpuPack(): Promise<unknown>;
  deleteAllVideos(): Promise<number>;
  clearFootage(): Promise<unknown>;
  openVideosDir(): Promise<unknown>;
  openDataDir(): Promise<unknown>;
  clearCache(): Promise<unknown>;
  updateYtDlp(): Promise<string | null>;
}

export interface FeedEvents {
  gpuProgress(h: (p: Progress) => void): Off;
  gpuDone(h: (error: string | null) => void): Off;
  ytDlpProgress(h: (p: Progress) => void): Off;
}

export interface FeedSettings {
  readonly value: Settings | undefined;
  load(): Promise<unknown>;
  update(change: Change): Promise<void>;
}

export type Confirm = (message: string, ok: string, cancel: string) => Promise<boolean>;

export const REFRESH_MS = 5000;

export class SettingsFeed {
  gpu = $state<GpuStatus | undefined>(undefined);
  gpuProgress = $state<Progress | undefined>(undefined);
  cacheSize = $state<number | undefined>(undefined);
  mediaSize = $state<number | undefined>(undefined);
  footageBytes = $state<number | undefined>(undefined);
  dataDir = $state<string | undefined>(undefined);
  errors = $state<Partial<Record<SectionId, string>>>({});
  repairing = $state(false);
  deletingVideos = $state(false);
  deletingFootage = $state(false);
  deleteNote = $state<string | undefined>(undefined);
  ytUpdating = $state(false);
  ytProgress = $state<Progress | undefined>(undefined);
  ytResult = $state<string | undefined>(undefined);
  private seq = 0;

  constructor(
    private readonly client: FeedClient,
    private readonly events: FeedEvents,
    private readonly settings: FeedSettings,
    private readonly confirm: Confirm,
  ) {}

  // Starts keeping fresh; the answer stops it and drops every subscription, also those
  // still being set up.
  mount(): () => void {
    let alive = true;
    let timer: ReturnType<typeof setInterval> | undefined;
    const offs: (() => void)[] = [];
    const keep = (p: Off) =>
      p.then(
        (off) => (alive ? offs.push(off) : off()),
        (e) => console.error("couldn't listen", e),
      );
    this.client.dataDir().then(
      (path) => {
        if (alive) this.dataDir = path;
      },
      () => {},
    );
    void this.settings
      .load()
      .catch(() => {})
      .then(() => {
        if (!alive) return;
        keep(this.events.gpuProgress((p) => (this.gpuProgress = p)));
        keep(this.events.ytDlpProgress((p) => (this.ytProgress = p)));
        keep(
          this.events.gpuDone((error) => {
            this.gpuProgress = undefined;
            this.setError('transcription', error ?? undefined);
            void this.refresh();
          }),
        );
        void this.refresh();
        timer = setInterval(() => void this.refresh(), REFRESH_MS);
      });
    return () => {
      alive = false;
      if (timer !== undefined) clearInterval(timer);
      for (const off of offs.splice(0)) off();
    };
  }

  async refresh(): Promise<void> {
    const n = ++this.seq;
    const [status, cache, media, footage] = await Promise.allSettled([
      this.client.gpuStatus(),
      this.client.cacheSize(),
      this.client.mediaSize(),
      this.client.footageBytes(),
    ]);
    if (n !== this.seq) return;
    if (status.status === 'rejected' || cache.status === 'rejected' || media.status === 'rejected') return;
    const s = status.value;
    this.gpu = s;
    if (!s.installing) this.gpuProgress = undefined;
    else if (!this.gpuProgress && s.progress) this.gpuProgress = s.progress;
    this.cacheSize = cache.value;
    this.mediaSize = media.value;
    this.footageBytes = footage.status === 'fulfilled' ? footage.value : undefined;
  }

  setError(section: SectionId, text: string | undefined): void {
    this.errors = { ...this.errors, [section]: text };
  }

  // Runs a button's command; a rejection is shown in the button's section.
  private async attempt(section: SectionId, work: () => Promise<unknown>): Promise<boolean> {
    try {
      await work();
      return true;
    } catch (e) {
      this.setError(section, asText(e));
      return false;
    }
  }

  // The add-on's download runs in the program; its end comes as gpu-done.
  async installGpu(): Promise<void> {
    this.setError('transcription', undefined);
    await this.attempt('transcription', () => this.client.installGpuPack());
    await this.refresh();
  }

  async cancelGpu(): Promise<void> {
    await this.attempt('transcription', () => this.client.cancelGpuInstall());
  }

  async removeGpu(): Promise<void> {
    if (!(await this.confirm(REMOVE_GPU_QUESTION, 'Remove', 'Keep'))) return;
    // Saved first, so the next VOD never asks for a card without its add-on.
    if (this.settings.value?.device === 'gpu') await this.settings.update({ device: 'cpu' });
    await this.attempt('transcription', () => this.client.removeGpuPack());
    await this.refresh();
  }

  async deleteAllVideos(): Promise<void> {
    if (!(await this.confirm(deleteVideosQuestion(this.mediaSize), 'Delete videos', 'Keep'))) return;
    this.deletingVideos = true;
    this.setError('storage', undefined);
    this.deleteNote = undefined;
    try {
      await this.attempt('storage', async () => {
        const kept = await this.client.deleteAllVideos();
        if (kept > 0) this.deleteNote = keptNote(kept);
        this.mediaSize = await this.client.mediaSize();
      });
    } finally {
      this.deletingVideos = false;
    }
  }

  async clearFootage(): Promise<void> {
    this.deletingFootage = true;
    this.setError('storage', undefined);
    try {
      await this.attempt('storage', async () => {
        await this.client.clearFootage();
        this.footageBytes = await this.client.footageBytes();
      });
    } finally {
      this.deletingFootage = false;
    }
  }

  async openVideosDir(): Promise<void> {
    this.setError('storage', undefined);
    await this.attempt('storage', () => this.client.openVideosDir());
  }

  async openDataDir(): Promise<void> {
    this.setError('privacy', undefined);
    await this.attempt('privacy', () => this.client.openDataDir());
  }

  get canRepair(): boolean {
    return !this.repairing && !this.gpuProgress && !this.gpu?.installing;
  }

  // Answers true when the downloaded parts were cleared, so the setup screen can take over.
  async repair(): Promise<boolean> {
    if (!this.canRepair) return false;
    if (!(await this.confirm(repairQuestion(this.cacheSize), 'Repair', 'Cancel'))) return false;
    this.repairing = true;
    this.setError('help', undefined);
    try {
      return await this.attempt('help', () => this.client.clearCache());
    } finally {
      this.repairing = false;
      void this.refresh();
    }
  }

  async updateYtDlp(): Promise<void> {
    if (this.ytUpdating) return;
    this.ytUpdating = true;
    this.ytResult = undefined;
    try {
      this.ytResult = (await this.client.updateYtDlp()) ?? undefined;
    } catch (e) {
      this.ytResult = asText(e);
    } finally {
      this.ytUpdating = false;
      this.ytProgress = undefined;
    }
  }
}
