// The ledger conversion in headless Chromium: the tool's own CSV fixtures
// through ambimint.convertLedger byte for byte as the tool writes them, its
// usage errors as the tool words them, and no request outside the page.
import assert from 'node:assert/strict';
import { mkdirSync, mkdtempSync, readFileSync, readdirSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';
import { artifacts, openContext, openPage, repo, startBrowser, startServer } from './harness.mjs';

const csv = (name) => readFileSync(join(repo, 'tests/data/csv', name));
const german = { delimiter: ';', 'decimal-symbol': ',', 'thousands-separator': '.', amount: 'Betrag', from: 'DEM', to: 'EUR', texts: 'both' };
// The options the tool's own tests give each fixture.
const fixtures = {
  german,
  quoted: { 'decimal-symbol': '.', amount: 'price, net', currency: 'Currency', to: 'EUR,ITL', texts: 'both' },
  mixed: { 'decimal-symbol': '.', amount: 'amount', currency: 'currency', to: 'EUR,BEF,LUF', texts: 'both' },
  french: { delimiter: ';', 'decimal-symbol': ',', 'thousands-separator': '\u202f', amount: 'Montant', currency: 'Devise', to: 'EUR,DEM' },
  'french-nbsp': { delimiter: ';', 'decimal-symbol': ',', 'thousands-separator': '\u00a0', amount: 'Montant', from: 'FRF', to: 'EUR' },
  'windows-1252': { encoding: 'windows-1252', delimiter: ';', 'decimal-symbol': ',', 'thousands-separator': '.', amount: 'Betrag', currency: 'Währung', to: 'EUR' },
  utf16: { 'decimal-symbol': '.', amount: 'Amount', currency: 'Currency', to: 'EUR' },
  bank: { 'header-line': 5, delimiter: ';', 'decimal-symbol': ',', 'thousands-separator': '.', amount: 'Betrag', from: 'DEM', to: 'EUR', texts: 'both' },
  ragged: { 'decimal-symbol': '.', amount: 'amount', currency: 'currency', to: 'EUR' },
  displayed: { 'loose-amounts': true, delimiter: ';', 'decimal-symbol': ',', 'thousands-separator': '.', amount: 'Betrag', currency: 'Währung', to: 'EUR' },
};

// The page writes its download into `folder`.
async function downloadsInto(page, folder) {
  const session = await page.createCDPSession();
  await session.send('Browser.setDownloadBehavior', {
    behavior: 'allow', downloadPath: folder, browserContextId: page.browserContext().id });
}

async function waitForFile(folder, name) {
  for (let tries = 0; tries < 1200; ++tries) {
    if (readdirSync(folder).includes(name)) return readFileSync(join(folder, name));
    await new Promise((r) => setTimeout(r, 50));
  }
  throw new Error(`${name} was not downloaded`);
}

// A German bank ledger of about `bytes` bytes, one currency column.
let largeRecords = 0;
function writeLargeLedger(path, bytes) {
  const lines = ['Nr;Text;Betrag;Währung\n'];
  let size = lines[0].length;
  const currencies = ['DEM', 'EUR', 'FRF', 'ITL', 'ATS'];
  largeRecords = 0;
  while (size < bytes) {
    const n = ++largeRecords;
    const line = `${n};Buchung ${n % 997};${(n % 100000) - 5000},${String(n % 100).padStart(2, '0')};${currencies[n % 5]}\n`;
    lines.push(line);
    size += line.length;
  }
  writeFileSync(path, lines.join(''));
}

// What the browser's renderer processes (the page and its workers) hold.
function rendererMemory(browser) {
  let total = 0;
  const root = browser.process().pid;
  for (const pid of readdirSync('/proc').filter((name) => /^\d+$/.test(name))) {
    try {
      const cmdline = readFileSync(`/proc/${pid}/cmdline`, 'utf8');
      if (!cmdline.includes('--type=renderer')) continue;
      const stat = readFileSync(`/proc/${pid}/stat`, 'utf8');
      const parent = Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]);
      const status = readFileSync(`/proc/${pid}/status`, 'utf8');
      if (!isDescendant(Number(pid), root, parent)) continue;
      total += Number(/VmRSS:\s+(\d+)/.exec(status)[1]) * 1024;
    } catch {
      // gone meanwhile
    }
  }
  return total;
}

function isDescendant(pid, root, parent) {
  for (let p = parent, hops = 0; p > 1 && hops < 5; ++hops) {
    if (p === root) return true;
    const stat = readFileSync(`/proc/${p}/stat`, 'utf8');
    p = Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]);
  }
  return false;
}

