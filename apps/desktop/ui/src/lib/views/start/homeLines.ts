// The home screen's key line: which keys play and seek while a VOD is open.

export interface KeyGroup {
  keys: string[];
  does: string;
}

const GROUPS: [string[], string][] = [
  [['play.toggle'], 'play/pause'],
  [['seek.back5', 'seek.forward5'], '5 s'],
  [['seek.back10', 'seek.forward10'], '10 s'],
  [['seek.back1', 'seek.forward1'], '1 s'],
];

// The first key of each action; groups with no key at all are left out.
export function keyGroups(labelOf: (id: string) => string): KeyGroup[] {
  return GROUPS.map(([ids, does]) => ({ keys: ids.map(labelOf).filter((k) => k !== ''), does })).filter(
    (g) => g.keys.length > 0,
  );
}

export const vodCount = (n: number) => `${n} ${n === 1 ? 'VOD' : 'VODs'}`;
