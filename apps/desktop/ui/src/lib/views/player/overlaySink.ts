// The page's one overlay sink (see stores/placement): caption pictures go to the program,
// or to a screen that paints frames in the page.
import { client } from '$lib/client';
import { OverlaySink } from '$lib/stores/placement';

export const overlaySink = new OverlaySink((o) => client.setScreenOverlay(o));
