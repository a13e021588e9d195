// The ledger conversion as the page and scripts use it: the options of
// ambimint-convert --csv, checked by the tool's own rules in the worker.

/**
 * Options keyed by the long names ({amount: 'Betrag', legal: true}) packed
 * for the module: each name, a NUL, then '=' and the value or '!' for a
 * flag, and a NUL. `false`, `null` and `undefined` leave an option out.
 */
export function packLedgerOptions(options) {
  let packed = '';
  for (const [name, value] of Object.entries(options ?? {})) {
    if (value === false || value === undefined || value === null) continue;
    // No command line can hold one either.
    if (`${name}${value}`.includes('\0')) throw new TypeError(`the option ${name} cannot hold a NUL character`);
    packed += `${name}\0${value === true ? '!' : `=${value}`}\0`;
  }
  return packed;
}

/**
 * Starts converting `input` (a Blob or File) in a worker of its own.
 * `onProgress({bytes, records, total})` is called now and then. Returns
 * {result, cancel}: `result` resolves to {output: Blob, records, failed,
 * failures: [{record, line}]}, or rejects with the tool's message; `cancel`
 * stops the worker and rejects `result` with an AbortError.
 */
export function startLedgerConversion(input, options, onProgress = () => {}) {
  const worker = new Worker(new URL('./ledger-worker.js', import.meta.url), { type: 'module' });
  let settle;
  const result = new Promise((resolve, reject) => {
    settle = { resolve, reject };
  });
  worker.onmessage = ({ data }) => {
    if (data.progress) return onProgress(data.progress);
    worker.terminate();
    if (data.done) settle.resolve(data.done);
    else settle.reject(Object.assign(new Error(data.problem.message), { kind: data.problem.kind }));
  };
  worker.onerror = (event) => {
    worker.terminate();
    settle.reject(new Error(event.message || 'the conversion stopped'));
  };
  worker.postMessage({ input, options: packLedgerOptions(options) });
  const cancel = () => {
    worker.terminate();
    settle.reject(new DOMException('the conversion was cancelled', 'AbortError'));
  };
  return { result, cancel };
}

/**
 * What the first lines of `input` (a Blob) suggest: {encoding, delimiter,
 * headerLine, header, decimalSymbol, thousandsSeparator, amountColumn,
 * currencyColumn (from 0, or null), records (the header first, then up to
 * 20)}. `given` ({encoding, delimiter, headerLine}) is kept as chosen.
 */
export function proposeLedger(input, given = {}) {
  const worker = new Worker(new URL('./ledger-worker.js', import.meta.url), { type: 'module' });
  return new Promise((resolve, reject) => {
    worker.onmessage = ({ data }) => {
      worker.terminate();
      resolve(data.proposal);
    };
    worker.onerror = (event) => {
      worker.terminate();
      reject(new Error(event.message || 'the file could not be read'));
    };
    worker.postMessage({ input, given });
  });
}

/**
 * What `ambimint-convert --csv` with these options writes for `input`
 * (bytes, a string taken as UTF-8, or a Blob), as a Uint8Array; rejects
 * with the tool's message where it would stop with status 2 (or 4).
 */
export async function convertLedger(input, options = {}) {
  const blob = input instanceof Blob ? input : new Blob([typeof input === 'string' ? new TextEncoder().encode(input) : input]);
  const { output } = await startLedgerConversion(blob, options).result;
  return new Uint8Array(await output.arrayBuffer());
}
