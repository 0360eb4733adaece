/// <reference types="vitest/config" />
import { defineConfig } from 'vite';
import react from '@vitejs/plugin-react';
import tailwindcss from '@tailwindcss/vite';

// The page is laid into the executables and served from memory, under assets/, referenced
// relative to index.html: one stylesheet, the first screen's script, and the signed-in frame's
// script (imported on demand, so the sign-in screen does not wait for it).
export default defineConfig({
  base: './',
  plugins: [react(), tailwindcss()],
  build: {
    outDir: 'dist',
    emptyOutDir: true,
    cssCodeSplit: false,
    assetsInlineLimit: 0,
  },
  test: {
    environment: 'jsdom',
    globals: true,
    setupFiles: ['./src/test/setup.ts'],
    include: ['src/**/*.test.{ts,tsx}'],
    // Every test resets the stores it uses, so files can share one jsdom per worker.
    isolate: false,
  },
});
