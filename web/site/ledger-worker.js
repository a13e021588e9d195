// Converts one ledger at a time, off the page's thread: the file is read
// piece by piece, and the output written as it comes to a file of the
// origin's private file system, so that neither is held in memory whatever
// their size. Where that file system is missing or refuses, the output is
// gathered into blobs, which the browser keeps in its memory. Asked to, it
// only counts the output, streams it into a download, or hands it over as
// one array to a caller that takes the bytes.
import createCore from './core.js';

const kOutputGroup = 4 << 20; // bytes gathered before they become a blob
const kInputSlice = 8 << 20;
const kReadBytes = 1 << 20;
const kConversionReads = 4 << 20; // as the module's own buffers

// Where the browser can suspend the module while a promise settles, the
// module reads the file through a stream into one buffer used over and
// over. Otherwise it reads synchronously, each slice a new buffer that only
// a collection frees, and none comes while the module runs: a large file's
// slices can pile up until it ends.
let readAsynchronously = null; // set per conversion: (size) => Promise<Uint8Array>
const suspends = typeof WebAssembly.Suspending === 'function' && typeof WebAssembly.promising === 'function';
const moduleArguments = suspends ? { instantiateWasm } : {};
// Made before the module, whose instantiation may need it at once.
let bindingFailed;
const failure = new Promise((_, reject) => { bindingFailed = reject; });
const ledger = Promise.race([createCore(moduleArguments), failure]);

// The module's own instantiation, with its input import made one that
// suspends and its conversion called through a wrapper that returns a
// promise. The module's library (ledger_library.js) hands over the import as
// the loader gives it and the function table's reader; where either is
// missing, the worker fails rather than read another way unnoticed.
function instantiateWasm(imports, receive) {
  // The loader sets up its exports once this call has returned.
  Promise.resolve().then(async () => {
    const binding = moduleArguments.ledgerBinding;
    const [functions, importName] = Object.values(imports).flatMap((group) => Object.keys(group)
      .filter((name) => group[name] === binding?.input).map((name) => [group, name]))[0] ?? [];
    if (!importName) throw new Error('the module does not import its ledger input as the worker expects');
    functions[importName] = new WebAssembly.Suspending(async (buffer, size) => {
      const piece = await readAsynchronously(size);
      moduleArguments.HEAPU8.set(piece, buffer);
      return piece.length;
    });
    const url = new URL('./core.wasm', import.meta.url);
    // A server that does not name .wasm's type refuses streaming.
    const { instance, module } = await WebAssembly.instantiateStreaming(fetch(url), imports)
      .catch(async () => WebAssembly.instantiate(await (await fetch(url)).arrayBuffer(), imports));
    receive(instance, module);
    const conversion = binding.tableEntry(moduleArguments._ambimint_ledger_conversion());
    if (typeof conversion !== 'function') throw new Error('the module has no ledger conversion in its table');
    moduleArguments._ambimint_convert_ledger = WebAssembly.promising(conversion);
    moduleArguments.suspending = true;
  }).catch((error) => bindingFailed(error));
  return {};
}

// Reads `input` through its stream into one buffer: each call gives up to
// `size` bytes, as many as it can, so that the module waits less often;
// empty at the end. Without reads into a buffer of its own, the stream's
// pieces are copied.
// A file changed or gone since it was chosen fails its stream with a
// network error: to the conversion, it can no longer be read.
const unreadable = (error) => {
  throw new DOMException(error.message, 'NotReadableError');
};

function streamReader(input, most = kReadBytes) {
  let reader;
  try {
    reader = input.stream().getReader({ mode: 'byob' });
  } catch {
    return pieceReader(input.stream().getReader());
  }
  let buffer = new ArrayBuffer(most);
  let ended = false;
  return async (size) => {
    const wanted = Math.min(size, most);
    let filled = 0;
    while (!ended && filled < wanted) {
      const { value, done } = await reader.read(new Uint8Array(buffer, filled, wanted - filled)).catch(unreadable);
      if (value) buffer = value.buffer;
      if (done) ended = true;
      else filled += value.length;
    }
    return new Uint8Array(buffer, 0, filled);
  };
}

function pieceReader(reader) {
  let piece = new Uint8Array(0);
  let ended = false;
  return async (size) => {
    while (!ended && piece.length === 0) {
      const { value, done } = await reader.read().catch(unreadable);
      if (done) ended = true;
      else piece = value;
    }
    const given = piece.subarray(0, size);
    piece = piece.subarray(given.length);
    return given;
  };
}

// The page's copy of these names is in ledger-conversion.js.
const kOutputFolder = 'ledger-output';
const outputLock = (name) => `ambimint-ledger-output/${name}`;

