// A row's small buttons say which row they act on: "Transcribe" alone would not tell a screen
// reader's user which VOD. Each button's name is its own followed by the row's title.
export function namedWithRow(actions: HTMLElement, titleId: string) {
  let id = titleId;
  let made = 0;
  const name = () => {
    for (const b of actions.querySelectorAll<HTMLElement>('button')) {
      if (!b.id) b.id = `${id}-action-${++made}`;
      const wanted = `${b.id} ${id}`;
      if (b.getAttribute('aria-labelledby') !== wanted) b.setAttribute('aria-labelledby', wanted);
    }
  };
  const changes = new MutationObserver(name);
  changes.observe(actions, { childList: true, subtree: true });
  name();
  return {
    update(next: string) {
      id = next;
      name();
    },
    destroy: () => changes.disconnect(),
  };
}
