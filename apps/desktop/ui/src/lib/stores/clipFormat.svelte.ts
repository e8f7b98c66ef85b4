// The offer to switch clips to MOV after MP4 clips were dropped on DaVinci Resolve, which
// can't open them on Linux.
import type { Change, Settings } from './settings.svelte';

export type Reaction = 'maybe' | 'refused';
export type Dragged = 'clip' | 'edit';

export interface Prompt {
  how: Reaction;
  count: number;
  what: Dragged;
  remake: () => void;
  cant: Promise<string | undefined>;
}

export function promptText(how: Reaction, count: number, what: Dragged): string {
  if (how !== 'refused') return "Dropping in DaVinci Resolve? It can't open MP4 clips on Linux. MOV clips work.";
  const which = what === 'edit' ? "the edit wasn't" : count > 1 ? "the clips weren't" : "the clip wasn't";
  return `DaVinci Resolve can't open MP4 clips on Linux, so ${which} dropped there. MOV clips work.`;
}

export function doneText(how: Reaction, count: number, what: Dragged): string {
  if (what === 'edit') return "Clips are MOV now. Drag the edit again once it's rendered.";
  const them = count > 1 ? 'them' : 'it';
  return how === 'refused'
    ? `Clips are MOV now. Drag ${them} again from the clip bar.`
    : `Clips are MOV now. Drag ${them} again.`;
}

// Why MOV clips can't be made with the ffmpeg in use, or none when they can.
export function cantSwitchText(answer: { missing?: string[]; own?: boolean } | null | undefined): string | undefined {
  const missing = answer?.missing ?? [];
  if (!missing.includes('dnxhr')) return undefined;
  const whose = answer?.own ? "Larkspool's ffmpeg" : "Your system's ffmpeg";
  return missing.includes('prores')
    ? `${whose} can't make MOV clips.`
    : `${whose} can't make MOV DNxHR, so pick MOV ProRes in Settings › Encoding.`;
}

export interface ClipFormatDeps {
  missingClipCodecs(): Promise<{ missing?: string[]; own?: boolean }>;
  update(change: Change): Promise<void>;
  showUnlessUp(message: string): number;
}

export class ClipFormatPrompt {
  shown = $state<Prompt | undefined>(undefined);
  cantSwitch = $state<string | undefined>(undefined);
  private counter = 0;

  constructor(private readonly deps: ClipFormatDeps) {}

  show(how: Reaction, count: number, remake: () => void = () => {}, what: Dragged = 'clip'): void {
    const n = ++this.counter;
    // A failed question counts as nothing missing: switching goes ahead.
    const cant = this.deps.missingClipCodecs().then(cantSwitchText, () => undefined);
    this.shown = { how, count, what, remake, cant };
    this.cantSwitch = undefined;
    void cant.then((text) => {
      if (n === this.counter) this.cantSwitch = text;
    });
  }

  async answer(switchIt: boolean, dontAsk: boolean): Promise<void> {
    const prompt = this.shown;
    this.shown = undefined;
    if (!prompt || (!switchIt && !dontAsk)) return;
    let switching = switchIt;
    if (switching) {
      const cant = await prompt.cant;
      if (cant) {
        this.deps.showUnlessUp(cant);
        switching = false;
      }
    }
    const change: Partial<Settings> = {};
    if (dontAsk) change.suggest_mov_for_resolve = false;
    if (switching) Object.assign(change, { clip_codec: 'dnxhr', clip_format: 'mov' } satisfies Partial<Settings>);
    if (Object.keys(change).length > 0) await this.deps.update(change);
    if (switching) {
      prompt.remake();
      this.deps.showUnlessUp(doneText(prompt.how, prompt.count, prompt.what));
    }
  }
}
