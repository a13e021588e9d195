// The page's benchmarks (figures, not tests), in headless Chromium:
//  - convertBatch on a million typical lines against the batch tool on one
//    thread (reading a file, writing to /dev/null), same run, same lines,
//    outputs compared by hash;
//  - the site's size before and after compression;
//  - navigation to the first result of a typed amount against a blank page
//    that instantiates an empty wasm module, each in a fresh profile, from
//    the same server.
// Usage: node bench/web.mjs [build/cli/ambimint-convert] [LINES] [RUNS]   (LINES 0: size
// and load time alone)
// (after `bash scripts/dev web --no-serve` and `npm ci` in tests/web)
import { spawn } from 'node:child_process';
import { createHash } from 'node:crypto';
import { closeSync, cpSync, mkdirSync, mkdtempSync, openSync, readdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { brotliCompressSync, constants, gzipSync } from 'node:zlib';
import { repo, site, startBrowser, startServer } from '../tests/web/harness.mjs';
import { markLoad, typeAmount, writeBlankPage } from './load_pages.mjs';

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

// The tool reads the lines from a file and writes to /dev/null, as it runs
// in use: through node's pipes, hashing as it went, it looked 1.8x slower.
// Its output is hashed from a run of its own, not timed.
function runTool(inputFile, outputFile = '/dev/null') {
  return new Promise((resolve, reject) => {
    const stdin = openSync(inputFile, 'r');
    const stdout = openSync(outputFile, 'w');
    const started = process.hrtime.bigint();
    const child = spawn(tool, ['--decimal-symbol', '.', '--batch', '--threads', '1'], { stdio: [stdin, stdout, 'inherit'] });
    child.on('error', reject);
    child.on('close', (code) => {
      const seconds = Number(process.hrtime.bigint() - started) / 1e9;
      closeSync(stdin);
      closeSync(stdout);
      if (code === 0) resolve(seconds);
      else reject(new Error(`${tool} exited with ${code}`));
    });
  });
}

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

// The site and, in a folder of its own, the blank page, served together.
const served = mkdtempSync(join(tmpdir(), 'ambimint-bench-'));
cpSync(site, served, { recursive: true });
writeBlankPage(served);
// Two more pages that show where the floor is. The page's own markup and
// style with none of its scripts, laid out once the same empty module is
// instantiated: what any page that shows these captions and this table
// costs before it can show a result. And the blank page that then makes
// the browser's first number format, as the locale's decimal symbol needs.
mkdirSync(join(served, 'floor'));
const markup = readFileSync(join(site, 'index.html'), 'utf8').replace(/<script\b[^>]*>[\s\S]*?<\/script>/g, '')
  .replace('</body>', '<script src="/blank/floor.js"></script></body>');
writeFileSync(join(served, 'floor/index.html'), markup);
writeFileSync(join(served, 'blank/floor.js'), "WebAssembly.instantiateStreaming(fetch('/blank/empty.wasm')).then(() => { void document.body.offsetHeight; window.doneAt = performance.now(); });");
writeFileSync(join(served, 'blank/format.html'), '<!doctype html><html lang="en"><head><meta charset="utf-8"><title>blank</title><script src="format.js"></script></head><body></body></html>');
writeFileSync(join(served, 'blank/format.js'), "WebAssembly.instantiateStreaming(fetch('empty.wasm')).then(() => { new Intl.NumberFormat().formatToParts(1.5); window.doneAt = performance.now(); });");
const server = await startServer(served);
const browser = await startBrowser();
try {
  // Speed.
  if (lines > 0) {
    const inputFile = join(served, 'lines.tsv'), outputFile = join(served, 'lines.out.tsv');
    writeFileSync(inputFile, typicalLines(lines));
    const native = [];
    for (let i = 0; i < runs; i++) native.push(await runTool(inputFile));
    await runTool(inputFile, outputFile);
    const nativeHash = createHash('sha256').update(readFileSync(outputFile)).digest('hex');
    rmSync(outputFile);
    rmSync(inputFile);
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
    console.log(`  ratio: ${(100 * webRate / nativeRate).toFixed(1)} % of the native tool (goal >= 50 %); ` +
      `outputs ${web.hash === nativeHash ? 'identical' : 'DIFFER'} (${web.outBytes} bytes)`);
  }

  // Size.
  let raw = 0, gzip = 0, brotli = 0;
  for (const name of readdirSync(site)) {
    const bytes = readFileSync(join(site, name));
    raw += bytes.length;
    gzip += gzipSync(bytes, { level: 9 }).length;
    brotli += brotliCompressSync(bytes, { params: { [constants.BROTLI_PARAM_QUALITY]: 11 } }).length;
  }
  console.log(`site: ${raw} bytes (${(raw / 1024).toFixed(1)} KiB; goal <= 300 kB), gzip -9 ${gzip}, brotli ${brotli}`);

  // Load time, each run in a fresh profile: nothing cached, no service
  // worker. Both pages come from the same server under the same policy (the
  // blank one's script is a file, as that policy wants of a script it has
  // no hash for), both clocks start at navigation, and the order of the two
  // alternates. The amount is typed as a keyboard types it.
  const loadPage = async () => {
    const context = await browser.createBrowserContext();
    const tab = await context.newPage();
    const session = await tab.createCDPSession();
    await tab.evaluateOnNewDocument(markLoad);
    // Typed once the page has been parsed: the box has the focus then.
    await tab.goto(`${server.origin}/`, { waitUntil: 'domcontentloaded' });
    await typeAmount(session);
    await tab.waitForFunction(() => window.marks.result !== undefined, { polling: 'raf' });
    const found = await tab.evaluate(() => ({ ...window.marks, text: document.getElementById('val-Euro').textContent }));
    await context.close();
    if (found.text !== '100') throw new Error(`the typed amount gave ${JSON.stringify(found.text)}, not "100"`);
    return found;
  };
  const loadBlank = async (path = '/blank/') => {
    const context = await browser.createBrowserContext();
    const tab = await context.newPage();
    await tab.evaluateOnNewDocument(markLoad);
    await tab.goto(`${server.origin}${path}`, { waitUntil: 'domcontentloaded' });
    await tab.waitForFunction(() => window.doneAt !== undefined, { polling: 'raf' });
    const doneAt = await tab.evaluate(() => window.doneAt);
    await context.close();
    return doneAt;
  };
  await loadPage();  // the browser's first of each, not counted
  await loadBlank();
  const pages = [], blankDone = [];
  // A load takes some tens of milliseconds on a shared machine that
  // jitters by several: the median of eleven or more.
  for (let i = 0; i < Math.max(runs, 11); i++) {
    if (i % 2) blankDone.push(await loadBlank());
    pages.push(await loadPage());
    if (!(i % 2)) blankDone.push(await loadBlank());
  }
  const firstResult = median(pages.map((p) => p.result));
  const ratio = firstResult / median(blankDone);
  console.log(`load: navigation to first result ${firstResult.toFixed(1)} ms (median of ${pages.length}), ` +
    `blank page with an empty wasm module ${median(blankDone).toFixed(1)} ms; ratio ${ratio.toFixed(2)} (goal <= 2)`);
  console.log(`  the page, medians: parsed ${median(pages.map((p) => p.parsed)).toFixed(1)} ms, ` +
    `core ready ${median(pages.map((p) => p.ready)).toFixed(1)} ms, first key ${median(pages.map((p) => p.key)).toFixed(1)} ms`);
  const floor = [], format = [];
  for (let i = 0; i < Math.max(runs, 11); i++) {
    floor.push(await loadBlank('/floor/'));
    format.push(await loadBlank('/blank/format.html'));
  }
  console.log(`  the page's markup and style laid out, no script, over the empty module: ${median(floor).toFixed(1)} ms ` +
    `(${(median(floor) / median(blankDone)).toFixed(2)} x the blank page); the blank page with a first number format: ` +
    `${median(format).toFixed(1)} ms`);
} finally {
  await browser.close();
  server.stop();
  rmSync(served, { recursive: true, force: true });
}
