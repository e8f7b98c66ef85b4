// Adding a term to a timeline layer from the text typed in its add field.
import type { Layer, Term } from '$lib/stores/layers.svelte';

// The term the typed text makes, or none when it is empty or the layer has it (any case).
export function termFrom(typed: string, layer: Layer, emotes: ReadonlyMap<string, string>): Term | undefined {
  const text = typed.trim().replace(/,$/, '').trim();
  if (text === '' || layer.terms.some((t) => t.text.toLowerCase() === text.toLowerCase())) return undefined;
  return { text, emote: emotes.get(text.toLowerCase()) ?? null };
}
