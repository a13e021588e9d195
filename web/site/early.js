// Inlined into the page's head, so it runs while the modules are still on
// their way: the core's compilation starts at once, and the browser's first
// number format (some milliseconds) is made while nothing else waits on it.
window.ambimintEarly = {
  core: WebAssembly.compileStreaming(fetch('core.wasm', { credentials: 'same-origin' })),
  decimalSymbol: new Intl.NumberFormat().formatToParts(1.5).find((p) => p.type === 'decimal')?.value,
};
window.ambimintEarly.core.catch(() => {});
