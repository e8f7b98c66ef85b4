// The formats clips and edits are made in, and the choice among them, which waits for the
// program to say what its ffmpeg can make: a click made before that answer counts once it
// arrives, and a format the ffmpeg can't make is never saved.
import type { MissingCodecs } from '$lib/client/records';

export interface Codec {
  id: 'h264' | 'h265' | 'dnxhr' | 'prores';
  format: 'mp4' | 'mov';
  label: string;
  hint: string;
}

export const CODECS: readonly Codec[] = [
  {
    id: 'h264',
    format: 'mp4',
    label: 'MP4 H.264',
    hint: 'Small files that nearly every video editor and player opens.',
  },
  {
    id: 'h265',
    format: 'mp4',
    label: 'MP4 H.265',
    hint: 'Smaller files, but some editors and Windows players cannot open them.',
  },
  {
    id: 'dnxhr',
    format: 'mov',
    label: 'MOV DNxHR',
    hint: 'Large files that scrub smoothly in DaVinci Resolve and Premiere.',
  },
  {
    id: 'prores',
    format: 'mov',
    label: 'MOV ProRes',
    hint: 'Large files that scrub smoothly in Final Cut and other Apple editors.',
  },
];

export const QUALITIES = [
  { id: 'proxy', label: 'Proxy' },
  { id: 'standard', label: 'Standard' },
  { id: 'high', label: 'High' },
] as const;

export const codecOf = (id: string | null | undefined) => CODECS.find((c) => c.id === id) ?? CODECS[0];

const cant = (answer: MissingCodecs, codec: Codec) =>
  `${answer.own ? "Larkspool's" : "Your system's"} ffmpeg can't make ${codec.label}.`;

export const greyed = (answer: MissingCodecs | undefined, id: string) => !!answer?.missing.includes(id);

// Only a greyed choice that isn't the chosen one says why.
export function codecTitle(answer: MissingCodecs | undefined, codec: Codec, chosen: string): string | undefined {
  return answer && greyed(answer, codec.id) && codec.id !== chosen ? cant(answer, codec) : undefined;
}

export function codecHint(answer: MissingCodecs | undefined, chosen: string): string {
  const codec = codecOf(chosen);
  if (answer && greyed(answer, codec.id))
    return `${cant(answer, codec)} Clips and edits fail until you pick another format.`;
  return codec.hint;
}

export class CodecPicker {
  answer = $state<MissingCodecs | undefined>(undefined);
  private pending: string | undefined;
  private seq = 0;

  constructor(
    private readonly fetch: () => Promise<MissingCodecs>,
    private readonly save: (codec: Codec) => void,
  ) {}

  // A failed question counts as nothing missing from the program's own ffmpeg.
  ask(): void {
    const n = ++this.seq;
    this.fetch()
      .catch((): MissingCodecs => ({ missing: [], own: true }))
      .then((answer) => {
        if (n !== this.seq) return;
        this.answer = answer;
        const wanted = this.pending;
        this.pending = undefined;
        if (wanted !== undefined) this.click(wanted);
      });
  }

  click(id: string): void {
    if (!this.answer) {
      this.pending = id;
      return;
    }
    const codec = CODECS.find((c) => c.id === id);
    if (!codec || greyed(this.answer, id)) return;
    this.save(codec);
  }
}
