// Converts one ledger at a time, off the page's thread: the file is read
// here synchronously piece by piece, and the output gathered into blobs,
// which the browser may keep out of the page's memory.
import createCore from './core.js';

const ledger = createCore();
const kOutputGroup = 4 << 20; // bytes gathered before they become a blob
const kInputSlice = 8 << 20;

const kSampleBytes = 64 << 10; // what the proposals look at

// The encoding, delimiter, header line, marks and columns the file's first
// lines suggest, and its first records; `given` holds the user's choices.
function propose(module, input, given) {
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
  const encoding = given.encoding ?? call('_ambimint_propose_encoding', bytes).toLowerCase();
  const label = encoding === 'utf-16' && bytes[0] === 0xfe ? 'utf-16be' : encoding === 'utf-16' ? 'utf-16le' : encoding;
  const text = new TextEncoder().encode(new TextDecoder(label).decode(bytes));
  const delimiter = new TextEncoder().encode(`${given.delimiter ?? ''}\0`);
  const delimiterAt = module._malloc(delimiter.length);
  module.HEAPU8.set(delimiter, delimiterAt);
  try {
    return { encoding, ...JSON.parse(call('_ambimint_propose_ledger', text, delimiterAt, given.headerLine ?? 0)) };
  } finally {
    module._free(delimiterAt);
  }
}

self.onmessage = async ({ data: { input, options, given } }) => {
  const module = await ledger;
  if (given) {
    self.postMessage({ proposal: propose(module, input, given) });
    return;
  }
  const reader = new FileReaderSync();
  let offset = 0;
  const blobs = [];
  let pieces = [];
  let grouped = 0;
  // The file is read in large slices, each a fixed cost; the module takes
  // smaller pieces of them.
  let slice = new Uint8Array(0);
  let at = 0;
  module.readLedgerInput = (size) => {
    if (at === slice.length) {
      slice = new Uint8Array(reader.readAsArrayBuffer(input.slice(offset, offset + kInputSlice)));
      offset += slice.length;
      at = 0;
    }
    const piece = slice.subarray(at, Math.min(slice.length, at + size));
    at += piece.length;
    return piece;
  };
  module.onLedgerOutput = (piece) => {
    pieces.push(piece);
    grouped += piece.length;
    if (grouped >= kOutputGroup) {
      blobs.push(new Blob(pieces));
      pieces = [];
      grouped = 0;
    }
  };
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
    const at = module._ambimint_convert_ledger(pointer, packed.length);
    const heap = module.HEAPU8;
    answer = new TextDecoder().decode(heap.subarray(at, heap.indexOf(0, at)));
  } catch (error) {
    answer = `input\t${error.message}`;
  } finally {
    module._free(pointer);
  }
  blobs.push(new Blob(pieces));
  const [kind, ...rest] = answer.split('\t');
  if (kind !== 'done') {
    self.postMessage({ problem: { kind, message: rest.join('\t') } });
    return;
  }
  const failures = rest[2].trim() === '' ? [] : rest[2].trim().split(' ').map((pair) => pair.split(':').map(Number));
  self.postMessage({
    done: {
      output: new Blob(blobs, { type: 'text/csv' }),
      records: Number(rest[0]),
      failed: Number(rest[1]),
      failures: failures.map(([record, line]) => ({ record, line })),
    },
  });
};
