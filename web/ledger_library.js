// The ledger worker's own import, given to the module as an Emscripten
// library: where the browser can suspend the module while a promise
// settles, the worker swaps this import for one that suspends, and calls the
// conversion through a wrapper that returns a promise. So that it finds
// both without reading the loader, the library leaves on the module the
// import as it is given to the instance, and the function table's reader
// for the conversion's entry (ambimint_ledger_conversion).
mergeInto(LibraryManager.library, {
  ambimint_read_ledger_input__deps: ['$getWasmTableEntry'],
  ambimint_read_ledger_input__postset:
    'Module["ledgerBinding"] = { input: _ambimint_read_ledger_input, tableEntry: getWasmTableEntry };',
  // Up to `size` bytes of the input after those read so far; 0 at its end.
  ambimint_read_ledger_input: function (buffer, size) {
    const piece = Module['readLedgerInput'](size);
    HEAPU8.set(piece, buffer);
    return piece.length;
  },
});
