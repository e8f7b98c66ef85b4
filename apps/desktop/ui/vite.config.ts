/// <reference types="vitest/config" />
import { sveltekit } from '@sveltejs/kit/vite';
import { defineConfig } from 'vite';

export default defineConfig({
  plugins: [sveltekit()],
  define: { __LARKSPOOL_HARNESS__: JSON.stringify(process.env.LARKSPOOL_UI_HARNESS === '1') },
  server: { port: 1420, strictPort: true, host: '127.0.0.1' },
  test: { include: ['src/**/*.test.ts'], environment: 'node' },
});
