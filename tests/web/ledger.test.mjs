// The ledger conversion in headless Chromium: the tool's own CSV fixtures
// through ambimint.convertLedger byte for byte as the tool writes them, its
// usage errors as the tool words them, the page's part used as a person
// would, a large ledger in flat memory, and no request outside the page.
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { createHash } from 'node:crypto';
import { closeSync, copyFileSync, createReadStream, existsSync, linkSync, mkdirSync, mkdtempSync, openSync, readFileSync, readSync, readdirSync, rmSync, statSync, writeFileSync, writeSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';
import { artifacts, openContext, openPage, repo, sampleMemory, startBrowser, startServer, until, writeLargeLedger } from './harness.mjs';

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
  'windows-1251': { encoding: 'windows-1251', delimiter: ';', 'decimal-symbol': ',', 'thousands-separator': ' ', amount: 'Сума', from: 'BGN', to: 'EUR,DEM', texts: 'both' },
  cp850: { encoding: 'cp850', delimiter: ';', 'decimal-symbol': ',', 'thousands-separator': '.', amount: 'Betrag', currency: 'Währung', to: 'EUR' },
  'windows-1253': { encoding: 'windows-1253', delimiter: ';', 'decimal-symbol': ',', 'thousands-separator': '.', amount: 'Ποσό', from: 'GRD', to: 'EUR' },
  utf16: { 'decimal-symbol': '.', amount: 'Amount', currency: 'Currency', to: 'EUR' },
  bank: { 'header-line': 5, delimiter: ';', 'decimal-symbol': ',', 'thousands-separator': '.', amount: 'Betrag', from: 'DEM', to: 'EUR', texts: 'both' },
  ragged: { 'decimal-symbol': '.', amount: 'amount', currency: 'currency', to: 'EUR' },
  displayed: { 'loose-amounts': true, delimiter: ';', 'decimal-symbol': ',', 'thousands-separator': '.', amount: 'Betrag', currency: 'Währung', to: 'EUR' },
  'excel-sep': { 'loose-amounts': true, 'decimal-symbol': ',', 'thousands-separator': '.', amount: 'Betrag', from: 'DEM', to: 'EUR', texts: 'both' },
  datev: { delimiter: ';', 'decimal-symbol': ',', 'thousands-separator': '.', amount: '1', currency: 'WKZ Umsatz', 'default-currency': 'DEM', to: 'EUR' },
  lire: { 'decimal-symbol': '.', amount: 'Importo', from: 'ITL', to: 'EUR,DEM' },
};

// The page writes its download into `folder`; gives the downloads begun
// since, by their ids: {name, state ('inProgress', 'completed', 'canceled',
// which is also what a failed one ends in), bytes, began (performance.now()
// in this process)}, and `cancel(id)`, as a person cancels one.
async function downloadsInto(page, folder) {
  // The browser's own session: it hears of the downloads of every page.
  const session = await page.browser().target().createCDPSession();
  const downloads = new Map();
  session.on('Browser.downloadWillBegin', ({ guid, suggestedFilename }) =>
    downloads.set(guid, { name: suggestedFilename, state: 'inProgress', bytes: 0, began: performance.now() }));
  // A failed download's last report may say 0 bytes: the most it took counts.
  session.on('Browser.downloadProgress', ({ guid, state, receivedBytes }) => {
    const download = downloads.get(guid);
    if (download) Object.assign(download, { state, bytes: Math.max(download.bytes, receivedBytes) });
  });
  const browserContextId = page.browserContext().id;
  await session.send('Browser.setDownloadBehavior', { behavior: 'allow', downloadPath: folder, browserContextId, eventsEnabled: true });
  downloads.cancel = (guid) => session.send('Browser.cancelDownload', { guid, browserContextId });
  return downloads;
}

