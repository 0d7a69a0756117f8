// Build of the page (dist/ is compiled into the program) and the Vitest set-up.
import { defineConfig } from 'vitest/config';
import react from '@vitejs/plugin-react';
import tailwindcss from '@tailwindcss/vite';

export default defineConfig({
  plugins: [react(), tailwindcss()],
  // The development server the shell's development policy admits.
  server: { port: 1420, strictPort: true },
  build: { outDir: 'dist', emptyOutDir: true },
  test: {
    environment: 'jsdom',
    include: ['src/**/*.test.{ts,tsx}'],
    setupFiles: ['src/test/setup.ts'],
    restoreMocks: true,
    unstubGlobals: true,
    // A guard against a hung test, not a measure: on a busy machine a first render that loads a
    // whole screen takes several seconds.
    testTimeout: 30_000,
  },
});
