// The settings window's sections, in the order the list shows them, and the window's state:
// open or not and the section shown. It lives as long as the page, so the window reopens
// where the user left it; showing a section opens the window on it.

export const SECTIONS = [
  { id: 'transcription', label: 'Transcription', icon: 'audio-lines' },
  { id: 'appearance', label: 'Appearance', icon: 'palette' },
  { id: 'controls', label: 'Controls', icon: 'keyboard' },
  { id: 'storage', label: 'Storage', icon: 'folder' },
  { id: 'encoding', label: 'Encoding', icon: 'film' },
  { id: 'updates', label: 'Updates', icon: 'download' },
  { id: 'privacy', label: 'Privacy', icon: 'lock' },
  { id: 'help', label: 'Help', icon: 'circle-help' },
] as const;

export type SectionId = (typeof SECTIONS)[number]['id'];

export class SettingsWindow {
  open = $state(false);
  section = $state<SectionId>('transcription');

  show(section: SectionId): void {
    this.section = section;
    this.open = true;
  }

  toggle(): void {
    this.open = !this.open;
  }
}

export const settingsWindow = new SettingsWindow();
