// Whether a made file is in the clip format the settings ask for, and the format's name, so
// that a clip made as MP4 is made again before it is handed out as MOV.
import type { Settings } from '$lib/client/records';

export type Family = 'mp4' | 'mov';

export type FormatSettings = Partial<Pick<Settings, 'clip_format' | 'clip_codec' | 'clip_quality'>>;

const DEFAULTS: Record<Family, { codec: string; quality: string }> = {
  mov: { codec: 'dnxhr', quality: 'proxy' },
  mp4: { codec: 'h264', quality: 'standard' },
};

const CODEC_NAMES: Record<string, string> = {
  h264: 'MP4 H.264',
  h265: 'MP4 H.265',
  dnxhr: 'MOV DNxHR',
  prores: 'MOV ProRes',
};
const QUALITY_NAMES: Record<string, string> = { proxy: 'Proxy', standard: 'Standard', high: 'High' };

export const familyOf = (path: string): Family => (/\.(mov|wav)$/i.test(path) ? 'mov' : 'mp4');
export const soundOnly = (path: string) => /\.(m4a|wav)$/i.test(path);

const wanted = (s: FormatSettings | undefined) => {
  const family: Family = s?.clip_format === 'mov' ? 'mov' : 'mp4';
  return {
    family,
    codec: s?.clip_codec ?? DEFAULTS[family].codec,
    quality: s?.clip_quality ?? DEFAULTS[family].quality,
  };
};

export interface Made {
  status: string;
  file_path: string | null;
  encoding: { codec: string; quality: string } | null;
}

// A file not made yet is handed out as it is.
export function matchesFormat(made: Made, s: FormatSettings | undefined): boolean {
  if (made.status !== 'ready' || !made.file_path) return true;
  const want = wanted(s);
  const family = familyOf(made.file_path);
  if (family !== want.family) return false;
  if (soundOnly(made.file_path)) return true;
  const has = made.encoding ?? DEFAULTS[family];
  return has.codec === want.codec && has.quality === want.quality;
}

export function formatName(s: FormatSettings | undefined, path: string | null = null): string {
  const want = wanted(s);
  if (path && soundOnly(path)) return want.family.toUpperCase();
  return `${CODEC_NAMES[want.codec] ?? want.codec.toUpperCase()} ${QUALITY_NAMES[want.quality] ?? want.quality}`;
}
