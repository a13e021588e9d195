// The ledger conversion in headless Chromium: the tool's own CSV fixtures
// through ambimint.convertLedger byte for byte as the tool writes them, its
// usage errors as the tool words them, the page's part used as a person
// would, a large ledger in flat memory, and no request outside the page.
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { createHash } from 'node:crypto';
import { createReadStream, existsSync, mkdirSync, mkdtempSync, readFileSync, readdirSync, rmSync, statSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';
import { artifacts, openContext, openPage, repo, sampleMemory, startBrowser, startServer, writeLargeLedger } from './harness.mjs';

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
  'excel-sep': { 'loose-amounts': true, 'decimal-symbol': ',', 'thousands-separator': '.', amount: 'Betrag', from: 'DEM', to: 'EUR', texts: 'both' },
  datev: { delimiter: ';', 'decimal-symbol': ',', 'thousands-separator': '.', amount: '1', currency: 'WKZ Umsatz', 'default-currency': 'DEM', to: 'EUR' },
  lire: { 'decimal-symbol': '.', amount: 'Importo', from: 'ITL', to: 'EUR,DEM' },
};

// The page writes its download into `folder`.
async function downloadsInto(page, folder) {
  const session = await page.createCDPSession();
  await session.send('Browser.setDownloadBehavior', {
    behavior: 'allow', downloadPath: folder, browserContextId: page.browserContext().id });
}

// The browser renames its download to `name` once it is complete.
async function waitForDownload(folder, name) {
  while (!readdirSync(folder).includes(name)) await new Promise((r) => setTimeout(r, 50));
  return join(folder, name);
}
const waitForFile = async (folder, name) => readFileSync(await waitForDownload(folder, name));

const until = async (check) => {
  while (!(await check())) await new Promise((r) => setTimeout(r, 50));
};

// The outputs kept in the origin's private file system.
const outputFiles = (page) => page.evaluate(async () => {
  const names = [];
  try {
    const folder = await (await navigator.storage.getDirectory()).getDirectoryHandle('ledger-output');
    for await (const name of folder.keys()) names.push(name);
  } catch {
    // none made yet
  }
  return names.sort();
});

// Size and SHA-256 of a file, or of what a program writes.
async function digestOf(stream) {
  const hash = createHash('sha256');
  let size = 0;
  for await (const chunk of stream) {
    hash.update(chunk);
    size += chunk.length;
  }
  return { size, sha256: hash.digest('hex') };
}

// What the tool writes for the file at `path`.
async function toolOutput(path, args) {
  const tool = process.env.AMBIMINT_CONVERT ?? join(repo, 'build/cli/ambimint-convert');
  assert.ok(existsSync(tool), `${tool} is missing: build the tool first`);
  const child = spawn(tool, ['--csv', ...args, path], { stdio: ['ignore', 'pipe', 'ignore'] });
  const [digest, code] = await Promise.all([digestOf(child.stdout), new Promise((r) => child.on('close', r))]);
  assert.ok(code <= 1, `the tool exited with ${code}`);
  return digest;
}

const value = (page, selector) => page.$eval(selector, (e) => e.value);

