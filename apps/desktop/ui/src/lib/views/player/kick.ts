// Which of Kick's stream variants plays: the tallest at most 720 high, else the first.
export interface KickVariant {
  name: string;
  height: number;
  url: string;
}

export const NO_KICK_STREAM = "Kick didn't return a playable stream for this VOD.";

export function chooseVariant(variants: readonly KickVariant[]): KickVariant {
  let best: KickVariant | undefined;
  for (const v of variants) if (v.height <= 720 && (!best || v.height > best.height)) best = v;
  const chosen = best ?? variants[0];
  if (!chosen) throw new Error(NO_KICK_STREAM);
  return chosen;
}