// The output file, opened for writing at increasing offsets, or null where
// the file system is missing or refuses. A shared lock on its name, held
// until this worker ends, keeps the page's sweep of stray outputs off it;
// the page takes its own once told the name.
async function openOutputFile() {
  try {
    const name = `${crypto.randomUUID()}.csv`;
    await new Promise((held) => navigator.locks.request(outputLock(name), { mode: 'shared' }, () => {
      held();
      return new Promise(() => {});
    }));
    const root = await navigator.storage.getDirectory();
    const folder = await root.getDirectoryHandle(kOutputFolder, { create: true });
    const handle = await folder.getFileHandle(name, { create: true });
    try {
      return { name, folder, handle, access: await handle.createSyncAccessHandle() };
    } catch (error) {
      await folder.removeEntry(name).catch(() => {});
      throw error;
    }
  } catch {
    return null;
  }
}

// Where the output goes: `write(piece)` is false once it has failed (the
// file system full, say), `finish()` gives the output as a Blob, `discard()`
// leaves nothing behind.
function fileSink(file) {
  let at = 0;
  let problem = null;
  return {
    name: file.name,
    get problem() { return problem; },
    write(piece) {
      if (problem) return false;
      try {
        const written = file.access.write(piece, { at });
        at += written;
        if (written !== piece.length) throw new DOMException('the output file could not grow', 'QuotaExceededError');
      } catch (error) {
        problem = error;
      }
      return problem === null;
    },
    async finish() {
      file.access.flush();
      file.access.close();
      return file.handle.getFile();
    },
    async discard() {
      file.access.close();
      await file.folder.removeEntry(file.name).catch(() => {});
    },
  };
}

function blobSink() {
  const blobs = [];
  let pieces = [];
  let grouped = 0;
  return {
    name: null,
    problem: null,
    write(view) {
      const piece = view.slice();
      pieces.push(piece);
      grouped += piece.length;
      if (grouped >= kOutputGroup) {
        blobs.push(new Blob(pieces));
        pieces = [];
        grouped = 0;
      }
      return true;
    },
    async finish() {
      blobs.push(new Blob(pieces));
      return new Blob(blobs, { type: 'text/csv' });
    },
    async discard() {},
  };
}

// Straight into a download, through the port the page's service worker
// holds: each piece is acknowledged once the download has taken it. Where
// the module can wait, it waits while more than kAhead bytes are on their
// way, so that a slow disk holds nothing up in memory.
const kAhead = 8 << 20;

const kStreamPiece = 1 << 20; // bytes gathered into each message

function streamSink(port) {
  let sent = 0;
  let taken = 0;
  let problem = null;
  let wake = () => {};
  let piece = new Uint8Array(kStreamPiece);
  let filled = 0;
  const send = () => {
    if (filled === 0) return;
    const full = filled === piece.length ? piece : piece.slice(0, filled);
    port.postMessage({ piece: full }, [full.buffer]);
    sent += filled;
    piece = new Uint8Array(kStreamPiece);
    filled = 0;
  };
  // Says it is there while its download waits, which the page cannot
  // where the browser slows a hidden page's timers.
  const awake = setInterval(() => port.postMessage({ awake: true }), 5000);
  port.onmessage = ({ data }) => {
    if (data.taken) taken += data.taken;
    if (data.cancelled) problem = new DOMException('the download was cancelled', 'AbortError');
    wake();
  };
  return {
    name: null,
    get problem() { return problem; },
    get bytes() { return sent + filled; },
    write(view) {
      if (problem) return false;
      for (let at = 0; at < view.length; ) {
        const part = view.subarray(at, at + piece.length - filled);
        piece.set(part, filled);
        filled += part.length;
        at += part.length;
        if (filled === piece.length) send();
      }
      return true;
    },
    async ready() {
      while (!problem && sent - taken > kAhead) await new Promise((resolve) => { wake = resolve; });
    },
    async finish() {
      send();
      clearInterval(awake);
      port.postMessage({ end: true });
      return null;
    },
    async discard() {
      clearInterval(awake);
      port.postMessage({ error: 'the conversion stopped' });
    },
  };
}

// The output as one array, for a caller that takes the bytes: copied out
// of the module's memory once, into room reserved for about what the input
// makes (fresh room is taken from the system only where it is written),
// and handed over as a view of its length, without a copy.
function memorySink(input) {
  let room = new Uint8Array(Math.max(1 << 20, Math.min(input.size * 3, 1 << 30)));
  let bytes = 0;
  return {
    name: null,
    problem: null,
    get bytes() { return bytes; },
    write(view) {
      if (bytes + view.length > room.length) {
        const larger = new Uint8Array(Math.max(2 * room.length, bytes + view.length));
        larger.set(room.subarray(0, bytes));
        room = larger;
      }
      room.set(view, bytes);
      bytes += view.length;
      return true;
    },
    async finish() { return room.subarray(0, bytes); },
    async discard() { room = null; },
  };
}