let server, browser, page, requests, newPage;
before(async () => {
  server = await startServer();
  browser = await startBrowser();
  // Its outputs on disk, as a person's are.
  const made = await openContext(browser, server.origin, { onDisk: true });
  newPage = made.newPage;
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

  test('leaves no output file behind', async () => {
    assert.deepEqual(await outputFiles(page), []);
  });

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
      [{ amount: 'a\0b', from: 'DEM', to: 'EUR' }, 'the option amount cannot hold a NUL character'],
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

  test('an output stays while its page is open; what no open page holds goes when a page loads', async () => {
    const [held] = await outputFiles(page);
    assert.ok(held, 'the conversion left no output file');
    // One left by a page that closed.
    await page.evaluate(async () => {
      const folder = await (await navigator.storage.getDirectory()).getDirectoryHandle('ledger-output');
      const writable = await (await folder.getFileHandle('left.csv', { create: true })).createWritable();
      await writable.write('left');
      await writable.close();
    });
    assert.deepEqual(await outputFiles(page), [held, 'left.csv'].sort());
    const other = await openPage(newPage, server.origin);
    await until(async () => !(await outputFiles(page)).includes('left.csv'));
    await other.close();
    assert.deepEqual(await outputFiles(page), [held]);
    // The first page's download still works.
    const folder = mkdtempSync(join(tmpdir(), 'ambimint-download-'));
    try {
      await downloadsInto(page, folder);
      await page.click('#ledger-download');
      assert.ok((await waitForFile(folder, 'german-EUR.csv')).equals(csv('german.expected.csv')));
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

  test('lire amounts that look like grouped thousands convert, with a warning in the page\'s language', async () => {
    const work = mkdtempSync(join(tmpdir(), 'ambimint-lire-'));
    try {
      writeFileSync(join(work, 'lire.csv'), 'Importo\n1.500\n2.000\n12.5\n');
      await (await page.$('#ledger-file')).uploadFile(join(work, 'lire.csv'));
      await page.waitForFunction(() => document.querySelector('#ledger-preview th.amount-column')?.textContent === 'Importo');
      await page.select('#ledger-decimal', '.');
      await page.select('#ledger-thousands', '');
      await page.select('#ledger-from', 'ITL');
      await page.click('#ledger-convert');
      await page.waitForSelector('#ledger-download:not([hidden])');
      assert.equal(await page.$eval('#ledger-status', (e) => e.textContent), '3 records converted, 0 failed.');
      const warning = () => page.$eval('#ledger-warning', (e) => (e.hidden ? '' : e.textContent));
      assert.equal(await warning(), '2 records in a currency without decimals look like grouped thousands (such as 1.500); the decimal symbol \',\' with the thousands separator \'.\' reads them so.');
      await page.select('#language', '2');
      assert.equal(await warning(), '2 Datensätze in einer Währung ohne Dezimalstellen sehen wie gruppierte Tausender aus (etwa 1.500); das Dezimaltrennzeichen \',\' mit dem Tausendertrennzeichen \'.\' liest sie so.');
      await page.select('#language', '0');
      // With the separator chosen the amounts are thousands, and nothing is said.
      await page.select('#ledger-decimal', ',');
      await page.select('#ledger-thousands', '.');
      await page.click('#ledger-convert');
      await page.waitForSelector('#ledger-download:not([hidden])');
      assert.equal(await warning(), '');
    } finally {
      rmSync(work, { recursive: true, force: true });
    }
  });

  test('a file dropped on the drop zone gets its proposals', async () => {
    await page.evaluate((base64) => {
      const bytes = Uint8Array.from(atob(base64), (c) => c.charCodeAt(0));
      const transfer = new DataTransfer();
      transfer.items.add(new File([bytes], 'bank.csv', { type: 'text/csv' }));
      const zone = document.getElementById('ledger-drop');
      for (const type of ['dragenter', 'dragover', 'drop'])
        zone.dispatchEvent(new DragEvent(type, { bubbles: true, cancelable: true, dataTransfer: transfer }));
    }, csv('bank.csv').toString('base64'));
    // The bank's export: its header on line 5, after the account's lines.
    await page.waitForFunction(() => document.getElementById('ledger-header-line').value === '5');
    assert.equal(await value(page, '#ledger-delimiter'), ';');
    assert.equal(await value(page, '#ledger-decimal'), ',');
    assert.equal(await value(page, '#ledger-thousands'), '.');
    assert.equal(await page.$eval('#ledger-preview th.amount-column', (e) => e.textContent), 'Betrag');
    assert.equal(await page.$eval('#ledger-preview tbody tr td:nth-child(2)', (e) => e.textContent), 'Stadtwerke');
    assert.equal(await page.$eval('#ledger-download', (e) => e.hidden), true);
  });

  test('no room for the output: the user is told, and no file is left', async () => {
    const work = mkdtempSync(join(tmpdir(), 'ambimint-full-'));
    const session = await page.createCDPSession();
    try {
      const path = join(work, 'full.csv');
      writeLargeLedger(path, 8e6);
      await (await page.$('#ledger-file')).uploadFile(path);
      await page.waitForFunction(() => document.getElementById('ledger-amount').value === '2');
      const usage = await page.evaluate(async () => (await navigator.storage.estimate()).usage);
      await session.send('Storage.overrideQuotaForOrigin', { origin: server.origin, quotaSize: usage + 2e6 });
      await page.click('#ledger-convert');
      await page.waitForFunction(() => !document.getElementById('ledger-convert').disabled, { timeout: 0 });
      assert.equal(await page.$eval('#ledger-status', (e) => e.textContent), 'There is not enough room on this computer for the converted file.');
      assert.equal(await page.$eval('#ledger-download', (e) => e.hidden), true);
      await until(async () => (await outputFiles(page)).length === 0);
    } finally {
      await session.send('Storage.overrideQuotaForOrigin', { origin: server.origin });
      rmSync(work, { recursive: true, force: true });
    }
  });

  test('a 200 MB ledger converts and downloads in flat memory, and Cancel stops another', async (t) => {
    const work = mkdtempSync(join(tmpdir(), 'ambimint-large-'));
    try {
      const path = join(work, 'large.csv');
      const records = writeLargeLedger(path, 200e6);
      await downloadsInto(page, work);
      await (await page.$('#ledger-file')).uploadFile(path);
      await page.waitForFunction(() => document.querySelector('#ledger-preview tbody tr') && !document.getElementById('ledger-form').hidden);
      await page.waitForFunction(() => document.getElementById('ledger-amount').value === '2');
      await page.click('input[name="ledger-texts"][value="both"]');
      const memory = sampleMemory(browser);
      await page.click('#ledger-convert');
      await page.waitForSelector('#ledger-download:not([hidden])', { timeout: 0 });
      assert.equal(await page.$eval('#ledger-status', (e) => e.textContent), `${records} records converted, 0 failed.`);
      assert.equal(await page.$eval('#ledger-download', (e) => e.download), 'large-EUR.csv');
      await page.click('#ledger-download');
      const downloaded = await digestOf(createReadStream(await waitForDownload(work, 'large-EUR.csv')));
      const { baseline, peak } = memory.stop();
      const grown = (peak - baseline) / 2 ** 20;
      t.diagnostic(`the browser's processes: ${(baseline / 2 ** 20).toFixed(0)} MiB before, peak ${(peak / 2 ** 20).toFixed(0)} MiB (+${grown.toFixed(0)} MiB) for ${(downloaded.size / 1e6).toFixed(0)} MB out`);
      // Neither the input nor the output is held, whatever their size: the
      // growth is the worker, its module and garbage not yet collected.
      assert.ok(grown < 64, `the browser grew by ${grown.toFixed(0)} MiB`);
      const thousands = await value(page, '#ledger-thousands');
      const expected = await toolOutput(path, ['--amount', '3', '--currency', '4', '--to', 'EUR', '--texts', 'both',
        '--delimiter', ';', '--decimal-symbol', ',', ...(thousands ? ['--thousands-separator', thousands] : [])]);
      assert.deepEqual(downloaded, expected, 'the download differs from the tool\'s output');

      // A new conversion removes the last one's output; Cancel its own.
      await page.click('#ledger-convert');
      await page.waitForFunction(() => /\d+ %/.test(document.getElementById('ledger-status').textContent) && !/ 0 records/.test(document.getElementById('ledger-status').textContent), { timeout: 0 });
      await page.click('#ledger-cancel');
      await page.waitForFunction(() => document.getElementById('ledger-status').textContent === 'Cancelled.');
      assert.equal(await page.$eval('#ledger-download', (e) => e.hidden), true);
      assert.equal(await page.$eval('#ledger-convert', (e) => e.disabled), false);
      await until(() => page.workers().length === 0);
      await until(async () => (await outputFiles(page)).length === 0);
    } finally {
      rmSync(work, { recursive: true, force: true });
    }
  });

  test('no request left the page', () => {
    assert.ok(requests.length > 0);
    assert.deepEqual(requests.filter((url) => !url.startsWith(`${server.origin}/`)), []);
  });
});
