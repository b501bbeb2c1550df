import { defineConfig } from "vite";

export default defineConfig({
  build: {
    // The only engine that runs the page is the system's WebKit, so nothing needs a polyfill.
    target: "safari16",
    modulePreload: { polyfill: false },
    emptyOutDir: true,
    reportCompressedSize: false,
  },
});
