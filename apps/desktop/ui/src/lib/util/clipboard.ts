// Writes a text through the window shell's clipboard; the caller handles a failure.
import { invoke } from '$lib/bridge';

export function writeClipboard(text: string, label?: string): Promise<unknown> {
  return invoke('plugin:clipboard-manager|write_text', label === undefined ? { text } : { text, label });
}
