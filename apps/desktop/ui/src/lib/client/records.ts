// --- The settings view's answers (gpu_status, the maintenance jobs' progress, missing_clip_codecs).

// One record for the progress of the long maintenance jobs: setup, the GPU add-on, yt-dlp.
export interface Progress {
  item?: string;
  step: string;
  done: number;
  total: number | null;
  file_done: number;
  file_size: number | null;
  part: number;
  parts: number;
}

export interface GpuCard {
  name: string;
  total_mb: number;
  free_mb: number;
}

export interface GpuStatus {
  gpu: GpuCard | null;
  supported: boolean;
  worker: boolean;
  installed: boolean;
  installing: boolean;
  progress: Progress | null;
  min_free_mb: number;
  download_bytes: number;
}

export interface MissingCodecs {
  missing: string[];
  own: boolean;
}
