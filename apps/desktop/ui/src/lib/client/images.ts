// Image bytes from the program as local object addresses, made once per name or link and
// kept while the page lives; a failed fetch is forgotten so the next ask tries again.

type Fetch = (nameOrLink: string) => Promise<ArrayBuffer>;
type MakeUrl = (blob: Blob) => string;

const THUMB_TYPES: Record<string, string> = {
  jpg: 'image/jpeg',
  png: 'image/png',
  webp: 'image/webp',
  gif: 'image/gif',
};

// Exact and lower case: "a.JPG" gets no type.
export function thumbType(name: string): string | undefined {
  const dot = name.lastIndexOf('.');
  return dot < 0 ? undefined : THUMB_TYPES[name.slice(dot + 1)];
}

export function makeImageCaches(thumbnail: Fetch, emote: Fetch, makeUrl: MakeUrl = (b) => URL.createObjectURL(b)) {
  const thumbs = new Map<string, Promise<string>>();
  const emotes = new Map<string, Promise<string>>();
  const known = new Map<string, string>();

  const keep = (map: Map<string, Promise<string>>, key: string, p: Promise<string>) => {
    map.set(key, p);
    p.catch(() => {
      if (map.get(key) === p) map.delete(key);
    });
    return p;
  };

  return {
    thumbUrl(name: string): Promise<string> {
      const present = thumbs.get(name);
      if (present) return present;
      const type = thumbType(name);
      return keep(
        thumbs,
        name,
        thumbnail(name).then((b) => makeUrl(new Blob([b], type ? { type } : {}))),
      );
    },
    emoteUrl(link: string): Promise<string> {
      const present = emotes.get(link);
      if (present) return present;
      return keep(
        emotes,
        link,
        emote(link).then((b) => {
          const url = makeUrl(new Blob([b]));
          known.set(link, url);
          return url;
        }),
      );
    },
    // The address at once when known, for views that draw without waiting.
    knownEmote: (link: string): string | undefined => known.get(link),
  };
}