// The browser renames its download to `name` once it is complete.
async function waitForDownload(folder, name) {
  await until(() => readdirSync(folder).includes(name), 300, `the download ${name}`);
  return join(folder, name);
}
const waitForFile = async (folder, name) => readFileSync(await waitForDownload(folder, name));
// Generous: only a hang runs into it.
const kLong = 10 * 60 * 1000;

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

  // The worker binds the module by what its library hands over, never by
  // reading the loader: where the engine can suspend the module, the input
  // must come through the stream.
  test('the worker\'s own bindings: its proposals, and a conversion read through the stream where the engine suspends', async () => {
    const packed = Object.entries(german).map(([name, v]) => `${name}\0${v === true ? '!' : `=${v}`}\0`).join('');
    const { proposal, done, suspends } = await page.evaluate(async (base64, options) => {
      const input = new Blob([Uint8Array.from(atob(base64), (c) => c.charCodeAt(0))]);
      const ask = (message) => new Promise((resolve, reject) => {
        const worker = new Worker('ledger-worker.js', { type: 'module' });
        worker.onmessage = ({ data }) => {
          if (data.progress) return;
          worker.terminate();
          resolve(data);
        };
        worker.onerror = (event) => {
          worker.terminate();
          reject(new Error(event.message || 'the worker failed'));
        };
        worker.postMessage(message);
      });
      const { proposal } = await ask({ input, given: {} });
      const { done, problem } = await ask({ input, options, output: 'count' });
      if (problem) throw new Error(problem.message);
      return { proposal, done, suspends: typeof WebAssembly.Suspending === 'function' };
    }, csv('german.csv').toString('base64'), packed);
    assert.equal(proposal.delimiter, ';');
    assert.equal(proposal.amountColumn, proposal.records[0].indexOf('Betrag'));
    assert.equal(done.bytes, csv('german.expected.csv').length);
    assert.ok(suspends, 'this Chromium can suspend a module');
    assert.equal(done.suspended, true);
  });

  // The output is gathered in room reserved for about three times the
  // input, and moved to larger room as it outgrows it.
  test('an output many times its input: byte for byte the tool\'s', async () => {
    const codes = ['DEM', 'FRF', 'ITL', 'EUR', 'ATS', 'BEF', 'NLG', 'PTE', 'IEP', 'LUF', 'FIM', 'ESP'];
    const lines = ['Betrag;Währung'];
    for (let i = 0; i < 40000; i++) lines.push(`${i % 1000},${String(i % 100).padStart(2, '0')};${codes[i % 12]}`);
    const input = Buffer.from(`${lines.join('\n')}\n`);
    const options = { delimiter: ';', 'decimal-symbol': ',', amount: 'Betrag', currency: 'Währung', to: codes.join(','), texts: 'both' };
    const folder = mkdtempSync(join(tmpdir(), 'ambimint-grown-'));
    try {
      writeFileSync(join(folder, 'in.csv'), input);
      const args = Object.entries(options).flatMap(([name, v]) => [`--${name}`, v]);
      const expected = await toolOutput(join(folder, 'in.csv'), args);
      assert.ok(expected.size > 3 * input.length + (1 << 20), `the output (${expected.size} bytes) outgrows its first room`);
      const found = await page.evaluate(async (base64, options) => {
        const out = await window.ambimint.convertLedger(Uint8Array.from(atob(base64), (c) => c.charCodeAt(0)), options);
        const digest = new Uint8Array(await crypto.subtle.digest('SHA-256', out));
        return { size: out.length, sha256: [...digest].map((b) => b.toString(16).padStart(2, '0')).join('') };
      }, input.toString('base64'), options);
      assert.deepEqual(found, expected);
    } finally {
      rmSync(folder, { recursive: true, force: true });
    }
  });

  // Read on the page's thread where the module can wait: a read that fails
  // must fail the conversion, not end its input early as if it were whole.
  test('a file changed after it was chosen: refused as unreadable, not converted in part', async () => {
    const folder = mkdtempSync(join(tmpdir(), 'ambimint-changed-'));
    try {
      const path = join(folder, 'ledger.csv');
      writeFileSync(path, `Betrag;Währung\n${'1,00;DEM\n'.repeat(2_000_000)}`);
      await page.evaluate(() => {
        const input = Object.assign(document.createElement('input'), { type: 'file', id: 'changed-file', hidden: true });
        document.body.append(input);
      });
      await (await page.$('#changed-file')).uploadFile(path);
      writeFileSync(path, 'Betrag;Währung\n1,00;DEM\n');
      const found = await page.evaluate(async (options) => {
        const input = document.getElementById('changed-file');
        try {
          const out = await window.ambimint.convertLedger(input.files[0], options);
          return { converted: out.length };
        } catch (error) {
          return { kind: error.kind };
        } finally {
          input.remove();
        }
      }, { ...german, from: undefined, currency: 'Währung' });
      assert.deepEqual(found, { kind: 'unreadable' });
    } finally {
      rmSync(folder, { recursive: true, force: true });
    }
  });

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

  test('a DOS ledger in the encoding chosen: its header as the conversion reads it', async () => {
    const work = mkdtempSync(join(tmpdir(), 'ambimint-ledger-'));
    try {
      writeFileSync(join(work, 'cp850.csv'), csv('cp850.csv'));
      await (await page.$('#ledger-file')).uploadFile(join(work, 'cp850.csv'));
      // Its letters where DOS keeps them (ä 0x84, ü 0x81): proposed as cp850.
      await page.waitForFunction(() => document.getElementById('ledger-encoding').value === 'cp850');
      // Read another way and back, the header follows the encoding chosen.
      await page.select('#ledger-encoding', 'windows-1252');
      await page.waitForFunction(() => document.querySelector('#ledger-preview th:nth-child(4)')?.textContent === 'W\u201ehrung');
      await page.select('#ledger-encoding', 'cp850');
      await page.waitForFunction(() => document.querySelector('#ledger-preview th:nth-child(4)')?.textContent === 'W\u00e4hrung');
      assert.equal(await page.$eval('#ledger-preview tbody tr td:nth-child(2)', (e) => e.textContent), 'Miete B\u00fcro DM');
    } finally {
      rmSync(work, { recursive: true, force: true });
    }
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

  test('the proposals the tool makes: displayed amounts, their symbols\' currency, an encoding judged on every byte', async () => {
    const drop = (bytes, name) => page.evaluate((base64, fileName) => {
      const transfer = new DataTransfer();
      transfer.items.add(new File([Uint8Array.from(atob(base64), (c) => c.charCodeAt(0))], fileName, { type: 'text/csv' }));
      const zone = document.getElementById('ledger-drop');
      for (const type of ['dragenter', 'dragover', 'drop'])
        zone.dispatchEvent(new DragEvent(type, { bubbles: true, cancelable: true, dataTransfer: transfer }));
    }, bytes.toString('base64'), name);
    // As `ambimint-convert --csv --propose` proposes for the same files.
    await page.$eval('#ledger-loose', (e) => { e.checked = false; });
    await drop(readFileSync(join(repo, 'tests/data/proposal/displayed-marks.csv')), 'marks.csv');
    await page.waitForFunction(() => document.getElementById('ledger-loose').checked);
    assert.equal(await value(page, '#ledger-from'), 'DEM');
    assert.equal(await value(page, '#ledger-currency'), '');
    assert.equal(await value(page, '#ledger-thousands'), '.');
    const late = Buffer.concat([Buffer.from('Datum;Text;Betrag;W\n' + '02.01.2001;Miete;-1250,00;DEM\n'.repeat(2700)),
      Buffer.from('03.01.2001;Br\xf6tchen;3,20;DEM\n', 'latin1')]);
    await drop(late, 'late.csv');
    await page.waitForFunction(() => document.getElementById('ledger-encoding').value === 'windows-1252');
    await drop(readFileSync(join(repo, 'tests/data/proposal/utf16le-unmarked.csv')), 'unmarked.csv');
    await page.waitForFunction(() => document.getElementById('ledger-encoding').value === 'utf-16le');
    assert.equal(await page.$eval('#ledger-preview th.amount-column', (e) => e.textContent), 'Amount');
  });

  test('a file changed after it was chosen: the page says it can no longer be read', async () => {
    const work = mkdtempSync(join(tmpdir(), 'ambimint-changed-'));
    try {
      // Its amounts in the first column, so that the next test's file, with
      // them in the third, shows when its proposals are in.
      const path = join(work, 'changed.csv');
      writeFileSync(path, `Betrag;Text;Währung\n${'1,00;Miete;DEM\n'.repeat(100_000)}`);
      await (await page.$('#ledger-file')).uploadFile(path);
      await page.waitForFunction(() => document.getElementById('ledger-amount').value === '0');
      writeFileSync(path, 'Betrag;Text;Währung\n1,00;Miete;DEM\n');
      await page.click('#ledger-convert');
      await page.waitForFunction(() => !document.getElementById('ledger-convert').disabled, { timeout: kLong });
      assert.equal(await page.$eval('#ledger-status', (e) => e.textContent),
        'The file could not be read; it may have been moved or changed. Choose it again.');
      assert.equal(await page.$eval('#ledger-download', (e) => e.hidden), true);
    } finally {
      rmSync(work, { recursive: true, force: true });
    }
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
      await page.waitForFunction(() => !document.getElementById('ledger-convert').disabled, { timeout: kLong });
      assert.equal(await page.$eval('#ledger-status', (e) => e.textContent), 'There is not enough room on this computer for the converted file.');
      assert.equal(await page.$eval('#ledger-download', (e) => e.hidden), true);
      await until(async () => (await outputFiles(page)).length === 0);
    } finally {
      await session.send('Storage.overrideQuotaForOrigin', { origin: server.origin });
      rmSync(work, { recursive: true, force: true });
    }
  });

  test('a 200 MB ledger converts and downloads in flat memory, and Cancel stops another; what is said meanwhile, where focus goes', async (t) => {
    const work = mkdtempSync(join(tmpdir(), 'ambimint-large-'));
    let memory = null;
    try {
      const path = join(work, 'large.csv');
      const records = writeLargeLedger(path, 200e6);
      await downloadsInto(page, work);
      await (await page.$('#ledger-file')).uploadFile(path);
      await page.waitForFunction(() => document.querySelector('#ledger-preview tbody tr') && !document.getElementById('ledger-form').hidden);
      await page.waitForFunction(() => document.getElementById('ledger-amount').value === '2');
      await page.click('input[name="ledger-texts"][value="both"]');
      // Every text the status region is given, with its time.
      await page.evaluate(() => {
        window.said = [];
        new MutationObserver(() => window.said.push([performance.now(), document.getElementById('ledger-status').textContent]))
          .observe(document.getElementById('ledger-status'), { childList: true, characterData: true, subtree: true });
      });
      memory = sampleMemory(browser);
      await page.click('#ledger-convert');
      // Convert, disabled, hands focus to Cancel; Cancel, gone, to the download.
      await page.waitForFunction(() => document.getElementById('ledger-convert').disabled);
      assert.equal(await page.evaluate(() => document.activeElement.id), 'ledger-cancel');
      await page.waitForSelector('#ledger-download:not([hidden])', { timeout: kLong });
      assert.equal(await page.evaluate(() => document.activeElement.id), 'ledger-download');
      assert.equal(await page.$eval('#ledger-status', (e) => e.textContent), `${records} records converted, 0 failed.`);
      // The progress said at most once a tenth of the file or five seconds.
      const progress = (await page.evaluate(() => window.said)).map(([at, text]) => [at, /^(\d+) %/.exec(text)]).filter(([, m]) => m)
        .map(([at, m]) => [at, Number(m[1])]);
      assert.ok(progress.length >= 2, `the progress was said ${progress.length} times`);
      for (let i = 1; i < progress.length; ++i) {
        const [[at0, p0], [at1, p1]] = [progress[i - 1], progress[i]];
        assert.ok(Math.floor(p1 / 10) > Math.floor(p0 / 10) || at1 - at0 >= 4900, `${p0} % then ${p1} % after ${(at1 - at0).toFixed(0)} ms`);
      }
      t.diagnostic(`the progress was said ${progress.length} times`);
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
      await page.waitForFunction(() => /\d+ %/.test(document.getElementById('ledger-status').textContent) && !/ 0 records/.test(document.getElementById('ledger-status').textContent), { timeout: kLong });
      const tree = await page.accessibility.snapshot({ interestingOnly: false });
      const bars = (node) => [...(node.role === 'progressbar' ? [node.name] : []), ...(node.children ?? []).flatMap(bars)];
      assert.deepEqual(bars(tree), ['Conversion progress']);
      await page.click('#ledger-cancel');
      await page.waitForFunction(() => document.getElementById('ledger-status').textContent === 'Cancelled.');
      assert.equal(await page.evaluate(() => document.activeElement.id), 'ledger-convert');
      assert.equal(await page.$eval('#ledger-download', (e) => e.hidden), true);
      assert.equal(await page.$eval('#ledger-convert', (e) => e.disabled), false);
      await until(() => page.workers().length === 0);
      await until(async () => (await outputFiles(page)).length === 0);
    } finally {
      memory?.stop();
      rmSync(work, { recursive: true, force: true });
    }
  });

  describe('what is shown is what is sent, in the page\'s own words', () => {
    let work;
    before(() => { work = mkdtempSync(join(tmpdir(), 'ambimint-shown-')); });
    after(() => rmSync(work, { recursive: true, force: true }));

    // The file chosen in the file box; resolves once its proposals are
    // shown, or what the page says of it where it shows none.
    let chosen = 0;
    async function choose(name, bytes) {
      // A folder each: the same file chosen again would not be a change.
      const folder = join(work, String(++chosen));
      mkdirSync(folder);
      const path = join(folder, name);
      writeFileSync(path, bytes);
      await page.evaluate(() => document.getElementById('ledger-preview').tHead.replaceChildren());
      await (await page.$('#ledger-file')).uploadFile(path);
      await page.waitForFunction(() => document.getElementById('ledger-file-status')?.textContent ||
        (!document.getElementById('ledger-form').hidden && document.querySelector('#ledger-preview thead tr')));
      return path;
    }
    // Convert pressed: what the status says once the conversion has ended
    // or was refused.
    async function convert(press = () => page.click('#ledger-convert')) {
      await page.evaluate(() => { document.getElementById('ledger-status').textContent = ''; });
      await press();
      await page.waitForFunction(() => {
        const said = document.getElementById('ledger-status').textContent;
        return said !== '' && !/^\d+ %/.test(said) && document.getElementById('ledger-cancel').hidden;
      }, { timeout: kLong });
      return page.$eval('#ledger-status', (e) => e.textContent);
    }
    async function downloaded(name) {
      const folder = mkdtempSync(join(tmpdir(), 'ambimint-download-'));
      try {
        await downloadsInto(page, folder);
        await page.click('#ledger-download');
        return await waitForFile(folder, name);
      } finally {
        rmSync(folder, { recursive: true, force: true });
      }
    }
    const setTargets = (codes) => page.$$eval('#ledger-targets input', (boxes, codes) => {
      for (const box of boxes) box.checked = codes.includes(box.value);
    }, codes);
    const amountShown = () => page.$eval('#ledger-preview th.amount-column', (e) => e.textContent);

    test('hidden is hidden: not shown, no Tab stop, not read out', async () => {
      await choose('mixed.csv', csv('mixed.csv'));
      assert.notEqual(await value(page, '#ledger-currency'), '');
      const from = await page.$eval('#ledger-from-label', (e) => ({ hidden: e.hidden, display: getComputedStyle(e).display }));
      assert.deepEqual(from, { hidden: true, display: 'none' });
      // Every hidden element of the page, whatever rule lays it out.
      assert.deepEqual(await page.$$eval('[hidden]', (all) => all.filter((e) => getComputedStyle(e).display !== 'none').map((e) => e.id || e.tagName)), []);
      await page.focus('#ledger-currency');
      await page.keyboard.press('Tab');
      assert.notEqual(await page.evaluate(() => document.activeElement.id), 'ledger-from');
      const tree = await page.accessibility.snapshot({ interestingOnly: false });
      const names = (node) => [node.name, ...(node.children ?? []).flatMap(names)];
      assert.equal(names(tree).some((name) => /Currency of every amount/.test(name ?? '')), false);
    });

    test('a header line typed and Enter: the columns of that line, shown, then converted as the tool does', async () => {
      // A statement whose first line looks like a header too, its columns
      // in another order than the real one's on line 3.
      const statement = Buffer.from('Konto;Saldo;Betrag\n4711;1.234,56;0,00\nDatum;Betrag;Saldo;Text\n' +
        '02.01.2001;-85,20;1.149,36;Strom\n15.01.2001;3.250,00;4.399,36;Gehalt\n');
      const path = await choose('statement.csv', statement);
      await page.select('#ledger-from', 'DEM');
      await setTargets(['Euro']);
      await page.click('input[name="ledger-route"][value="window"]');
      await page.click('input[name="ledger-texts"][value="rounded"]');
      const proposed = Number(await value(page, '#ledger-header-line'));
      for (const line of proposed === 3 ? [1, 3] : [3, 1]) {
        const fields = statement.toString().split('\n')[line - 1].split(';');
        await page.focus('#ledger-header-line');
        await page.keyboard.down('Control');
        await page.keyboard.press('KeyA');
        await page.keyboard.up('Control');
        await page.keyboard.type(String(line));
        const said = await convert(() => page.keyboard.press('Enter'));
        const header = await page.$$eval('#ledger-preview thead th', (cells) => cells.map((c) => c.textContent));
        assert.deepEqual(header.slice(0, fields.length), fields, `line ${line}`);
        const shown = await amountShown();
        assert.ok(fields.includes(shown), `line ${line}: ${shown}`);
        assert.match(said, /^\d+ records? converted, \d+ failed\.$/, `line ${line}`);
        assert.equal(await page.evaluate(() => document.activeElement.id), 'ledger-header-line');
        const output = await digestOf([await downloaded('statement-EUR.csv')]);
        assert.deepEqual(output, await toolOutput(path, ['--header-line', String(line), '--amount', shown, '--from', 'DEM',
          '--to', 'EUR', '--delimiter', ';', '--decimal-symbol', await value(page, '#ledger-decimal'),
          ...((await value(page, '#ledger-thousands')) ? ['--thousands-separator', await value(page, '#ledger-thousands')] : [])]), `line ${line}`);
      }
    });

    test('each arithmetic route and choice the page sends is the tool\'s option, byte for byte', async () => {
      // Amounts on which the four routes differ.
      const path = await choose('routes.csv', Buffer.from('Datum;Betrag\n02.01.2001;100\n03.01.2001;742066572248.94\n04.01.2001;1007.7\n05.01.2001;0.005\n'));
      await page.select('#ledger-decimal', '.');
      await page.select('#ledger-thousands', '');
      await page.select('#ledger-from', 'DEM');
      await setTargets(['Euro', 'FRF', 'ITL']);
      const tool = ['--amount', 'Betrag', '--from', 'DEM', '--to', 'Euro,FRF,ITL', '--delimiter', ';', '--decimal-symbol', '.'];
      const cases = [
        // the route, its decimals, the texts, the tool's options
        ['window', null, 'both', ['--texts', 'both']],
        ['legal', null, 'both', ['--texts', 'both', '--legal']],
        ['round-up', null, 'both', ['--texts', 'both', '--round-up']],
        ['triangulate', '4', 'both', ['--texts', 'both', '--triangulate', '4']],
        ['triangulate', '1000', 'value', ['--texts', 'value', '--triangulate', '1000']],
        ['window', null, 'rounded', []],
      ];
      const seen = new Set();
      for (const [route, decimals, texts, options] of cases) {
        await page.click(`input[name="ledger-route"][value="${route}"]`);
        await page.click(`input[name="ledger-texts"][value="${texts}"]`);
        if (decimals) {
          await page.click('#ledger-triangulate', { clickCount: 3 });
          await page.keyboard.type(decimals);
        }
        assert.equal(await convert(), '4 records converted, 0 failed.', route);
        const output = await digestOf([await downloaded('routes-EUR-FRF-ITL.csv')]);
        assert.deepEqual(output, await toolOutput(path, [...tool, ...options]), `${route} ${decimals ?? ''} ${texts}`);
        seen.add(output.sha256);
      }
      // Each its own bytes: two routes swapped would not pass.
      assert.equal(seen.size, cases.length);
    });

    test('the tool\'s refusals in the page\'s words, in its language', async () => {
      const cases = [
        // what is done, in which file, and what the page says
        ['no currency to convert to', 'german.csv', csv('german.csv'), () => setTargets([]), 'Choose at least one currency to convert to.'],
        ['the same two marks', 'german.csv', csv('german.csv'), () => page.select('#ledger-thousands', ','),
          'The thousands separator and the decimal symbol must differ.'],
        ['the header line 0', 'german.csv', csv('german.csv'), async () => {
          await page.click('#ledger-header-line', { clickCount: 3 });
          await page.keyboard.type('0');
        }, 'The header line is a number from 1 to 999999.'],
        ['a header line past the end', 'german.csv', csv('german.csv'), async () => {
          await page.click('#ledger-header-line', { clickCount: 3 });
          await page.keyboard.type('99');
          await page.keyboard.press('Tab');
          await page.waitForFunction(() => !document.getElementById('ledger-form').hasAttribute('aria-busy'));
        }, 'The file ends before line 99, the header line.'],
        ['2 decimals', 'german.csv', csv('german.csv'), async () => {
          await page.click('input[name="ledger-route"][value="triangulate"]');
          await page.click('#ledger-triangulate', { clickCount: 3 });
          await page.keyboard.type('2');
        }, 'The number of decimals is from 3 to 1000.'],
        ['windows-1252 read as UTF-8', 'windows-1252.csv', csv('windows-1252.csv'), async () => {
          await page.select('#ledger-encoding', 'utf-8');
          await page.waitForFunction(() => !document.getElementById('ledger-form').hasAttribute('aria-busy'));
        }, /^Line \d+ is not valid UTF-8: choose the file's encoding\.$/],
        ['a separator the encoding lacks', 'windows-1252.csv', csv('windows-1252.csv'), () => page.select('#ledger-thousands', '\u202f'),
          '\u201c\u202f\u201d cannot be written in windows-1252, the file\'s encoding.'],
        ['a file converted before', 'german-EUR.csv', csv('german.expected.csv'), async () => {
          await page.select('#ledger-amount', '3');  // Betrag
          await page.select('#ledger-currency', '');
          await page.select('#ledger-from', 'DEM');
        },
          'The file already has a column \u201cBetrag_Euro\u201d: was it converted before?'],
      ];
      for (const [what, name, bytes, act, message] of cases) {
        await choose(name, bytes);
        await setTargets(['Euro']);
        await page.click('input[name="ledger-route"][value="window"]');
        await act();
        const said = await convert();
        if (typeof message === 'string') assert.equal(said, message, what);
        else assert.match(said, message, what);
        assert.equal(await page.$eval('#ledger-download', (e) => e.hidden), true, what);
      }
      // In the page's language, as it changes.
      await page.select('#language', '3');
      assert.equal(await page.$eval('#ledger-status', (e) => e.textContent),
        'Le fichier a déjà une colonne \u00ab\u00a0Betrag_Euro\u00a0\u00bb : a-t-il déjà été converti ?');
      await page.select('#language', '0');

      // An empty file says so, and offers nothing to convert.
      await choose('empty.csv', Buffer.alloc(0));
      assert.equal(await page.$eval('#ledger-file-status', (e) => e.textContent), 'The file empty.csv is empty.');
      assert.equal(await page.$eval('#ledger-form', (e) => e.hidden), true);
    });

    test('each failure with its reason; one record, many records', async () => {
      await choose('failures.csv', Buffer.from('amount;currency\n2;DEM\n1.23.4;DEM\n5;XYZ\n1e4931;DEM\n7\n8;DEM;x\n"9;DEM\n'));
      await page.select('#ledger-decimal', '.');
      await page.select('#ledger-thousands', '');
      await setTargets(['Euro', 'ITL']);
      assert.equal(await convert(), '1 record converted, 6 failed.');
      const list = () => page.$$eval('#ledger-failures li', (items) => items.map((i) => i.textContent));
      assert.deepEqual(await list(), [
        'Record 2 (line 3): Not a valid value.',
        'Record 3 (line 4): Unknown currency.',
        'Record 4 (line 5): Floating point overflow.',
        'Record 5 (line 6): The record has no currency field.',
        'Record 6 (line 7): The record has 3 fields, more than the 2 columns.',
        'Record 7 (line 8): A quoted field is not closed.',
      ]);
      await page.select('#language', '2');
      assert.equal(await page.$eval('#ledger-status', (e) => e.textContent), '1 Datensatz umgerechnet, 6 fehlgeschlagen.');
      assert.deepEqual((await list()).slice(0, 2), ['Datensatz 2 (Zeile 3): Ungültiger Wert.', 'Datensatz 3 (Zeile 4): Unbekannte Währung.']);
      await page.select('#language', '0');
    });
  });

  test('no request left the page', () => {
    assert.ok(requests.length > 0);
    assert.deepEqual(requests.filter((url) => !url.startsWith(`${server.origin}/`)), []);
  });
});

