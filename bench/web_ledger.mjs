// The page's ledger conversion against the tool, same run (figures, not a
// test): a million-record ledger through ambimint.convertLedger in headless
// Chromium and through `ambimint-convert --csv --threads 1` writing to
// /dev/null, the outputs compared by hash; the best of RUNS each. Then the
// browser's memory (all its processes) while the page converts a ledger of
// MB megabytes and downloads the result, as a person would.
// Usage: node bench/web_ledger.mjs [build/cli/ambimint-convert] [RECORDS] [RUNS] [MB]
// (after `bash scripts/dev web --no-serve` and `npm ci` in tests/web)
import { createHash } from 'node:crypto';
import { mkdtempSync, readdirSync, readFileSync, rmSync, statSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { repo, sampleMemory, startBrowser, startServer, writeLargeLedger } from '../tests/web/harness.mjs';
import { ledger, ledgerArguments, ledgerOptions, timeTool } from './web_inputs.mjs';

const tool = process.argv[2] ?? join(repo, 'build/cli/ambimint-convert');
const records = Number(process.argv[3] ?? 1_000_000);
const runs = Number(process.argv[4] ?? 3);
const megabytes = Number(process.argv[5] ?? 200);
const options = ledgerOptions;

const input = ledger(records);
const work = mkdtempSync(join(tmpdir(), 'ambimint-bench-'));
writeFileSync(join(work, 'ledger.csv'), input);
const server = await startServer();
const browser = await startBrowser();
try {
  const page = await browser.newPage();
  await page.goto(`${server.origin}/`, { waitUntil: 'load' });
  await page.waitForSelector('body[data-ready]');
  // The ledger goes into the page once, as a Blob, as a chosen file would.
  await page.evaluate(() => { window.benchParts = []; });
  for (let at = 0; at < input.length; at += 8 << 20)
    await page.evaluate((base64) => window.benchParts.push(Uint8Array.from(atob(base64), (c) => c.charCodeAt(0))),
      input.subarray(at, at + (8 << 20)).toString('base64'));
  let web = Infinity, native = Infinity, webHash = '', nativeHash = '';
  for (let run = 0; run < runs; run++) {
    const result = await page.evaluate(async (options) => {
      const blob = new Blob(window.benchParts);
      const started = performance.now();
      const out = await window.ambimint.convertLedger(blob, options);
      const seconds = (performance.now() - started) / 1000;
      const digest = new Uint8Array(await crypto.subtle.digest('SHA-256', out));
      return { seconds, hash: [...digest].map((b) => b.toString(16).padStart(2, '0')).join('') };
    }, options);
    web = Math.min(web, result.seconds);
    webHash = result.hash;
    native = Math.min(native, await timeTool(tool, ledgerArguments(), join(work, 'ledger.csv')));
  }
  await timeTool(tool, ledgerArguments(), join(work, 'ledger.csv'), join(work, 'ledger.out'));
  nativeHash = createHash('sha256').update(readFileSync(join(work, 'ledger.out'))).digest('hex');
  rmSync(work, { recursive: true, force: true });
  console.log(`ledger of ${records} records, ${(input.length / 1e6).toFixed(1)} MB, best of ${runs}:`);
  console.log(`  native --csv --threads 1, to /dev/null: ${native.toFixed(3)} s`);
  console.log(`  Chromium convertLedger:   ${web.toFixed(3)} s (the worker's start included)`);
  console.log(`  Chromium at ${((native / web) * 100).toFixed(0)}% of the native speed; outputs ${webHash === nativeHash ? 'identical' : 'DIFFER'}`);
  await pageMemory(page);
} finally {
  await browser.close();
  server.stop();
}

// The page's part used on a large ledger: the memory of the browser's
// processes from Convert until the download is complete.
async function pageMemory(page) {
  const work = mkdtempSync(join(tmpdir(), 'ambimint-bench-'));
  try {
    const path = join(work, 'large.csv');
    writeLargeLedger(path, megabytes * 1e6);
    const session = await page.createCDPSession();
    await session.send('Browser.setDownloadBehavior', { behavior: 'allow', downloadPath: work });
    await (await page.$('#ledger-file')).uploadFile(path);
    await page.waitForFunction(() => document.getElementById('ledger-amount').value === '2');
    await page.click('input[name="ledger-texts"][value="both"]');
    await new Promise((r) => setTimeout(r, 500));
    const memory = sampleMemory(browser);
    const started = performance.now();
    await page.click('#ledger-convert');
    await page.waitForSelector('#ledger-download:not([hidden])', { timeout: 0 });
    const converted = performance.now();
    await page.click('#ledger-download');
    while (!readdirSync(work).includes('large-EUR.csv')) await new Promise((r) => setTimeout(r, 20));
    const { baseline, peak } = memory.stop();
    const mib = (bytes) => (bytes / 2 ** 20).toFixed(0);
    console.log(`the page's part on a ${megabytes} MB ledger (${(statSync(join(work, 'large-EUR.csv')).size / 1e6).toFixed(0)} MB out): ` +
      `converted in ${((converted - started) / 1000).toFixed(2)} s, downloaded in ${((performance.now() - converted) / 1000).toFixed(2)} s`);
    console.log(`  the browser's processes: ${mib(baseline)} MiB before, peak ${mib(peak)} MiB (+${mib(peak - baseline)} MiB)`);
  } finally {
    rmSync(work, { recursive: true, force: true });
  }
}
