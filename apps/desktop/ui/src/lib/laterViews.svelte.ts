// The views the first screen doesn't show come in modules of their own, loaded once the
// library is listed (or as soon as one is wanted); until its module came a view draws nothing.
type Loaded<M> = M extends { default: infer C } ? C : never;

export class LaterViews {
  Results = $state.raw<Loaded<typeof import('$lib/views/search/Results.svelte')>>();
  SettingsView = $state.raw<Loaded<typeof import('$lib/views/settings/SettingsView.svelte')>>();
  TranscriptView = $state.raw<Loaded<typeof import('$lib/views/transcript/TranscriptView.svelte')>>();
  EditTranscript = $state.raw<Loaded<typeof import('$lib/views/transcript/EditTranscript.svelte')>>();
  ChaptersPane = $state.raw<Loaded<typeof import('$lib/views/chapters/ChaptersPane.svelte')>>();
  PlayerPanel = $state.raw<Loaded<typeof import('$lib/views/vod/PlayerPanel.svelte')>>();
  EditPage = $state.raw<Loaded<typeof import('$lib/views/edit/EditPage.svelte')>>();
  private asked = false;

  load(): void {
    if (this.asked) return;
    this.asked = true;
    const failed = (e: unknown) => console.error('A view could not be loaded:', e);
    import('$lib/views/vod/PlayerPanel.svelte').then((m) => (this.PlayerPanel = m.default), failed);
    import('$lib/views/transcript/TranscriptView.svelte').then((m) => (this.TranscriptView = m.default), failed);
    import('$lib/views/chapters/ChaptersPane.svelte').then((m) => (this.ChaptersPane = m.default), failed);
    import('$lib/views/search/Results.svelte').then((m) => (this.Results = m.default), failed);
    import('$lib/views/edit/EditPage.svelte').then((m) => (this.EditPage = m.default), failed);
    import('$lib/views/transcript/EditTranscript.svelte').then((m) => (this.EditTranscript = m.default), failed);
    import('$lib/views/settings/SettingsView.svelte').then((m) => (this.SettingsView = m.default), failed);
  }
}
