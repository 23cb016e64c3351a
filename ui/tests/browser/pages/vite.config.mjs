// Builds the browser tests' page (the whole page plus a test handle) into ui/dist-test.
import { fileURLToPath } from 'node:url';
import { defineConfig } from 'vite';
import solid from 'vite-plugin-solid';

const here = fileURLToPath(new URL('.', import.meta.url));

export default defineConfig({
  plugins: [solid()],
  root: here,
  base: '/',
  logLevel: 'warn',
  build: {
    outDir: fileURLToPath(new URL('../../../dist-test', import.meta.url)),
    emptyOutDir: true,
    // Readable names in a profile: VELTO_NO_MINIFY=1 npm run build:test-pages
    minify: !process.env.VELTO_NO_MINIFY,
    rollupOptions: { input: { edit: fileURLToPath(new URL('edit.html', import.meta.url)) } },
  },
});