describe('in a private window', () => {
  let privatePage, privateNewPage, work, large, records;
  before(async () => {
    // Beyond what the page keeps: its output goes straight into the download.
    work = mkdtempSync(join(tmpdir(), 'ambimint-private-'));
    large = join(work, 'large.csv');
    records = writeLargeLedger(large, 300e6);
    const made = await openContext(browser, server.origin);
    privateNewPage = made.newPage;
    privatePage = await openPage(made.newPage, server.origin);
    // The service worker controls the page once it has taken over.
    await privatePage.waitForFunction(() => navigator.serviceWorker.controller, { timeout: 0 });
  });
  after(async () => {
    await privatePage?.close();
    rmSync(work, { recursive: true, force: true });
  });

  const choose = async (path, page = privatePage) => {
    await (await page.$('#ledger-file')).uploadFile(path);
    await page.waitForFunction(() => document.getElementById('ledger-amount').value === '2' && !document.getElementById('ledger-form').hidden);
  };

  const statusOf = () => privatePage.$eval('#ledger-status', (e) => e.textContent);
  // The conversion's options for the tool, as the page proposed them.
  const toolOptions = async () => {
    const thousands = await privatePage.$eval('#ledger-thousands', (e) => e.value);
    return ['--amount', '3', '--currency', '4', '--to', 'EUR', '--delimiter', ';', '--decimal-symbol', ',',
      ...(thousands ? ['--thousands-separator', thousands] : [])];
  };

  test('a 300 MB ledger converts once, straight into the download Convert starts, in flat memory; the link converts again', async (t) => {
    try {
      const downloads = await downloadsInto(privatePage, work);
      await choose(large);
      // Streaming is possible here: no word of a limit.
      assert.equal(await statusOf(), '');
      const memory = sampleMemory(browser);
      const started = performance.now();
      await privatePage.click('#ledger-convert');
      await privatePage.waitForSelector('#ledger-download:not([hidden])', { timeout: 0 });
      const ended = performance.now();
      t.diagnostic(`converted and downloaded in ${((ended - started) / 1000).toFixed(1)} s`);
      assert.equal(await statusOf(), `${records} records converted, 0 failed.`);
      // The download began with the conversion, and is whole when it ends.
      const [first, ...others] = [...downloads.values()];
      assert.deepEqual(others, []);
      assert.equal(first?.name, 'large-EUR.csv');
      assert.ok(first.began < ended, 'the download began after the conversion');
      const downloaded = await digestOf(createReadStream(await waitForDownload(work, 'large-EUR.csv')));
      const { baseline, peak } = memory.stop();
      const grown = (peak - baseline) / 2 ** 20;
      t.diagnostic(`the browser's processes: ${(baseline / 2 ** 20).toFixed(0)} MiB before, peak ${(peak / 2 ** 20).toFixed(0)} MiB (+${grown.toFixed(0)} MiB) for ${(downloaded.size / 1e6).toFixed(0)} MB out`);
      // Kept in the window, the output alone would be twice this. The growth
      // is the worker, its module and the pieces handed on to the download
      // (each a new buffer) until they are collected, whatever the size.
      assert.ok(grown < 160, `the browser grew by ${grown.toFixed(0)} MiB`);
      await until(() => first.state === 'completed', 30, 'the download\'s end');
      assert.equal(Number(await privatePage.$eval('#ledger-download', (e) => e.dataset.bytes)), downloaded.size);
      assert.deepEqual(downloaded, await toolOutput(large, await toolOptions()), 'the download differs from the tool\'s output');
      assert.deepEqual(await outputFiles(privatePage), []);
      await until(() => privatePage.workers().length === 0);

      // The link says that it converts again, and does, into a new download.
      assert.equal(await privatePage.$eval('#ledger-download', (e) => e.textContent), 'Convert again and download large-EUR.csv');
      await privatePage.select('#language', '1');
      assert.equal(await privatePage.$eval('#ledger-download', (e) => e.textContent), 'Opnieuw omrekenen en large-EUR.csv downloaden');
      await privatePage.select('#language', '0');
      await privatePage.click('#ledger-download');
      await until(() => downloads.size === 2 && [...downloads.values()][1].state !== 'inProgress', 300, 'the second download');
      const again = [...downloads.values()][1];
      assert.equal(again.state, 'completed');
      // The browser writes the second over the first, under the same name.
      assert.deepEqual(await digestOf(createReadStream(join(work, 'large-EUR.csv'))), downloaded);
    } finally {
      for (const entry of readdirSync(work)) if (entry.startsWith('large-EUR')) rmSync(join(work, entry), { force: true });
    }
  });

  // A stream that stops early must fail its download: a whole-looking file
  // that ends in the middle would be taken for the converted ledger.
  test('a conversion cancelled or failing halfway leaves a failed download, never a complete-looking file', async () => {
    // Bad UTF-8 about halfway through a copy of the large ledger.
    const broken = join(work, 'broken.csv');
    copyFileSync(large, broken);
    const middle = Math.floor(statSync(broken).size / 2);
    const fd = openSync(broken, 'r+');
    const around = Buffer.alloc(4096);
    readSync(fd, around, 0, around.length, middle);
    writeSync(fd, Buffer.from([0xff]), 0, 1, middle + around.indexOf('Buchung'));
    closeSync(fd);
    // Once the download has taken a part and the page shows progress.
    const halfway = async (downloads) => {
      await until(() => [...downloads.values()][0]?.bytes > 0, 60, 'the download\'s first bytes');
      await privatePage.waitForFunction(() => /^[1-9]\d* %/.test(document.getElementById('ledger-status').textContent), { timeout: 0 });
    };
    const cases = [
      { what: 'cancelled', path: large, name: 'large-EUR.csv', stop: async (downloads) => {
        await halfway(downloads);
        await privatePage.click('#ledger-cancel');
      }, said: /^Cancelled\.$/ },
      { what: 'cancelled in the browser', path: large, name: 'large-EUR.csv', stop: async (downloads) => {
        await halfway(downloads);
        await downloads.cancel([...downloads.keys()][0]);
      }, said: /^The download was cancelled\.$/ },
      { what: 'bad text', path: broken, name: 'broken-EUR.csv', encoding: 'utf-8', stop: async () => {},
        said: /^Line \d+ is not valid UTF-8: choose the file's encoding\.$/ },
    ];
    for (const { what, path, name, encoding, stop, said } of cases) {
      const folder = mkdtempSync(join(tmpdir(), 'ambimint-failed-'));
      try {
        const downloads = await downloadsInto(privatePage, folder);
        await choose(path);
        if (encoding) {
          await privatePage.select('#ledger-encoding', encoding);
          await privatePage.waitForFunction(() => !document.getElementById('ledger-form').hasAttribute('aria-busy'));
        }
        await privatePage.click('#ledger-convert');
        await stop(downloads);
        await privatePage.waitForFunction(() => !document.getElementById('ledger-convert').disabled, { timeout: 0 });
        assert.match(await statusOf(), said, what);
        assert.equal(await privatePage.$eval('#ledger-download', (e) => e.hidden), true, what);
        await until(() => downloads.size === 1 && [...downloads.values()][0].state !== 'inProgress', 60, `the ${what} download's end`);
        const [download] = downloads.values();
        assert.equal(download.name, name, what);
        assert.equal(download.state, 'canceled', what);
        assert.ok(download.bytes > 0, `${what}: the download took nothing before it failed`);
        assert.ok(!readdirSync(folder).includes(name), `${what}: a file named as the whole output is left`);
        await until(() => privatePage.workers().length === 0);
      } finally {
        rmSync(folder, { recursive: true, force: true });
      }
    }
    rmSync(broken, { force: true });

    // The page closed halfway: its worker goes with it, and the download
    // fails as well, without a word from the page.
    const folder = mkdtempSync(join(tmpdir(), 'ambimint-closed-'));
    const other = await openPage(privateNewPage, server.origin);
    try {
      await other.waitForFunction(() => navigator.serviceWorker.controller, { timeout: 0 });
      const downloads = await downloadsInto(privatePage, folder);
      await choose(large, other);
      await other.click('#ledger-convert');
      await other.waitForFunction(() => /^[1-9]\d* %/.test(document.getElementById('ledger-status').textContent), { timeout: 0 });
      await other.close();
      await until(() => downloads.size === 1 && [...downloads.values()][0].state !== 'inProgress', 120, 'the closed page\'s download\'s end');
      assert.equal([...downloads.values()][0].state, 'canceled');
      assert.ok(!readdirSync(folder).includes('large-EUR.csv'), 'a file named as the whole output is left');
    } finally {
      if (!other.isClosed()) await other.close();
      rmSync(folder, { recursive: true, force: true });
    }
  });

  test('where nothing can stream, the page says so before Convert, and names the window at the limit', async () => {
    const session = await privatePage.createCDPSession();
    // Requests that pass the service worker by: it cannot answer the stream.
    await privatePage.setBypassServiceWorker(true);
    try {
      // Another name: the same file chosen again is no change.
      const limited = join(work, 'limited.csv');
      linkSync(large, limited);
      await choose(limited);
      const notice = 'In a private window, this browser keeps the converted file in memory, which limits its size.';
      await privatePage.waitForFunction((text) => document.getElementById('ledger-status').textContent === text, {}, notice);
      await privatePage.select('#language', '2');
      assert.equal(await privatePage.$eval('#ledger-status', (e) => e.textContent),
        'In einem privaten Fenster hält dieser Browser die umgerechnete Datei im Arbeitsspeicher, was ihre Größe begrenzt.');
      await privatePage.select('#language', '0');
      // The window's room ends before the output does.
      const usage = await privatePage.evaluate(async () => (await navigator.storage.estimate()).usage);
      await session.send('Storage.overrideQuotaForOrigin', { origin: server.origin, quotaSize: usage + 4e6 });
      await privatePage.click('#ledger-convert');
      // Past the notice and the progress, whatever ends the conversion.
      await privatePage.waitForFunction((text) => {
        const said = document.getElementById('ledger-status').textContent;
        return said !== text && !said.includes('%') && !document.getElementById('ledger-convert').disabled;
      }, { timeout: 0 }, notice);
      assert.equal(await privatePage.$eval('#ledger-status', (e) => e.textContent),
        'There is not enough room for the converted file: a private window keeps it in memory, which limits its size. Convert it in a normal window.');
      assert.equal(await privatePage.$eval('#ledger-download', (e) => e.hidden), true);
      await until(async () => (await outputFiles(privatePage)).length === 0);
    } finally {
      await session.send('Storage.overrideQuotaForOrigin', { origin: server.origin });
      await privatePage.setBypassServiceWorker(false);
    }
  });
});
