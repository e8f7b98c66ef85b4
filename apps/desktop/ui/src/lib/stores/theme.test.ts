import { describe, expect, it } from 'vitest';
import { ThemeStore } from './theme.svelte';

// A root element and a system preference that the test can change.
function page(prefersDark: boolean) {
  const attrs = new Map<string, string>();
  const listeners: (() => void)[] = [];
  const query = {
    matches: prefersDark,
    addEventListener: (_: string, l: () => void) => listeners.push(l),
  } as unknown as MediaQueryList;
  const root = {
    setAttribute: (k: string, v: string) => attrs.set(k, v),
    removeAttribute: (k: string) => attrs.delete(k),
  } as unknown as HTMLElement;
  return {
    attrs,
    systemTurns(dark: boolean) {
      (query as { matches: boolean }).matches = dark;
      for (const l of listeners) l();
    },
    store: new ThemeStore({ root: () => root, prefersDark: () => query }),
  };
}

describe('theme', () => {
  it('marks the root for light and dark, and not for system', () => {
    const p = page(false);
    p.store.apply('dark');
    expect([p.attrs.get('data-theme'), p.store.dark]).toEqual(['dark', true]);
    p.store.apply('light');
    expect([p.attrs.get('data-theme'), p.store.dark]).toEqual(['light', false]);
    p.store.apply('system');
    expect([p.attrs.has('data-theme'), p.store.dark]).toEqual([false, false]);
  });

  it('follows the system while the choice is system', () => {
    const p = page(true);
    expect(p.store.dark).toBe(true);
    p.systemTurns(false);
    expect(p.store.dark).toBe(false);
    p.store.apply('dark');
    p.systemTurns(false);
    expect(p.store.dark).toBe(true);
  });
});
