// One page, rendered in the window only: the program serves the built files itself.
export const ssr = false;
export const prerender = true;