// Where the module can wait and the page asks for it with a conversion
// into bytes, the page's thread reads the input and puts the output
// together while the worker converts: both travel in pieces, each buffer
// sent back once used so that few are made, as {exchange} messages on the
// worker's own channel (a MessagePort's are several times slower in
// Firefox). Page to worker: {piece} | {end} | {failed: {name, message}} |
// {free}; worker to page: {used} | {out, length}. Each of the page's
// carries the conversion's `id`; those that come before the conversion has
// started wait.
const waiting = [];
const wait = (exchange) => waiting.push(exchange);
let receiveExchange = wait;

function exchangedPieces(id) {
  const post = (exchange, transfer) => self.postMessage({ exchange }, transfer);
  const arrived = [];
  const free = [];
  let ended = false;
  let failed = null;
  let wake = () => {};
  receiveExchange = (data) => {
    if (data.id !== id) return;
    if (data.piece) arrived.push(data.piece);
    if (data.free) free.push(data.free);
    if (data.end) ended = true;
    if (data.failed) failed = data.failed;
    wake();
  };
  for (const exchange of waiting.splice(0)) receiveExchange(exchange);
  let piece = null;
  let at = 0;
  const read = async (size) => {
    if (piece && at === piece.length) {
      post({ used: piece.buffer }, [piece.buffer]);
      piece = null;
    }
    while (!piece) {
      if (failed) throw new DOMException(failed.message, failed.name);
      if (arrived.length) {
        piece = arrived.shift();
        at = 0;
      } else if (ended) {
        return new Uint8Array(0);
      } else {
        await new Promise((resolve) => { wake = resolve; });
      }
    }
    const given = piece.subarray(at, at + size);
    at += given.length;
    return given;
  };
  let out = new Uint8Array(kConversionReads);
  let filled = 0;
  let sent = 0;
  const send = () => {
    if (filled === 0) return;
    post({ out, length: filled }, [out.buffer]);
    sent += filled;
    out = free.length ? new Uint8Array(free.pop()) : new Uint8Array(kConversionReads);
    filled = 0;
  };
  const sink = {
    name: null,
    problem: null,
    get bytes() { return sent + filled; },
    write(view) {
      for (let at = 0; at < view.length; ) {
        const part = view.subarray(at, at + out.length - filled);
        out.set(part, filled);
        filled += part.length;
        at += part.length;
        if (filled === out.length) send();
      }
      return true;
    },
    async finish() {
      send();
      return null;
    },
    async discard() {},
  };
  return { read, sink, finished: () => { receiveExchange = wait; } };
}

// Only counts: the output's size is all that is kept.
function countingSink() {
  let bytes = 0;
  return {
    name: null,
    problem: null,
    get bytes() { return bytes; },
    write(view) {
      bytes += view.length;
      return true;
    },
    async finish() { return null; },
    async discard() {},
  };
}

const kSampleBytes = 64 << 10; // what the proposals look at, but for the encoding

// The encoding every byte of the file suggests, and the delimiter, header
// line, marks and columns its first lines suggest, and its first records;
// `given` holds the user's choices.
async function propose(module, input, given) {
  const bytes = new Uint8Array(new FileReaderSync().readAsArrayBuffer(input.slice(0, kSampleBytes)));
  const call = (name, data, ...rest) => {
    const pointer = module._malloc(Math.max(data.length, 1));
    module.HEAPU8.set(data, pointer);
    try {
      const at = module[name](pointer, data.length, ...rest);
      const heap = module.HEAPU8;
      return new TextDecoder().decode(heap.subarray(at, heap.indexOf(0, at)));
    } finally {
      module._free(pointer);
    }
  };
  // Through the stream into one buffer: the file's slices would each be
  // garbage, collected only later.
  let encoding = given.encoding;
  const read = encoding ? null : streamReader(input);
  while (!encoding) {
    const piece = await read(kReadBytes);
    encoding = call('_ambimint_judge_encoding', piece, piece.length === 0 ? 1 : 0).toLowerCase();
  }
  const label = encoding === 'utf-16' && bytes[0] === 0xfe ? 'utf-16be' : encoding === 'utf-16' ? 'utf-16le' : encoding;
  const delimiter = new TextEncoder().encode(`${given.delimiter ?? ''}\0`);
  const name = new TextEncoder().encode(`${encoding}\0`);
  const delimiterAt = module._malloc(delimiter.length);
  const nameAt = module._malloc(name.length);
  module.HEAPU8.set(delimiter, delimiterAt);
  module.HEAPU8.set(name, nameAt);
  try {
    // Single bytes by the conversion's own tables: the browser knows no
    // DOS code page and reads ISO-8859-1 as windows-1252.
    const decoded = encoding.startsWith('utf-')
      ? new TextDecoder(label).decode(bytes) : call('_ambimint_ledger_text', bytes, nameAt);
    // Its last line is whole when the sample is the whole file.
    const ending = input.size <= kSampleBytes && !/[\r\n]$/.test(decoded) ? '\n' : '';
    const text = new TextEncoder().encode(decoded + ending);
    // `whole`: the sample is the whole file, so that a line past it is past the file's end.
    return { encoding, whole: input.size <= kSampleBytes, ...JSON.parse(call('_ambimint_propose_ledger', text, delimiterAt, given.headerLine ?? 0)) };
  } finally {
    module._free(delimiterAt);
    module._free(nameAt);
  }
}