const value = (page, selector) => page.$eval(selector, (e) => e.value);

let server, browser, page, requests;
before(async () => {
  server = await startServer();
  browser = await startBrowser();
  const made = await openContext(browser, server.origin);
  requests = made.requests;
  page = await openPage(made.newPage, server.origin);
});
after(async () => {
  await browser?.close();
  server?.stop();
});

// convertLedger in the page; bytes travel as base64.
export async function convertInPage(page, bytes, options) {
  return page.evaluate(async (base64, options) => {
    const input = Uint8Array.from(atob(base64), (c) => c.charCodeAt(0));
    try {
      const out = await window.ambimint.convertLedger(input, options);
      let binary = '';
      for (let i = 0; i < out.length; i += 0x8000) binary += String.fromCharCode(...out.subarray(i, i + 0x8000));
      return { output: btoa(binary) };
    } catch (error) {
      return { error: error.message };
    }
  }, Buffer.from(bytes).toString('base64'), options);
}

describe('convertLedger', () => {
  for (const [name, options] of Object.entries(fixtures)) {
    test(`${name}: byte for byte the tool's output`, async () => {
      const { output, error } = await convertInPage(page, csv(`${name}.csv`), options);
      assert.equal(error, undefined);
      assert.ok(Buffer.from(output, 'base64').equals(csv(`${name}.expected.csv`)), `${name} differs`);
    });
  }

  test('rejects with the tool\'s message where it stops with status 2', async () => {
    const cases = [
      [{ currency: 'c', to: 'EUR' }, '--csv needs --amount COLUMN'],
      [{ amount: 'a', to: 'EUR' }, '--csv needs exactly one of --currency COLUMN and --from CURRENCY'],
      [{ amount: 'a', from: 'XYZ', to: 'EUR' }, "--from: unknown currency 'XYZ'"],
      [{ amount: 'a', from: 'DEM', to: 'EUR', texts: 'all' }, "--texts takes rounded, value or both, not 'all'"],
      [{ amount: 'a', from: 'DEM', to: 'EUR', 'thousands-separator': ',', 'decimal-symbol': ',' }, '--thousands-separator and the decimal symbol must differ'],
      [{ amount: 'nope', from: 'DEM', to: 'EUR' }, null],
      [{ amount: 'a', from: 'DEM', to: 'EUR', colour: 'red' }, "unknown option '--colour' for --csv"],
      [{ amount: 'a', from: 'DEM', to: 'EUR', output: 'x.csv' }, '--output does not apply here; the output is returned'],
      [{ amount: 'a', from: 'DEM', to: 'EUR', legal: 'yes' }, '--legal takes no value'],
      [{ amount: true, from: 'DEM', to: 'EUR' }, '--amount needs a COLUMN'],
    ];
    for (const [options, message] of cases) {
      const { error } = await convertInPage(page, Buffer.from('a;b\n1;2\n'), options);
      if (message === null) assert.match(error, /nope/);
      else assert.equal(error, message);
    }
  });

});

