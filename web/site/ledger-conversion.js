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

// The worker writes each output to a file of its own in this folder of the
// origin's private file system (its copy of these names is in
// ledger-worker.js). An output stays while the page that made it is open, so
// that its download keeps working: the page holds a lock on its name. It goes
// when that page starts another conversion or the conversion fails or is
// cancelled; what a closed or crashed page left is swept when a page next
// loads or converts: every output whose lock nobody holds.
const kOutputFolder = 'ledger-output';
const outputLock = (name) => `ambimint-ledger-output/${name}`;

async function outputFolder() {
  const root = await navigator.storage.getDirectory();
  return root.getDirectoryHandle(kOutputFolder);
}

/** Removes the outputs no open page holds. */
export async function removeStrayOutputs() {
  try {
    const folder = await outputFolder();
    const names = [];
    for await (const name of folder.keys()) names.push(name);
    // The locks after the names: a worker takes its lock before it makes
    // its file, so every file listed that is still in use shows its lock.
    const { held = [], pending = [] } = await navigator.locks.query();
    const kept = new Set([...held, ...pending].map((lock) => lock.name));
    for (const name of names) if (!kept.has(outputLock(name))) await folder.removeEntry(name).catch(() => {});
  } catch {
    // no such file system or folder: nothing to sweep
  }
}

// Holds the output `name` for this page; resolves to what removes it. A
// worker just stopped may still have it open for a moment.
function holdOutput(name) {
  let release;
  const held = new Promise((resolve) => { release = resolve; });
  const granted = new Promise((resolve) => navigator.locks.request(outputLock(name), { mode: 'shared' }, () => {
    resolve();
    return held;
  }));
  return async () => {
    await granted;
    try {
      const folder = await outputFolder();
      for (let tries = 0; ; ++tries) {
        try {
          await folder.removeEntry(name);
          break;
        } catch (error) {
          if (error.name === 'NotFoundError' || tries === 100) break;
          await new Promise((r) => setTimeout(r, 50));
        }
      }
    } catch {
      // the folder is gone already
    }
    release();
  };
}

// Inputs up to this size have their output kept, so that it downloads at
// once and again; a larger one's is converted straight into its download
// where the page's service worker can stream it: it then takes no room in
// the origin's storage, which a private window keeps in memory.
export const kKeptInput = 256 << 20;

const streamUrl = (path) => new URL(`./ledger-stream/${path}`, import.meta.url);

/**
 * Whether a conversion can stream into a download here: the page's service
 * worker controls the page and answers for the streams.
 */
export async function canStreamDownloads() {
  if (!navigator.serviceWorker?.controller) return false;
  try {
    return (await fetch(streamUrl('probe'), { cache: 'no-store' })).status === 204;
  } catch {
    return false;
  }
}

// Hands the service worker its end of a new stream and starts the download
// that reads it; gives the worker's end and what stops keeping the service
// worker awake (which a port's messages alone do not).
function openDownload(name) {
  const controller = navigator.serviceWorker.controller;
  const channel = new MessageChannel();
  const id = crypto.randomUUID();
  controller.postMessage({ ledgerStream: id }, [channel.port1]);
  // A navigation, not a link to download: those pass service workers by.
  // The answer is an attachment whatever happens, so the page stays.
  const link = document.createElement('a');
  link.href = streamUrl(`${id}/${encodeURIComponent(name)}`);
  link.click();
  const awake = setInterval(() => controller.postMessage({ awake: true }), 10000);
  return {
    port: channel.port2,
    done: () => clearInterval(awake),
    // The worker stopped before the end: the download fails rather than
    // waiting for more, or ending as if it were whole.
    fail: () => {
      clearInterval(awake);
      controller.postMessage({ ledgerStreamFailed: id });
    },
  };
}

// Where the worker's module can wait for a promise, convertLedger's page
// reads the input and puts the output together on its own thread, beside
// the worker that converts (see exchangedPieces in the worker): kAheadPieces
// pieces at most on their way in, each buffer reused once the worker is
// done with it.
const canSuspend = typeof WebAssembly.Suspending === 'function' && typeof WebAssembly.promising === 'function';
const kPieceBytes = 4 << 20;
const kAheadPieces = 3;

function exchangePieces(input, worker) {
  const id = crypto.randomUUID();
  const post = (exchange, transfer) => worker.postMessage({ exchange: { id, ...exchange } }, transfer);
  const used = [];
  let inFlight = 0;
  let stopped = false;
  let wakeReader = () => {};
  let room = new Uint8Array(Math.max(1 << 20, Math.min(input.size * 3, 1 << 30)));
  let bytes = 0;
  let wakeGatherer = () => {};
  const receive = (data) => {
    if (data.used) {
      used.push(data.used);
      inFlight -= 1;
      wakeReader();
    }
    if (data.out) {
      if (bytes + data.length > room.length) {
        const larger = new Uint8Array(Math.max(2 * room.length, bytes + data.length));
        larger.set(room.subarray(0, bytes));
        room = larger;
      }
      room.set(data.out.subarray(0, data.length), bytes);
      bytes += data.length;
      post({ free: data.out.buffer }, [data.out.buffer]);
      wakeGatherer();
    }
  };
  const readAll = async () => {
    const reader = input.stream().getReader({ mode: 'byob' });
    for (;;) {
      while (inFlight >= kAheadPieces && !stopped) await new Promise((resolve) => { wakeReader = resolve; });
      if (stopped) return reader.cancel();
      let buffer = used.pop() ?? new ArrayBuffer(kPieceBytes);
      let filled = 0;
      let ended = false;
      while (filled < buffer.byteLength) {
        // A file changed or gone since it was chosen fails here as a
        // network error: to the conversion, it can no longer be read.
        const { value, done } = await reader.read(new Uint8Array(buffer, filled)).catch((error) => {
          throw new DOMException(error.message, 'NotReadableError');
        });
        if (value) buffer = value.buffer;
        if (done) {
          ended = true;
          break;
        }
        filled += value.length;
      }
      if (filled > 0) {
        post({ piece: new Uint8Array(buffer, 0, filled) }, [buffer]);
        inFlight += 1;
      }
      if (ended) return post({ end: true });
    }
  };
  readAll().catch((error) => post({ failed: { name: error.name, message: error.message } }));
  const stop = () => {
    stopped = true;
    wakeReader();
  };
  return {
    id,
    receive,
    // The output once `total` bytes of it have come.
    async gathered(total) {
      while (bytes < total) await new Promise((resolve) => { wakeGatherer = resolve; });
      stop();
      return room.subarray(0, bytes);
    },
    stop,
  };
}

