// The chosen theme and whether the page is dark now. The style sheet draws the colours from
// the root's data-theme (none for "system"); `dark` follows the choice and, for "system",
// the system's preference as it changes, for what draws its own colours (the timeline).
import type { Theme } from '$lib/client/records';

export interface ThemePage {
  root(): HTMLElement | undefined;
  prefersDark(): MediaQueryList | undefined;
}

const browserPage: ThemePage = {
  root: () => (typeof document === 'undefined' ? undefined : document.documentElement),
  prefersDark: () =>
    typeof window === 'undefined' || !window.matchMedia ? undefined : window.matchMedia('(prefers-color-scheme: dark)'),
};

export class ThemeStore {
  chosen = $state<Theme>('system');
  dark = $state(false);
  private query: MediaQueryList | undefined;

  constructor(private readonly page: ThemePage = browserPage) {
    this.query = page.prefersDark();
    this.query?.addEventListener('change', () => this.recompute());
    this.recompute();
  }

  apply(theme: Theme): void {
    this.chosen = theme === 'light' || theme === 'dark' ? theme : 'system';
    const root = this.page.root();
    if (this.chosen === 'system') root?.removeAttribute('data-theme');
    else root?.setAttribute('data-theme', this.chosen);
    this.recompute();
  }

  private recompute() {
    this.dark = this.chosen === 'dark' || (this.chosen === 'system' && !!this.query?.matches);
  }
}
