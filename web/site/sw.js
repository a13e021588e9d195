// Keeps the page's own files, the ledger part's too, so that all of it
// works offline once loaded; nothing else is fetched or kept. The list and
// the version are filled in when the site is laid out.
const version = '@VERSION@';
const files = @FILES@;

self.addEventListener('install', (event) => {
  event.waitUntil(caches.open(version).then((cache) => cache.addAll(files)).then(() => self.skipWaiting()));
});

self.addEventListener('activate', (event) => {
  event.waitUntil(
    caches.keys()
      .then((keys) => Promise.all(keys.filter((key) => key !== version).map((key) => caches.delete(key))))
      .then(() => self.clients.claim()),
  );
});

// A converted ledger too large to keep goes straight into its download:
// the page hands over a port (its worker holds the other end) before it
// asks for ledger-stream/ID/NAME, and the download pulls what the worker
// writes, piece by piece, acknowledging each so that the worker never runs
// far ahead. ledger-stream/probe tells the page that this worker answers.
// A download whose conversion stopped fails: the page says so, or its
// worker goes quiet (its page closed or crashed) for longer than kQuiet.
// It never ends as if it were whole.
const kStreamPrefix = new URL('./ledger-stream/', self.location).pathname;
const kQuiet = 20000; // the worker says it is there every 5 s
const streamPorts = new Map(); // id -> port, or the resolver of a request that came first
const failStream = new Map(); // id -> what fails its download
const failedEarly = new Set(); // ids whose conversion stopped before their download asked

self.addEventListener('message', (event) => {
  const { ledgerStreamFailed: failed, ledgerStream: id } = event.data ?? {};
  if (typeof failed === 'string') {
    if (failStream.has(failed)) failStream.get(failed)();
    else if (streamPorts.has(failed)) failedEarly.add(failed);
  }
  if (typeof id !== 'string' || !event.ports[0]) return;
  const waiting = streamPorts.get(id);
  if (typeof waiting === 'function') waiting(event.ports[0]);
  else streamPorts.set(id, event.ports[0]);
});

function portFor(id) {
  const port = streamPorts.get(id);
  if (port && typeof port !== 'function') {
    streamPorts.delete(id);
    return Promise.resolve(port);
  }
  return new Promise((resolve) => {
    const timer = setTimeout(() => { streamPorts.delete(id); resolve(null); }, 10000);
    streamPorts.set(id, (given) => { clearTimeout(timer); streamPorts.delete(id); resolve(given); });
  });
}

// The worker's pieces as a stream; `ended` settles when the download has
// all of it or has stopped.
function streamFrom(id, port) {
  const queue = [];
  let last = null; // {end: true} or {error}
  let wake = () => {};
  let finished;
  const ended = new Promise((resolve) => { finished = resolve; });
  let heard = Date.now(); // when the worker last said anything
  const fail = (error) => {
    last ??= { error };
    wake();
  };
  port.onmessage = ({ data }) => {
    if (data.piece) queue.push(data.piece);
    else if (data.end || data.error) last ??= data;
    heard = Date.now();
    wake();
  };
  failStream.set(id, () => fail('the conversion stopped'));
  const quiet = setInterval(() => {
    if (Date.now() - heard > kQuiet) fail('the page that converted is gone');
  }, 5000);
  ended.then(() => {
    clearInterval(quiet);
    failStream.delete(id);
  });
  if (failedEarly.delete(id)) fail('the conversion stopped');
  const body = new ReadableStream({
    async pull(controller) {
      while (queue.length === 0 && !last) await new Promise((resolve) => { wake = resolve; });
      if (last?.error) {
        controller.error(new Error(last.error));
        port.close();
        finished();
      } else if (queue.length > 0) {
        const piece = queue.shift();
        controller.enqueue(piece);
        port.postMessage({ taken: piece.byteLength });
      } else {
        controller.close();
        port.close();
        finished();
      }
    },
    cancel() {
      port.postMessage({ cancelled: true });
      port.close();
      finished();
    },
  }, { highWaterMark: 0 });
  return { body, ended };
}

async function streamedDownload(path) {
  if (path === 'probe') return new Response(null, { status: 204 });
  const [id, name = 'ledger.csv'] = path.split('/');
  const port = await portFor(id);
  // The page navigated here: anything but an attachment would replace it.
  // Without its port, the download fails.
  const { body, ended } = port ? streamFrom(id, port)
    : { body: new ReadableStream({ start: (c) => c.error(new Error('no such conversion')) }), ended: null };
  const fileName = decodeURIComponent(name);
  const plain = fileName.replace(/[^\x20-\x7e]|["\\]/g, '_');
  return { ended, response: new Response(body, { headers: {
    'Content-Type': 'text/csv',
    'Content-Disposition': `attachment; filename="${plain}"; filename*=UTF-8''${encodeURIComponent(fileName)}`,
    'X-Content-Type-Options': 'nosniff',
  } }) };
}

self.addEventListener('fetch', (event) => {
  if (event.request.method !== 'GET' || new URL(event.request.url).origin !== self.location.origin) return;
  const { pathname } = new URL(event.request.url);
  if (pathname.startsWith(kStreamPrefix)) {
    const answer = streamedDownload(pathname.slice(kStreamPrefix.length));
    event.respondWith(answer.then((a) => a.response ?? a));
    event.waitUntil(answer.then((a) => a.ended));
    return;
  }
  event.respondWith(
    caches.open(version).then((cache) =>
      cache.match(event.request, { ignoreSearch: true }).then((hit) => hit ?? fetch(event.request))),
  );
});