self.onmessage = async ({ data, ports }) => {
  if (data.exchange) return receiveExchange(data.exchange);
  const { input, options, given, output: where = 'keep', pieces: exchange } = data;
  let module;
  try {
    module = await ledger;
  } catch (error) {
    self.postMessage({ problem: { kind: 'module', message: `the ledger conversion could not start: ${error.message}` } });
    return;
  }
  if (given) {
    self.postMessage({ proposal: await propose(module, input, given) });
    return;
  }
  const reader = new FileReaderSync();
  let offset = 0;
  const file = where === 'keep' ? await openOutputFile() : null;
  const pieces = where === 'bytes' && exchange && module.suspending ? exchangedPieces(exchange) : null;
  const sinks = { count: countingSink, stream: () => streamSink(ports[0]), bytes: () => pieces?.sink ?? memorySink(input) };
  const sink = sinks[where]?.() ?? (file ? fileSink(file) : blobSink());
  if (sink.name) self.postMessage({ outputFile: sink.name });
  // The file is read in large slices, each a fixed cost; the module takes
  // smaller pieces of them.
  let slice = new Uint8Array(0);
  let at = 0;
  module.readLedgerInput = (size) => {
    // A failed output ends the input, so that the conversion stops soon.
    if (sink.problem) return slice.subarray(0, 0);
    if (at === slice.length) {
      slice = new Uint8Array(reader.readAsArrayBuffer(input.slice(offset, offset + kInputSlice)));
      offset += slice.length;
      at = 0;
    }
    const piece = slice.subarray(at, Math.min(slice.length, at + size));
    at += piece.length;
    return piece;
  };
  const read = pieces?.read ?? (module.suspending ? streamReader(input, kConversionReads) : null);
  readAsynchronously = async (size) => {
    await sink.ready?.();
    return sink.problem ? new Uint8Array(0) : read(size);
  };
  module.onLedgerOutput = (piece) => sink.write(piece);
  let lastReport = 0;
  module.onLedgerProgress = (bytes, records) => {
    const now = performance.now();
    if (now - lastReport < 100) return;
    lastReport = now;
    self.postMessage({ progress: { bytes, records, total: input.size } });
  };
  const encoder = new TextEncoder();
  const packed = encoder.encode(options);
  const pointer = module._malloc(Math.max(packed.length, 1));
  module.HEAPU8.set(packed, pointer);
  let answer;
  try {
    const at = await module._ambimint_convert_ledger(pointer, packed.length);
    const heap = module.HEAPU8;
    answer = new TextDecoder().decode(heap.subarray(at, heap.indexOf(0, at)));
  } catch (error) {
    // A file moved or changed since it was chosen can no longer be read.
    const unreadable = error.name === 'NotReadableError' || error.name === 'NotFoundError';
    answer = `${unreadable ? 'unreadable' : 'input'}\t${error.message}`;
  } finally {
    module._free(pointer);
    pieces?.finished();
  }
  const problemKind = { QuotaExceededError: 'space', AbortError: 'cancelled' }[sink.problem?.name] ?? 'output';
  const [kind, ...rest] = sink.problem ? [problemKind,
    `the converted file could not be written: ${sink.problem.message}`] : answer.split('\t');
  if (kind !== 'done') {
    await sink.discard();
    self.postMessage({ problem: { kind, message: rest.join('\t') } });
    return;
  }
  const [counts, ...failures] = answer.split('\n');
  const [, records, failed, grouped] = counts.split('\t');
  const output = await sink.finish();
  self.postMessage({
    done: {
      output,
      bytes: sink.bytes,
      records: Number(records),
      failed: Number(failed),
      failures: failures.map((line) => {
        const [record, at, ...reason] = line.split('\t');
        return { record: Number(record), line: Number(at), reason: reason.join('\t') };
      }),
      grouped: Number(grouped ?? 0),
      // How the input was read: through its stream while the module waited,
      // or in slices synchronously.
      suspended: Boolean(module.suspending),
    },
  }, output instanceof Uint8Array ? [output.buffer] : []);
};
