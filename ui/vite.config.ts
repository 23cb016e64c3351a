import { defineConfig } from 'vitest/config';
import solid from 'vite-plugin-solid';

export default defineConfig({
  plugins: [solid()],
  base: '/',
  build: {
    outDir: 'dist',
    emptyOutDir: true,
    // One script module and one stylesheet: the shell embeds whatever lands in dist/.
    cssCodeSplit: false,
    modulePreload: false,
    rollupOptions: {
      output: { inlineDynamicImports: true, assetFileNames: 'assets/index-[hash][extname]' },
    },
  },
  test: {
    environment: 'node',
    include: ['tests/unit/**/*.test.ts'],
    setupFiles: ['tests/unit/setup.ts'],
    // No limit in wall-clock time on a test or hook: each is a fixed amount of work (none waits
    // for real time; waits for a state use vi.waitFor), so its time says only what share of the
    // machine it had. A limit would fail a sound test on a loaded machine, and a test it stopped
    // would run on beside the next. A test that hangs is a run that does not end, which CI's job
    // limit ends.
    testTimeout: 0,
    hookTimeout: 0,
    benchmark: { include: ['bench/**/*.bench.ts'] },
  },
});
