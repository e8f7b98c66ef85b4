// Which codecs the web view can play, found once at start and told to the program, which
// gives the web view only media it can play.

const VIDEO: readonly [string, string, readonly string[]][] = [
  ['av1', 'av01.0.05M.08', ['opus', 'aac']],
  ['vp9', 'vp09.00.31.08', ['opus', 'aac']],
  ['hevc', 'hvc1.1.6.L93.B0', ['aac', 'opus']],
  ['h264', 'avc1.64001F', ['aac', 'opus']],
];
const AUDIO_CODEC: Record<string, string> = { aac: 'mp4a.40.2', opus: 'opus' };
const AUDIO_ONLY: readonly [string, string][] = [
  ['opus', 'audio/webm; codecs="opus"'],
  ['aac', 'audio/mp4; codecs="mp4a.40.2"'],
  ['mp3', 'audio/mpeg'],
  ['vorbis', 'audio/ogg; codecs="vorbis"'],
  ['flac', 'audio/flac'],
];

export interface MediaAsk {
  canPlay(type: string): string;
  decodingInfo(
    config: MediaDecodingConfiguration,
  ): Promise<{ supported: boolean; smooth: boolean; powerEfficient: boolean }>;
}

export interface Playable {
  video: [string, string][];
  audio: string[];
}

async function score(ask: MediaAsk, type: string, audio: boolean): Promise<number> {
  const yes = ask.canPlay(type) === 'probably';
  try {
    const info = await ask.decodingInfo(
      audio
        ? { type: 'file', audio: { contentType: type } }
        : { type: 'file', video: { contentType: type, width: 1280, height: 720, bitrate: 2_500_000, framerate: 30 } },
    );
    if (info.supported) return info.smooth && info.powerEfficient ? 2 : 1;
    return yes ? 1 : 0;
  } catch {
    return yes ? 1 : 0;
  }
}

export async function probePlayable(ask: MediaAsk): Promise<Playable> {
  const pairs: { pair: [string, string]; score: number }[] = [];
  for (const [id, codec, audios] of VIDEO) {
    const s = await score(ask, `video/mp4; codecs="${codec}"`, false);
    if (s <= 0) continue;
    for (const a of audios) {
      const both = ask.canPlay(`video/mp4; codecs="${codec}, ${AUDIO_CODEC[a]}"`) === 'probably';
      if (both || (await score(ask, `audio/mp4; codecs="${AUDIO_CODEC[a]}"`, true)) > 0)
        pairs.push({ pair: [id, a], score: s });
    }
  }
  // A stable sort keeps table order among equal scores.
  pairs.sort((x, y) => y.score - x.score);
  const audio: string[] = [];
  for (const [id, type] of AUDIO_ONLY) if ((await score(ask, type, true)) > 0) audio.push(id);
  return { video: pairs.map((p) => p.pair), audio };
}

// The web view's own answers.
export function pageMedia(): MediaAsk {
  const video = document.createElement('video');
  return {
    canPlay: (type) => video.canPlayType(type),
    decodingInfo: (config) => navigator.mediaCapabilities.decodingInfo(config),
  };
}

// Run once at start, not awaited.
export function reportPlayable(setPlayable: (p: Playable) => Promise<unknown>, ask: MediaAsk = pageMedia()): void {
  probePlayable(ask)
    .then(setPlayable)
    .catch((e) => console.error('playable', e));
}
