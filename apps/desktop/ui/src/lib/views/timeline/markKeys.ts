// Stub: the timeline's own version replaces it.
export function handleMarkKeys(
  e: KeyboardEvent,
  player: { fps: number; length: number; pause: () => void; seekTo: (t: number) => void },
): boolean {
  void e;
  void player;
  return false;
}
