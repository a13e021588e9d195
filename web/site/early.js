// Inlined into the page's head, so that it runs while the page's module is
// still on its way: the core is fetched, compiled and instantiated at once,
// its imports bound to the module's glue once that has come, and a worker
// reads the locale's decimal symbol.
{
  let imports = null;
  const late = new Proxy({}, {
    get: (_, space) => new Proxy({}, { get: (__, name) => (...args) => imports[space][name](...args) }),
  });
  const decimalSymbol = new Promise((resolve) => {
    const locale = new Worker('locale.js');
    locale.onmessage = ({ data }) => {
      locale.terminate();
      resolve(data);
    };
    locale.onerror = () => resolve(undefined);
  });
  window.ambimintEarly = {
    core: WebAssembly.instantiateStreaming(fetch('core.wasm', { credentials: 'same-origin' }), late)
      .then(({ module, instance }) => ({
        module,
        // The instance goes to the first glue that asks, bound to its imports.
        claim: (given) => {
          if (imports) return null;
          imports = given;
          return instance;
        },
      })),
    decimalSymbol: decimalSymbol.catch(() => undefined),
  };
  window.ambimintEarly.core.catch(() => {});
}
