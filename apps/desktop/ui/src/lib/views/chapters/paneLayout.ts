// Where the chapters and highlights pane goes: a column of the window when it is wide enough,
// else a tab beside the transcript; and what the pane and its tab are called.

export type PaneMode = 'column' | 'tab' | null;

export function paneLabel(chapters: number, highlights: number): string {
  if (chapters > 0 && highlights === 0) return 'Chapters';
  if (highlights > 0 && chapters === 0) return 'Highlights';
  return 'Chapters and highlights';
}

export function tabLabel(chapters: number, highlights: number): string {
  const label = paneLabel(chapters, highlights);
  return label === 'Chapters and highlights' ? 'Chapters & highlights' : label;
}

export const paneThreshold = (libraryHidden: boolean): number => (libraryHidden ? 1000 : 1440);

export function paneMode(o: { width: number; libraryHidden: boolean; possible: boolean; hasDoc: boolean }): PaneMode {
  const threshold = paneThreshold(o.libraryHidden);
  if (o.possible && o.width >= threshold) return 'column';
  if (o.hasDoc && o.width > 0 && o.width < threshold) return 'tab';
  return null;
}

// Whether the pane has anything to show. While the marks of the pane's document are still on
// their way, the last answer stands, so the pane does not flicker.
export function panePossible(
  before: boolean,
  o: { held: boolean; read: boolean; coming: boolean; count: number },
): boolean {
  if (o.held && o.read) return o.count > 0;
  if (o.held || o.coming) return before;
  return false;
}