const newLedgerWorker = () => new Worker(new URL('./ledger-worker.js', import.meta.url), { type: 'module' });

// The worker of a conversion into bytes is kept for a few seconds, so that
// the next such conversion (a script's next file) starts at once rather
// than loading the module again; then it goes, with its memory.
const kSpareMilliseconds = 5000;
let spare = null;

function takeSpareWorker() {
  if (!spare) return newLedgerWorker();
  clearTimeout(spare.timer);
  const { worker } = spare;
  spare = null;
  return worker;
}

function keepSpareWorker(worker) {
  if (spare) {
    clearTimeout(spare.timer);
    spare.worker.terminate();
  }
  const kept = { worker, timer: setTimeout(() => {
    worker.terminate();
    if (spare === kept) spare = null;
  }, kSpareMilliseconds) };
  spare = kept;
}

/**
 * Starts converting `input` (a Blob or File) in a worker of its own (with
 * `{output: 'bytes'}`, the one the previous such conversion left, if kept).
 * `onProgress({bytes, records, total})` is called now and then. Returns
 * {result, cancel}: `result` resolves to {output: Blob, records, failed,
 * failures: [{record, line, reason}], grouped (records whose amounts look like
 * grouped thousands in a currency without decimals), discard}, or rejects with the tool's message
 * (`kind` "space" where there was no room for the output, "cancelled" where
 * the download was cancelled); `cancel` stops the worker, rejects `result`
 * with an AbortError and removes the output. `discard()` removes the output
 * once it is no longer needed; until then it may be a file on disk rather
 * than in memory. With `{output: 'count'}` the output is only counted
 * (`output` null, its size in `bytes`); with `{output: 'stream', name}` it
 * goes into a download of that name, through the page's service worker
 * (see canStreamDownloads), started at once, so call it while the user's
 * click still counts; the download fails, never ends as if whole, where
 * the conversion fails or is cancelled. With `{output: 'bytes'}` `output`
 * is a Uint8Array, nothing going through a file.
 */
export function startLedgerConversion(input, options, onProgress = () => {}, { output = 'keep', name = 'ledger.csv' } = {}) {
  const packed = packLedgerOptions(options);  // before any worker: it may throw
  // A worker that only handed over bytes holds nothing of its conversion.
  const reusable = output === 'bytes';
  const worker = reusable ? takeSpareWorker() : newLedgerWorker();
  const pieces = reusable && canSuspend ? exchangePieces(input, worker) : null;
  let settle;
  let remove = async () => {};
  const result = new Promise((resolve, reject) => {
    settle = { resolve, reject };
  });
  worker.onmessage = ({ data }) => {
    if (data.exchange) return pieces?.receive(data.exchange);
    if (data.progress) return onProgress(data.progress);
    if (data.outputFile) {
      remove = holdOutput(data.outputFile);
      return undefined;
    }
    if (reusable && data.done) keepSpareWorker(worker);
    else worker.terminate();
    if (data.done && pieces && data.done.output === null) {
      return settle.resolve(pieces.gathered(data.done.bytes).then((output) => ({ ...data.done, output, discard: () => remove() })));
    }
    pieces?.stop();
    if (data.done) return settle.resolve({ ...data.done, discard: () => remove() });
    settle.reject(Object.assign(new Error(data.problem.message), { kind: data.problem.kind }));
    return remove();
  };
  worker.onerror = (event) => {
    worker.terminate();
    pieces?.stop();
    settle.reject(new Error(event.message || 'the conversion stopped'));
    remove();
  };
  removeStrayOutputs();
  const download = output === 'stream' ? openDownload(name) : null;
  result.then(() => download?.done(), () => download?.fail());
  worker.postMessage({ input, options: packed, output, pieces: pieces?.id }, download ? [download.port] : []);
  const cancel = () => {
    worker.terminate();
    pieces?.stop();
    settle.reject(new DOMException('the conversion was cancelled', 'AbortError'));
    return remove();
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
  const worker = newLedgerWorker();
  return new Promise((resolve, reject) => {
    worker.onmessage = ({ data }) => {
      worker.terminate();
      if (data.problem) reject(new Error(data.problem.message));
      else resolve(data.proposal);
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
  return (await startLedgerConversion(blob, options, undefined, { output: 'bytes' }).result).output;
}
