// The chat emote providers the Appearance section lists: their names and hosts, the texts
// that say what turning one on means, and the moves that reorder them (the first one wins
// when two name an emote alike).

export interface ProviderChoice {
  id: string;
  on: boolean;
}

export const PROVIDERS: Record<string, { name: string; host: string; colour: string; mark: string }> = {
  '7tv': { name: '7TV', host: '7tv.app', colour: '#29b6f6', mark: '7' },
  bttv: { name: 'BetterTTV', host: 'betterttv.com', colour: '#d50014', mark: 'B' },
  ffz: { name: 'FrankerFaceZ', host: 'frankerfacez.com', colour: '#555', mark: 'Z' },
};

export const providerName = (id: string) => PROVIDERS[id]?.name ?? id;
const host = (id: string) => PROVIDERS[id]?.host ?? id;

export function providerTitle(p: ProviderChoice): string {
  return p.on
    ? `On: Larkspool asks ${host(p.id)} for each Kick or Twitch channel's emotes. Click to turn off; drag to reorder.`
    : `Off. Turning it on lets Larkspool contact ${host(p.id)} for each Kick or Twitch channel's emotes and their images.`;
}

export const ON_HINT =
  "Larkspool contacts the providers turned on for each Kick or Twitch channel's emotes, once a day. When two have an emote of the same name, the one further left wins. Drag to reorder.";
export const OFF_HINT =
  'Off. Turning a provider on lets Larkspool contact it for the emotes Kick and Twitch chat types as words, and show them as images.';

export const copyList = (list: readonly ProviderChoice[]) => list.map((p) => ({ id: p.id, on: p.on }));

export const flip = (list: readonly ProviderChoice[], id: string) =>
  list.map((p) => (p.id === id ? { id: p.id, on: !p.on } : { ...p }));

// The list with the provider moved to the place; the same list when nothing moves.
export function moveTo(list: readonly ProviderChoice[], id: string, place: number): ProviderChoice[] {
  const from = list.findIndex((p) => p.id === id);
  if (from < 0 || place < 0 || place >= list.length || place === from) return [...list];
  const out = list.filter((p) => p.id !== id);
  out.splice(place, 0, list[from]);
  return out;
}

// One place left (-1) or right (+1); nothing at the ends.
export function moveBy(list: readonly ProviderChoice[], id: string, delta: number): ProviderChoice[] {
  const from = list.findIndex((p) => p.id === id);
  return moveTo(list, id, from + delta);
}

// Where the held provider lands: the number of the other buttons whose centres lie left of
// the pointer.
export const dropPlace = (otherCentres: readonly number[], pointer: number) =>
  otherCentres.filter((c) => c < pointer).length;
