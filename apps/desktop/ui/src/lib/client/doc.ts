// A document is a VOD or an edit; views compare documents by their key ("vod:12").

export interface DocRef {
  kind: 'vod' | 'edit';
  id: number;
}

export const docKey = (doc: DocRef | null | undefined): string => (doc ? `${doc.kind}:${doc.id}` : 'none');
export const sameDoc = (a: DocRef | null | undefined, b: DocRef | null | undefined) => docKey(a) === docKey(b);
