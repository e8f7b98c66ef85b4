declare global {
  // True only in the test builds: the page then carries the harness the GUI tests drive.
  const __LARKSPOOL_HARNESS__: boolean;

  interface Window {
    // Put into every main frame by the window shell before the page's own scripts.
    __LARKSPOOL_SHELL__?: {
      listen(event: string, handler: (e: unknown) => void): Promise<() => Promise<void>>;
    };
  }
}

export {};
