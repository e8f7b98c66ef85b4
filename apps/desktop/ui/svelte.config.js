import adapter from '@sveltejs/adapter-static';

// The build folder and SvelteKit's work folder can be moved, so that several build trees can
// build the same sources at once.
const out = process.env.LARKSPOOL_UI_OUT ?? 'build';

/** @type {import('@sveltejs/kit').Config} */
export default {
  kit: {
    adapter: adapter({ pages: out, assets: out, fallback: undefined, strict: true }),
    // Must stay inside this folder so the build can find node_modules.
    outDir: process.env.LARKSPOOL_UI_KIT ? `.svelte-kit/${process.env.LARKSPOOL_UI_KIT}` : '.svelte-kit',
  },
};
