// The page's benchmarks (figures, not tests):
//  - in each engine (headless Chromium and Firefox; WebKit's MiniBrowser on
//    the display, under tests/with_xvfb.sh): convertBatch on a million
//    typical lines against the batch tool on one thread, and convertLedger
//    on a ledger of a million records against `--csv --threads 1`, the tool
//    reading a file and writing to /dev/null, same run, same bytes, outputs
//    compared by hash;
//  - the site's size before and after compression;
//  - navigation to the first result of a typed amount against a blank page
//    that instantiates an empty wasm module, each in a fresh profile, from
//    the same server, in Chromium and Firefox (WebKit's driver makes no
//    fresh profile per load and runs no script before the page's own).
// Usage: node bench/web.mjs [build/cli/ambimint-convert] [LINES] [RUNS] [RECORDS]
// (LINES 0: size and load time alone; RECORDS 0: no ledger);
// AMBIMINT_ENGINES=chromium,firefox,webkit chooses (default: those that can run)
// (after `bash scripts/dev web --no-serve` and `npm ci` in tests/web)
import { createHash } from 'node:crypto';
import { cpSync, mkdirSync, mkdtempSync, readdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { brotliCompressSync, constants, gzipSync } from 'node:zlib';
import { repo, site, startBrowser, startServer } from '../tests/web/harness.mjs';
import { markLoad, typeAmount, writeBlankPage } from './load_pages.mjs';
import { engines, launchFirefox } from './web_engines.mjs';
import { ledger, ledgerArguments, ledgerOptions, timeTool, typicalLines } from './web_inputs.mjs';

const tool = process.argv[2] ?? join(repo, 'build/cli/ambimint-convert');
const lines = Number(process.argv[3] ?? 1_000_000);
const runs = Number(process.argv[4] ?? 3);
const records = Number(process.argv[5] ?? 1_000_000);

const batchArguments = ['--decimal-symbol', '.', '--batch', '--threads', '1'];
const runTool = (inputFile, outputFile = '/dev/null', args = batchArguments) => timeTool(tool, args, inputFile, outputFile);

// Load time, each run in a fresh profile: nothing cached, no service
// worker. Both pages come from the same server under the same policy (the
// blank one's script is a file, as that policy wants of a script it has
// no hash for), both clocks start at navigation, and the order of the two
// alternates. `keyboardOf(tab)`, called before the page loads, gives the
// function that types the amount.
async function measureLoads(browser, label, keyboardOf, withFloor) {
  const loadPage = async (path = '/') => {
    const context = await browser.createBrowserContext();
    const tab = await context.newPage();
    const type = await keyboardOf(tab);
    await tab.evaluateOnNewDocument(markLoad);
    // Typed once the page has been parsed: the box has the focus then.
    await tab.goto(`${server.origin}${path}`, { waitUntil: 'domcontentloaded' });
    await type();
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
  console.log(`load, ${label}: navigation to first result ${firstResult.toFixed(1)} ms (median of ${pages.length}), ` +
    `blank page with an empty wasm module ${median(blankDone).toFixed(1)} ms; ratio ${ratio.toFixed(2)} (goal <= 2)`);
  console.log(`  the page, medians: parsed ${median(pages.map((p) => p.parsed)).toFixed(1)} ms, ` +
    `core ready ${median(pages.map((p) => p.ready)).toFixed(1)} ms, first key ${median(pages.map((p) => p.key)).toFixed(1)} ms`);
  // The same keys into a page of one box that shows what was typed: what
  // the typing itself costs in this engine and driver, which no page can
  // go below.
  const typed = [];
  for (let i = 0; i < Math.max(runs, 11); i++) typed.push((await loadPage('/blank/typed.html')).result);
  console.log(`  a page of one box typed the same way: ${median(typed).toFixed(1)} ms ` +
    `(${(median(typed) / median(blankDone)).toFixed(2)} x the blank page)`);
  if (!withFloor) return;
  const floor = [], format = [];
  for (let i = 0; i < Math.max(runs, 11); i++) {
    floor.push(await loadBlank('/floor/'));
    format.push(await loadBlank('/blank/format.html'));
  }
  console.log(`  the page's markup and style laid out, no script, over the empty module: ${median(floor).toFixed(1)} ms ` +
    `(${(median(floor) / median(blankDone)).toFixed(2)} x the blank page); the blank page with a first number format: ` +
    `${median(format).toFixed(1)} ms`);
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
const chosenEngines = (process.env.AMBIMINT_ENGINES ?? (process.env.DISPLAY ? 'chromium,firefox,webkit' : 'chromium,firefox')).split(',').filter(Boolean);
const browser = await startBrowser();
try {
  // Speed: the native figures first, then each engine's on the same files,
  // which the page fetches from the server.
  const sha256 = (path) => createHash('sha256').update(readFileSync(path)).digest('hex');
  const best = (seconds) => Math.min(...seconds);
  const measured = [];
  if (lines > 0) {
    writeFileSync(join(served, 'lines.tsv'), typicalLines(lines));
    const seconds = [];
    for (let i = 0; i < runs; i++) seconds.push(await runTool(join(served, 'lines.tsv')));
    await runTool(join(served, 'lines.tsv'), join(served, 'lines.out'));
    measured.push({ name: 'convertBatch', what: `${lines} lines`, native: best(seconds), nativeHash: sha256(join(served, 'lines.out')),
      file: '/lines.tsv', call: 'batch', tool: '--batch --threads 1' });
  }
  if (records > 0) {
    writeFileSync(join(served, 'ledger.csv'), ledger(records));
    const seconds = [];
    for (let i = 0; i < runs; i++) seconds.push(await runTool(join(served, 'ledger.csv'), '/dev/null', ledgerArguments()));
    await runTool(join(served, 'ledger.csv'), join(served, 'ledger.out'), ledgerArguments());
    measured.push({ name: 'convertLedger', what: `${records} records`, native: best(seconds), nativeHash: sha256(join(served, 'ledger.out')),
      file: '/ledger.csv', call: 'ledger', tool: '--csv --threads 1' });
  }
  for (const name of [...measured.length ? chosenEngines : []]) {
    const engine = engines[name]();
    let version;
    try {
      version = await engine.start();
    } catch (error) {
      console.log(`${name}: not measured (${String(error.message ?? error).split('\n')[0]})`);
      continue;
    }
    try {
      await engine.goto(`${server.origin}/`);
      await engine.until(() => document.body.hasAttribute('data-ready'));
      for (const m of measured) {
        // In the page: the input fetched once, converted RUNS times, the
        // last output hashed. The ledger goes in as a Blob, as a chosen file.
        const web = await engine.run(async (file, call, count, options) => {
          const bytes = new Uint8Array(await (await fetch(file)).arrayBuffer());
          const blob = new Blob([bytes]);
          const seconds = [];
          let out;
          for (let i = 0; i < count; i++) {
            out = null;
            const started = performance.now();
            out = call === 'batch' ? window.ambimint.convertBatch(bytes, { decimalSymbol: '.' })
              : await window.ambimint.convertLedger(blob, options);
            seconds.push((performance.now() - started) / 1000);
          }
          const digest = new Uint8Array(await crypto.subtle.digest('SHA-256', out));
          return { seconds, hash: [...digest].map((b) => b.toString(16).padStart(2, '0')).join(''), outBytes: out.length };
        }, m.file, m.call, runs, ledgerOptions);
        const seconds = best(web.seconds);
        console.log(`${m.name}, ${m.what}, best of ${runs}, ${version}: ${seconds.toFixed(3)} s against the tool's ` +
          `${m.tool} ${m.native.toFixed(3)} s: ${(100 * m.native / seconds).toFixed(1)} % of the native speed (goal >= 50 %); ` +
          `outputs ${web.hash === m.nativeHash ? 'identical' : 'DIFFER'} (${web.outBytes} bytes)` +
          (m.call === 'ledger' ? `; the first call, its worker started: ${web.seconds[0].toFixed(3)} s` : ''));
      }
    } finally {
      await engine.stop();
    }
  }
  for (const name of ['lines.tsv', 'lines.out', 'ledger.csv', 'ledger.out']) rmSync(join(served, name), { force: true });

  // Size.
  let raw = 0, gzip = 0, brotli = 0;
  for (const name of readdirSync(site)) {
    const bytes = readFileSync(join(site, name));
    raw += bytes.length;
    gzip += gzipSync(bytes, { level: 9 }).length;
    brotli += brotliCompressSync(bytes, { params: { [constants.BROTLI_PARAM_QUALITY]: 11 } }).length;
  }
  console.log(`site: ${raw} bytes (${(raw / 1024).toFixed(1)} KiB; goal <= 300 kB), gzip -9 ${gzip}, brotli ${brotli}`);

  await measureLoads(browser, (await browser.version()), async (tab) => {
    const session = await tab.createCDPSession();
    return () => typeAmount(session);
  }, true);
  // Firefox has no key events that skip its input queue: its driver
  // presses one key after another there, which only makes its figure
  // longer. All four keys go in one command (the "\n" is Enter), so that
  // the driver waits once, not twice.
  if (chosenEngines.includes('firefox')) {
    const firefox = await launchFirefox();
    try {
      await measureLoads(firefox, await firefox.version(), async (tab) => () => tab.keyboard.type('100\n'), false);
    } finally {
      await firefox.close();
    }
  }
} finally {
  await browser.close();
  server.stop();
  rmSync(served, { recursive: true, force: true });
}
