// The page's benchmarks (figures, not tests), in headless Chromium:
//  - convertBatch on a million typical lines against the batch tool on one
//    thread, same run, same lines, outputs compared by hash;
//  - the site's size before and after compression;
//  - navigation to the first result of a typed amount against a blank page
//    that instantiates an empty wasm module, each in a fresh profile.
// Usage: node bench/web.mjs [build/cli/ambimint-convert] [LINES] [RUNS]
// (after `bash scripts/dev web --no-serve` and `npm ci` in tests/web)
import { spawn } from 'node:child_process';
import { createHash } from 'node:crypto';
import { mkdtempSync, readdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { brotliCompressSync, constants, gzipSync } from 'node:zlib';
import { repo, site, startBrowser, startServer } from '../tests/web/harness.mjs';

const tool = process.argv[2] ?? join(repo, 'build/cli/ambimint-convert');
const lines = Number(process.argv[3] ?? 1_000_000);
const runs = Number(process.argv[4] ?? 3);

// The same lines as bench/batch_scaling.sh makes.
function typicalLines(n) {
  const codes = ['Euro', 'ATS', 'BEF', 'DEM', 'ESP', 'FIM', 'FRF', 'IEP', 'ITL', 'LUF', 'NLG', 'PTE'];
  const out = [];
  for (let i = 0; i < n; i++) out.push(`${codes[i % 12]}\t${(i * 7919) % 10000}.${String(i % 100).padStart(2, '0')}\n`);
  return out.join('');
}

function runTool(input) {
  return new Promise((resolve, reject) => {
    const started = process.hrtime.bigint();
    const child = spawn(tool, ['--decimal-symbol', '.', '--batch', '--threads', '1'], { stdio: ['pipe', 'pipe', 'inherit'] });
    const hash = createHash('sha256');
    child.stdout.on('data', (chunk) => hash.update(chunk));
    child.on('error', reject);
    child.on('close', (code) => code === 0
      ? resolve({ seconds: Number(process.hrtime.bigint() - started) / 1e9, hash: hash.digest('hex') })
      : reject(new Error(`${tool} exited with ${code}`)));
    child.stdin.end(input);
  });
}

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

const server = await startServer();
const blankFolder = mkdtempSync(join(tmpdir(), 'ambimint-blank-'));
writeFileSync(join(blankFolder, 'index.html'), '<!doctype html><html lang="en"><head><meta charset="utf-8"><title>blank</title><script src="blank.js"></script></head><body></body></html>');
writeFileSync(join(blankFolder, 'blank.js'), "WebAssembly.instantiateStreaming(fetch('empty.wasm')).then(() => { window.doneAt = performance.now(); });");
writeFileSync(join(blankFolder, 'empty.wasm'), Buffer.from([0, 0x61, 0x73, 0x6d, 1, 0, 0, 0]));
const blank = await startServer(blankFolder);
const browser = await startBrowser();
try {
  // Speed.
  const input = typicalLines(lines);
  const native = [];
  let nativeHash;
  for (let i = 0; i < runs; i++) {
    const { seconds, hash } = await runTool(input);
    native.push(seconds);
    nativeHash = hash;
  }
  const page = await browser.newPage();
  await page.goto(`${server.origin}/`);
  await page.waitForSelector('body[data-ready]');
  const web = await page.evaluate(async (n, count) => {
    const codes = ['Euro', 'ATS', 'BEF', 'DEM', 'ESP', 'FIM', 'FRF', 'IEP', 'ITL', 'LUF', 'NLG', 'PTE'];
    const parts = [];
    for (let i = 0; i < n; i++) parts.push(`${codes[i % 12]}\t${(i * 7919) % 10000}.${String(i % 100).padStart(2, '0')}\n`);
    const bytes = new TextEncoder().encode(parts.join(''));
    const seconds = [];
    let out;
    for (let i = 0; i < count; i++) {
      out = null;
      const started = performance.now();
      out = window.ambimint.convertBatch(bytes, { decimalSymbol: '.' });
      seconds.push((performance.now() - started) / 1000);
    }
    const digest = new Uint8Array(await crypto.subtle.digest('SHA-256', out));
    return { seconds, hash: [...digest].map((b) => b.toString(16).padStart(2, '0')).join(''), outBytes: out.length };
  }, lines, runs);
  await page.close();
  const nativeRate = lines / Math.min(...native);
  const webRate = lines / Math.min(...web.seconds);
  console.log(`convertBatch, ${lines} lines, best of ${runs}:`);
  console.log(`  native tool, 1 thread: ${Math.min(...native).toFixed(3)} s, ${Math.round(nativeRate)} lines/s`);
  console.log(`  Chromium convertBatch: ${Math.min(...web.seconds).toFixed(3)} s, ${Math.round(webRate)} lines/s`);
  console.log(`  ratio: ${(100 * webRate / nativeRate).toFixed(1)} % of the native tool (goal >= 30 %); ` +
    `outputs ${web.hash === nativeHash ? 'identical' : 'DIFFER'} (${web.outBytes} bytes)`);

  // Size.
  let raw = 0, gzip = 0, brotli = 0;
  for (const name of readdirSync(site)) {
    const bytes = readFileSync(join(site, name));
    raw += bytes.length;
    gzip += gzipSync(bytes, { level: 9 }).length;
    brotli += brotliCompressSync(bytes, { params: { [constants.BROTLI_PARAM_QUALITY]: 11 } }).length;
  }
  console.log(`site: ${raw} bytes (${(raw / 1024).toFixed(1)} KiB; goal <= 300 kB), gzip -9 ${gzip}, brotli ${brotli}`);

  // Load time, each run in a fresh profile: nothing cached, no service worker.
  const firstResult = [], blankDone = [];
  // A load takes some tens of milliseconds on a shared machine that
  // jitters by several: the median of eleven or more.
  for (let i = 0; i < Math.max(runs, 11); i++) {
    const context = await browser.createBrowserContext();
    const tab = await context.newPage();
    await tab.evaluateOnNewDocument(() => {
      document.addEventListener('DOMContentLoaded', () => {
        const cell = document.getElementById('val-Euro');
        new MutationObserver(() => {
          if (window.firstResultAt === undefined) window.firstResultAt = performance.now();
        }).observe(cell, { childList: true, characterData: true, subtree: true });
      });
    });
    // Typed as soon as the page has been parsed (the box has the focus
    // then); the page calculates once its core is there.
    await tab.goto(`${server.origin}/`, { waitUntil: 'domcontentloaded' });
    await tab.keyboard.sendCharacter('100');
    await tab.keyboard.press('Enter');
    await tab.waitForFunction(() => window.firstResultAt !== undefined, { polling: 'raf' });
    firstResult.push(await tab.evaluate(() => window.firstResultAt));
    await context.close();

    const other = await browser.createBrowserContext();
    const blankTab = await other.newPage();
    await blankTab.goto(`${blank.origin}/`, { waitUntil: 'domcontentloaded' });
    await blankTab.waitForFunction(() => window.doneAt !== undefined, { polling: 'raf' });
    blankDone.push(await blankTab.evaluate(() => window.doneAt));
    await other.close();
  }
  const ratio = median(firstResult) / median(blankDone);
  console.log(`load: navigation to first result ${median(firstResult).toFixed(1)} ms (median of ${firstResult.length}), ` +
    `blank page with an empty wasm module ${median(blankDone).toFixed(1)} ms; ratio ${ratio.toFixed(2)} (goal <= 2)`);
} finally {
  await browser.close();
  server.stop();
  blank.stop();
  rmSync(blankFolder, { recursive: true, force: true });
}
