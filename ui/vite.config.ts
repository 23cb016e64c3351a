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
    // Each test and hook is a fixed amount of work (none waits for real time; waits for a state
    // use vi.waitFor), so its time says only what share of the machine it had: the limit is far
    // above the longest seen on two loaded cores (182 s, the largest push documents), so that it
    // fails no sound test there, and still ends a test that hangs long before CI's time runs out.
    testTimeout: 900_000,
    hookTimeout: 900_000,
    benchmark: { include: ['bench/**/*.bench.ts'] },
  },
});
