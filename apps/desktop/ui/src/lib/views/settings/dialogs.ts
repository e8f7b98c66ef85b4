// The settings' questions and links through the window shell: its warning dialog with the
// buttons' own words, and the desktop's browser for the maker's pages.
import { invoke } from '$lib/bridge';
import { confirmQuestion } from '$lib/stores/questions';

export const confirm = (message: string, ok: string, cancel: string) =>
  confirmQuestion((_command, args) => invoke('plugin:dialog|message', args), message, ok, cancel);

export const openLink = (url: string) =>
  invoke('plugin:opener|open_url', { url }).catch((e) => console.error("couldn't open", url, e));
