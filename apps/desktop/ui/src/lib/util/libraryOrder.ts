// The library's order as keys (vod:12, edit:3) and the rows made from it. New VODs and edits
// go in front, VODs first; keys without a record are dropped from the rows.
import { docKey, type DocRef } from '$lib/client/doc';

export interface Ordered<V, E> {
  vods: readonly (V & { id: number })[];
  edits: readonly (E & { id: number })[];
}

export type Row<V, E> = { kind: 'vod'; vod: V } | { kind: 'edit'; edit: E };

export function withNewKeys(order: readonly string[], vodIds: readonly number[], editIds: readonly number[]): string[] {
  const known = new Set(order);
  const fresh = [
    ...vodIds.map((id) => docKey({ kind: 'vod', id })),
    ...editIds.map((id) => docKey({ kind: 'edit', id })),
  ].filter((k) => !known.has(k));
  return fresh.length === 0 ? [...order] : [...fresh, ...order];
}

export function orderRows<V extends { id: number }, E extends { id: number }>(
  order: readonly string[],
  vods: readonly V[],
  edits: readonly E[],
): Row<V, E>[] {
  const byVod = new Map(vods.map((v) => [docKey({ kind: 'vod', id: v.id }), v]));
  const byEdit = new Map(edits.map((e) => [docKey({ kind: 'edit', id: e.id }), e]));
  const rows: Row<V, E>[] = [];
  for (const key of order) {
    const vod = byVod.get(key);
    if (vod) rows.push({ kind: 'vod', vod });
    const edit = byEdit.get(key);
    if (edit) rows.push({ kind: 'edit', edit });
  }
  return rows;
}

// A reorder given part of the rows: the rest keep their place in front of it.
export function reordered(order: readonly string[], given: readonly DocRef[]): string[] {
  const keys = given.map(docKey);
  const moved = new Set(keys);
  return [...order.filter((k) => !moved.has(k)), ...keys];
}

export function refOf(key: string): DocRef | undefined {
  const [kind, id] = key.split(':');
  const n = Number(id);
  return (kind === 'vod' || kind === 'edit') && Number.isInteger(n) ? { kind, id: n } : undefined;
}