describe('the page\'s ledger part', () => {
  test('a file chosen, its proposals, one choice changed, Convert, the download as the tool writes it', async () => {
    const folder = mkdtempSync(join(tmpdir(), 'ambimint-download-'));
    try {
      await downloadsInto(page, folder);
      const work = mkdtempSync(join(tmpdir(), 'ambimint-ledger-'));
      writeFileSync(join(work, 'german.csv'), csv('german.csv'));
      const input = await page.$('#ledger-file');
      await input.uploadFile(join(work, 'german.csv'));
      await page.waitForSelector('#ledger-form:not([hidden])');
      await page.waitForFunction(() => document.querySelector('#ledger-preview tbody tr'));
      // What the tool's tests give for this file.
      assert.equal(await value(page, '#ledger-encoding'), 'utf-8');
      assert.equal(await value(page, '#ledger-delimiter'), ';');
      assert.equal(await value(page, '#ledger-decimal'), ',');
      assert.equal(await value(page, '#ledger-thousands'), '.');
      assert.equal(await value(page, '#ledger-header-line'), '1');
      assert.equal(await value(page, '#ledger-amount'), '3');
      assert.equal(await value(page, '#ledger-currency'), '');
      assert.equal(await page.$eval('#ledger-preview th.amount-column', (e) => e.textContent), 'Betrag');
      assert.equal(await page.$$eval('#ledger-preview tbody tr', (rows) => rows.length), 7);
      assert.equal(await page.$eval('#ledger-preview tbody tr td:nth-child(3)', (e) => e.textContent), 'Miete; Januar');
      mkdirSync(artifacts, { recursive: true });
      await page.$eval('#ledger', (e) => e.scrollIntoView());
      await page.screenshot({ path: join(artifacts, 'ledger-proposal.png'), fullPage: true });

      // No currency column: every amount in DEM; both texts.
      await page.select('#ledger-from', 'DEM');
      await page.click('input[name="ledger-texts"][value="both"]');
      await page.click('#ledger-convert');
      await page.waitForSelector('#ledger-download:not([hidden])');
      assert.equal(await page.$eval('#ledger-status', (e) => e.textContent), '6 records converted, 1 failed.');
      assert.deepEqual(await page.$$eval('#ledger-failures li', (items) => items.map((i) => [i.dataset.record, i.dataset.line])), [['5', '6']]);
      assert.equal(await page.$eval('#ledger-download', (e) => e.download), 'german-EUR.csv');
      await page.click('#ledger-download');
      const downloaded = await waitForFile(folder, 'german-EUR.csv');
      assert.ok(downloaded.equals(csv('german.expected.csv')), 'the download differs from the tool\'s output');
      rmSync(work, { recursive: true, force: true });
    } finally {
      rmSync(folder, { recursive: true, force: true });
    }
  });

  test('the captions follow the page\'s language', async () => {
    await page.select('#language', '2');
    assert.equal(await page.$eval('#ledger-convert', (e) => e.textContent), 'Umrechnen');
    assert.equal(await page.$eval('#ledger-status', (e) => e.textContent), '6 Datensätze umgerechnet, 1 fehlgeschlagen.');
    await page.select('#language', '0');
  });

  test('a 200 MB ledger converts in flat memory, and Cancel stops another', async (t) => {
    const work = mkdtempSync(join(tmpdir(), 'ambimint-large-'));
    try {
      const path = join(work, 'large.csv');
      writeLargeLedger(path, 200e6);
      await (await page.$('#ledger-file')).uploadFile(path);
      await page.waitForFunction(() => document.querySelector('#ledger-preview tbody tr') && !document.getElementById('ledger-form').hidden);
      await page.waitForFunction(() => document.getElementById('ledger-amount').value === '2');
      const baseline = rendererMemory(browser);
      let peak = baseline;
      const sampler = setInterval(() => { peak = Math.max(peak, rendererMemory(browser)); }, 50);
      await page.click('#ledger-convert');
      await page.waitForSelector('#ledger-download:not([hidden])', { timeout: 0 });
      clearInterval(sampler);
      const records = await page.$eval('#ledger-status', (e) => e.textContent);
      assert.equal(records, `${largeRecords} records converted, 0 failed.`);
      const size = Number(await page.$eval('#ledger-download', (e) => e.dataset.bytes));
      assert.ok(size > 200e6);
      const grown = (peak - baseline) / 2 ** 20;
      t.diagnostic(`renderer memory: ${(baseline / 2 ** 20).toFixed(0)} MiB before, peak ${(peak / 2 ** 20).toFixed(0)} MiB (+${grown.toFixed(0)} MiB) for ${(size / 1e6).toFixed(0)} MB out`);
      // Neither the 200 MB in nor the output is held: the growth is the
      // module's buffers and garbage not yet collected.
      assert.ok(grown < 200, `the page grew by ${grown.toFixed(0)} MiB`);

      await page.click('#ledger-convert');
      await page.waitForFunction(() => /\d+ %/.test(document.getElementById('ledger-status').textContent) && !/ 0 records/.test(document.getElementById('ledger-status').textContent), { timeout: 0 });
      await page.click('#ledger-cancel');
      await page.waitForFunction(() => document.getElementById('ledger-status').textContent === 'Cancelled.');
      assert.equal(await page.$eval('#ledger-download', (e) => e.hidden), true);
      assert.equal(await page.$eval('#ledger-convert', (e) => e.disabled), false);
      await page.waitForFunction(() => true);
      for (let i = 0; i < 100 && page.workers().length > 0; ++i) await new Promise((r) => setTimeout(r, 50));
      assert.equal(page.workers().length, 0, 'the worker still runs');
    } finally {
      rmSync(work, { recursive: true, force: true });
    }
  });

  test('no request left the page', () => {
    assert.ok(requests.length > 0);
    assert.deepEqual(requests.filter((url) => !url.startsWith(`${server.origin}/`)), []);
  });
});
