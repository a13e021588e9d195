// The site as Debian's nginx serves it with the project's own site file:
// the types, the compression, what may be kept for how long, the policy as
// a header (with what only a header can say), and nginx as no root.
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { get } from 'node:http';
import { join } from 'node:path';
import { gunzipSync } from 'node:zlib';
import { after, before, test } from 'node:test';
import { site, startServer } from './harness.mjs';

let server;
before(async () => { server = await startServer(); });
after(() => server?.stop());

const fetchRaw = (path, headers = {}) => new Promise((resolve, reject) => {
  get(`${server.origin}${path}`, { headers }, (response) => {
    const chunks = [];
    response.on('data', (chunk) => chunks.push(chunk));
    response.on('end', () => resolve({ status: response.statusCode, headers: response.headers, body: Buffer.concat(chunks) }));
  }).on('error', reject);
});

test('each file with its type, compressed where it pays, the same bytes', async () => {
  for (const [path, type, file] of [
    ['/', 'text/html; charset=utf-8', 'index.html'],
    ['/core.wasm', 'application/wasm', 'core.wasm'],
    ['/page.js', 'text/javascript; charset=utf-8', 'page.js'],
    ['/manifest.webmanifest', 'application/manifest+json; charset=utf-8', 'manifest.webmanifest'],
    ['/ambimint-192.png', 'image/png', 'ambimint-192.png'],
  ]) {
    const plain = await fetchRaw(path);
    assert.equal(plain.status, 200, path);
    assert.equal(plain.headers['content-type'], type, path);
    assert.ok(plain.body.equals(readFileSync(join(site, file))), path);
    if (file.endsWith('.png')) continue;  // already compressed
    const packed = await fetchRaw(path, { 'Accept-Encoding': 'gzip' });
    assert.equal(packed.headers['content-encoding'], 'gzip', path);
    assert.ok(gunzipSync(packed.body).equals(plain.body), path);
    assert.ok(packed.body.length < plain.body.length, path);
  }
  assert.equal((await fetchRaw('/no-such-file.js')).status, 404);
  assert.equal((await fetchRaw('/../../etc/passwd')).status, 404);  // nothing outside the site
});

test('nothing is kept stale; the page\'s policy comes as a header, with frame-ancestors', async () => {
  const meta = /<meta http-equiv="Content-Security-Policy" content="([^"]*)"/.exec(readFileSync(join(site, 'index.html'), 'utf8'))[1];
  for (const path of ['/', '/index.html', '/sw.js', '/core.wasm', '/ledger-worker.js']) {
    const { headers } = await fetchRaw(path);
    assert.equal(headers['cache-control'], 'no-cache', path);
    assert.ok(headers.etag, path);
    assert.equal(headers['content-security-policy'], `${meta}; frame-ancestors 'none'`, path);
    assert.equal(headers['x-content-type-options'], 'nosniff', path);
  }
  // A file named by its content's hash may be kept for a year.
  assert.match(readFileSync(join(site, '..', 'nginx.conf'), 'utf8'), /max-age=31536000, immutable/);
});

test('the page says what to fetch first in its headers too; nothing else does', async () => {
  const hints = '<core.wasm>; rel=preload; as=fetch; crossorigin, <page.js>; rel=modulepreload';
  for (const path of ['/', '/index.html']) assert.equal((await fetchRaw(path)).headers.link, hints, path);
  for (const path of ['/sw.js', '/page.js', '/core.wasm', '/no-such-file.js']) assert.equal((await fetchRaw(path)).headers.link, undefined, path);
});

test('nginx runs as no root', { skip: process.getuid?.() !== 0 && 'not run as root' }, async () => {
  const { port } = new URL(server.origin);
  // The process that listens: its owner, from /proc.
  const inode = readFileSync('/proc/net/tcp', 'utf8').split('\n')
    .map((line) => line.trim().split(/\s+/))
    .find((f) => f[1] === `0100007F:${Number(port).toString(16).toUpperCase().padStart(4, '0')}` && f[3] === '0A')?.[9];
  assert.ok(inode, 'no listening socket found');
  const owner = readFileSync('/proc/net/tcp', 'utf8').split('\n').map((line) => line.trim().split(/\s+/)).find((f) => f[9] === inode)[7];
  assert.equal(owner, '65534');
});
