// The script interface: the core compiled to WebAssembly behind four names,
// also published as window.ambimint for pages that embed or script this one.
import createCore from './core.js';
import { convertLedger } from './ledger-conversion.js';

export { convertLedger };

const encoder = new TextEncoder();
const decoder = new TextDecoder();
let core = null;

/** Resolves once the core is loaded; calculate and convertBatch need it. */
export const ready = loadCore().then((module) => {
  core = module;
});

// The page's head has fetched and instantiated the core already, its
// imports waiting to be bound; a page that imports this module without that
// head loads the core here, and a second copy of this module on the page
// makes an instance of its own.
function loadCore() {
  const early = window.ambimintEarly?.core;
  if (!early) return createCore();
  return early.then(
    ({ module, claim }) => new Promise((resolve, reject) => {
      createCore({
        instantiateWasm(imports, receive) {
          const instance = claim(imports);
          if (instance) {
            receive(instance, module);
            return instance.exports;
          }
          WebAssembly.instantiate(module, imports).then((own) => receive(own, module), reject);
          return {};
        },
      }).then(resolve, reject);
    }),
    () => createCore());
}

function loaded() {
  if (core === null) throw new Error('ambimint: the core is not loaded yet; wait for ambimint.ready');
  return core;
}

function bytesOf(input, what) {
  if (typeof input === 'string') return encoder.encode(input);
  if (input instanceof Uint8Array) return input;
  if (input instanceof ArrayBuffer) return new Uint8Array(input);
  if (ArrayBuffer.isView(input)) return new Uint8Array(input.buffer, input.byteOffset, input.byteLength);
  throw new TypeError(`ambimint: ${what} must be a string or bytes`);
}

// The batch tool takes exactly one byte for the symbol.
function symbolCode(symbol = '.') {
  if (typeof symbol !== 'string' || symbol.length !== 1 || symbol.charCodeAt(0) > 0x7f)
    throw new RangeError('ambimint: decimalSymbol must be one ASCII character, such as "." or ","');
  return symbol.charCodeAt(0);
}

// Copies the byte arrays into the module's memory for the length of `use`.
function withBytes(arrays, use) {
  const m = loaded();
  const pointers = arrays.map((bytes) => {
    const pointer = m._malloc(Math.max(bytes.length, 1));
    if (pointer === 0) throw new RangeError('ambimint: out of memory');
    m.HEAPU8.set(bytes, pointer);
    return pointer;
  });
  try {
    return use(m, pointers);
  } finally {
    for (const pointer of pointers) m._free(pointer);
  }
}

/**
 * The Calculate command: amountText read in `currency` (a code as the batch
 * tool takes it: "Euro" or "EUR", "ATS" ... "PTE", "GRD" ... "BGN").
 * Returns {result: "ok" | "invalid" | "overflow", texts}: the window's label
 * texts in its write order, 24 for "ok", those before the failing product
 * for "overflow", none for "invalid".
 */
export function calculate(amountText, currency, decimalSymbol = '.') {
  const symbol = symbolCode(decimalSymbol);
  const amount = bytesOf(String(amountText), 'amountText');
  const code = bytesOf(String(currency), 'currency');
  const answer = withBytes([amount, code], (m, [a, c]) => {
    const pointer = m._ambimint_calculate(a, amount.length, c, code.length, symbol);
    const heap = m.HEAPU8;
    const end = heap.indexOf(0, pointer);
    return decoder.decode(heap.subarray(pointer, end));
  });
  const [result, ...texts] = answer.split('\t');
  if (result === 'unknown') throw new RangeError(`ambimint: unknown currency ${JSON.stringify(String(currency))}`);
  return { result, texts };
}

/**
 * What `ambimint-convert --decimal-symbol S --batch --threads 1` writes for
 * `input` (a string, taken as UTF-8, or bytes), as a Uint8Array. For a
 * large output its buffer can be longer than it.
 */
export function convertBatch(input, { decimalSymbol = '.' } = {}) {
  const symbol = symbolCode(decimalSymbol);
  const bytes = bytesOf(input, 'input');
  // The core's answers come a buffer at a time, each with the whole
  // output's estimated size; they go straight into one array of that size,
  // which is made anew only where the estimate falls short.
  let output = new Uint8Array(0);
  let length = 0;
  withBytes([bytes], (m, [pointer]) => {
    m.onBatchOutput = (answers, estimate) => {
      const needed = length + answers.length;
      if (needed > output.length) {
        // Half as large again at least, so that an input whose answers
        // keep outgrowing the estimate costs few copies.
        const grown = allocate(Math.max(Math.ceil(estimate), Math.ceil(output.length * 1.5), needed), needed);
        grown.set(output.subarray(0, length));
        output = grown;
      }
      output.set(answers, length);
      length = needed;
    };
    try {
      m._ambimint_convert_batch(pointer, bytes.length, symbol);
    } finally {
      m.onBatchOutput = null;
    }
  });
  return length === output.length ? output : output.subarray(0, length);
}

// An array of `wanted` bytes, or of `needed` where the browser refuses that.
function allocate(wanted, needed) {
  if (wanted > needed) {
    try {
      return new Uint8Array(wanted);
    } catch {
      // too large for this browser: the exact size then
    }
  }
  return new Uint8Array(needed);
}

export const ambimint = Object.freeze({ ready, calculate, convertBatch, convertLedger });
window.ambimint = ambimint;
