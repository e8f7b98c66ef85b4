// What every kind of player answers to the page around it: the built-in player, the page's
// video element and the sites' embedded players. Parts a kind lacks are left out.

export interface VolumeControl {
  readonly volume: number;
  readonly muted: boolean;
  set(volume: number): void;
  setMuted(muted: boolean): void;
}

export interface RateControl {
  get(): number;
  set(rate: number): void;
}

export interface Player {
  seek(time: number, play?: boolean): void;
  readonly time: number;
  readonly playing: boolean;
  togglePlay(): void;
  step?(frames: number): void;
  readonly duration?: number;
  readonly fps?: number | null;
  readonly shown?: number | null;
  readonly settled?: number | null;
  readonly volume?: VolumeControl;
  readonly rate?: RateControl;
  // The player shows captions itself (over its picture).
  readonly drawsCaptions?: boolean;
  readonly refused?: boolean;
  destroy(): void;
}

// The texts of a media element's failures.
export const FORMAT_ERROR = "This video's format can't be played here.";
export const PLAY_ERROR = "This video couldn't be played.";
export const NO_FILE_YET = "The video plays here once it's downloaded.";

export function mediaErrorText(error: MediaError | null): string {
  return error?.code === 4 ? FORMAT_ERROR : PLAY_ERROR;
}

// The mute button and key: muted at volume 0 brings the sound back at full volume.
export function toggleMute(v: VolumeControl): void {
  if (v.muted && v.volume === 0) v.set(1);
  else v.setMuted(!v.muted);
}
