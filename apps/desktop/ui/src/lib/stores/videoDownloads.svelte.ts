// The VODs whose video downloads to keep: how far each has come, why the last one failed, and
// which can play only once complete. Events may come before the list of downloads is in; an
// event always wins over that list.
import { SvelteMap, SvelteSet } from 'svelte/reactivity';
import { asText } from '$lib/util/text';

export interface VideoProgress {
  id: number;
  progress: number | null;
  error: string | null;
  streamed: boolean;
}

export interface VideoDownloadDeps {
  videoProgress(h: (p: VideoProgress) => void): Promise<() => void>;
  videoDownloads(): Promise<number[]>;
  keepVideo(id: number, height?: number): Promise<unknown>;
  stopVideo(id: number): Promise<unknown>;
}

export class VideoDownloads {
  // Present exactly while the VOD's video downloads.
  progress = new SvelteMap<number, number>();
  errors = new SvelteMap<number, string>();
  playsOnceIn = new SvelteSet<number>();
  // Downloads no event has spoken of yet: whether they play as they grow is not known.
  private unheard = new SvelteSet<number>();
  private started = false;
  private named = new Set<number>();

  constructor(private readonly deps: VideoDownloadDeps) {}

  // Downloading into a file that plays as it grows.
  growing(id: number): boolean {
    return this.progress.has(id) && !this.playsOnceIn.has(id) && !this.unheard.has(id);
  }

  start(): void {
    if (this.started) return;
    this.started = true;
    void this.deps.videoProgress((p) => this.heard(p));
    this.deps.videoDownloads().then(
      (ids) => {
        for (const id of ids ?? []) {
          if (this.named.has(id) || this.progress.has(id)) continue;
          this.progress.set(id, 0);
          this.unheard.add(id);
        }
      },
      (e) => console.error('video downloads', e),
    );
  }

  private heard(p: VideoProgress): void {
    this.named.add(p.id);
    this.unheard.delete(p.id);
    if (p.progress === null) this.progress.delete(p.id);
    else this.progress.set(p.id, p.progress);
    if (p.progress === null || p.streamed) this.playsOnceIn.delete(p.id);
    else this.playsOnceIn.add(p.id);
    if (p.error) this.errors.set(p.id, p.error);
  }

  async keep(id: number, height?: number): Promise<void> {
    this.errors.delete(id);
    this.progress.set(id, 0);
    this.unheard.add(id);
    try {
      await this.deps.keepVideo(id, height);
    } catch (e) {
      this.progress.delete(id);
      this.unheard.delete(id);
      this.errors.set(id, asText(e));
    }
  }

  async stop(id: number): Promise<void> {
    try {
      await this.deps.stopVideo(id);
    } catch (e) {
      this.errors.set(id, asText(e));
    }
  }
}
