// Inlined into the page's head, so that it runs while the page is still
// being read: the core is fetched and compiled at once, and instantiated
// here, in the same task as its compile ends (an instantiation of its own
// would wait behind the page's layout and the first keys), its imports
// bound to the module's glue once that has come.
{
  let imports = null;
  const late = new Proxy({}, {
    get: (_, space) => new Proxy({}, { get: (__, name) => (...args) => imports[space][name](...args) }),
  });
  window.ambimintEarly = {
    core: WebAssembly.compileStreaming(fetch('core.wasm', { credentials: 'same-origin' }))
      .then((module) => {
        const instance = new WebAssembly.Instance(module, late);
        return {
          module,
          // The instance goes to the first glue that asks, bound to its imports.
          claim: (given) => {
            if (imports) return null;
            imports = given;
            return instance;
          },
        };
      }),
  };
  window.ambimintEarly.core.catch(() => {});
}
