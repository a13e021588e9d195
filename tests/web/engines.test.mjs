// The page in each engine people run it in: Chromium and Firefox through
// puppeteer-core (Firefox speaks WebDriver BiDi), WebKit through its own
// WebDriver (Debian's WebKitWebDriver with its MiniBrowser, on the display
// with_xvfb.sh gives). In each, from a fresh profile: both vector files
// through convertBatch, the keyboard flow, a ledger fixture chosen,
// converted and its download's bytes, and a reload with the server gone.
// Where an engine lacks promise integration or the origin's file system the
// page takes its other path, and that path is the one tested there.
// AMBIMINT_ENGINES=chromium,firefox,webkit chooses (default: all three).
import assert from 'node:assert/strict';
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';
import { engines } from './engines.mjs';
import { repo, startServer } from './harness.mjs';

const vector = (name) => readFileSync(join(repo, 'tests/data', name));
const csv = (name) => readFileSync(join(repo, 'tests/data/csv', name));

const chosen = (process.env.AMBIMINT_ENGINES ?? 'chromium,firefox,webkit').split(',').filter(Boolean);

const shown = (engine, selector) => engine.until((s) => { const e = document.querySelector(s); return !!e && !e.hidden; }, selector);
const textOf = (engine, selector) => engine.run((s) => document.querySelector(s).textContent, selector);

for (const name of chosen) {
  describe(`in ${name}`, () => {
    let engine, server;
    before(async () => {
      server = await startServer();
      engine = engines[name]();
      const version = await engine.start();
      await engine.goto(`${server.origin}/`);
      await engine.until(() => document.body.hasAttribute('data-ready'));
      const paths = await engine.run(async () => ({
        promises: typeof WebAssembly.promising === 'function',
        files: !!navigator.storage?.getDirectory && await navigator.storage.getDirectory().then(() => true, () => false),
      }));
      console.log(`${name}: ${version}; promise integration ${paths.promises ? 'yes' : 'no'}, ` +
        `the origin's file system ${paths.files ? 'yes' : 'no'}`);
      await shown(engine, '#ledger');
    });
    after(async () => {
      await engine?.stop();
      server?.stop();
    });

    for (const [file, decimalSymbol] of [['dot', '.'], ['comma', ',']]) {
      test(`convertBatch gives the ${file} vectors byte for byte`, async () => {
        const output = await engine.run((base64, decimalSymbol) => {
          const bytes = Uint8Array.from(atob(base64), (c) => c.charCodeAt(0));
          const out = window.ambimint.convertBatch(bytes, { decimalSymbol });
          let binary = '';
          for (let i = 0; i < out.length; i += 0x8000) binary += String.fromCharCode(...out.subarray(i, i + 0x8000));
          return btoa(binary);
        }, vector(`public-${file}.in.tsv`).toString('base64'), decimalSymbol);
        assert.ok(Buffer.from(output, 'base64').equals(vector(`public-${file}.out.tsv`)));
      });
    }

    test('by keyboard: an amount typed, its currency chosen, Calculate; a wrong amount reported', async () => {
      await engine.run(() => document.getElementById('amount').focus());
      await engine.run(() => document.getElementById('amount').select());
      await engine.type('100');
      await engine.press('Tab');
      assert.equal(await engine.run(() => document.activeElement.id), 'currency');
      for (let i = 0; i < 3; i++) await engine.press('ArrowDown');
      assert.equal(await engine.run(() => document.getElementById('currency').value), 'DEM');
      await engine.press('Tab');
      assert.equal(await engine.run(() => document.activeElement.id), 'calculate');
      await engine.press('Enter');
      await engine.until(() => document.getElementById('val-Euro').textContent === '51.1291881196218');
      assert.equal(await textOf(engine, '#rnd-Euro'), '51.13');
      assert.equal(await textOf(engine, '#val-ATS'), '703.552967282433');

      await engine.run(() => { const box = document.getElementById('amount'); box.focus(); box.select(); });
      await engine.type('1,5');
      await engine.press('Enter');
      await engine.until(() => document.getElementById('report').textContent !== '');
      assert.equal(await textOf(engine, '#report'), 'Not a valid value.');
    });

    test('a ledger chosen, converted, and its download as the tool writes it', async () => {
      const work = mkdtempSync(join(tmpdir(), 'ambimint-engine-'));
      try {
        writeFileSync(join(work, 'german.csv'), csv('german.csv'));
        await engine.upload('#ledger-file', join(work, 'german.csv'));
        await shown(engine, '#ledger-form');
        await engine.until(() => !!document.querySelector('#ledger-preview tbody tr'));
        assert.equal(await engine.run(() => document.querySelector('#ledger-preview th.amount-column').textContent), 'Betrag');
        // The page hands the browser its download as an object URL; the
        // policy (connect-src 'self') lets no fetch read one back, so the
        // object behind it is kept as it is made.
        await engine.run(() => {
          const made = URL.createObjectURL;
          window.downloads = new Map();
          URL.createObjectURL = (object) => {
            const url = made.call(URL, object);
            window.downloads.set(url, object);
            return url;
          };
        });
        await engine.run(() => {
          const from = document.getElementById('ledger-from');
          from.value = 'DEM';
          from.dispatchEvent(new Event('change', { bubbles: true }));
          document.querySelector('input[name="ledger-texts"][value="both"]').click();
          document.getElementById('ledger-convert').click();
        });
        await shown(engine, '#ledger-download');
        assert.equal(await textOf(engine, '#ledger-status'), '6 records converted, 1 failed.');
        assert.equal(await engine.run(() => document.getElementById('ledger-download').download), 'german-EUR.csv');
        const downloaded = await engine.run(async () => {
          const bytes = new Uint8Array(await window.downloads.get(document.getElementById('ledger-download').href).arrayBuffer());
          let binary = '';
          for (let i = 0; i < bytes.length; i += 0x8000) binary += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
          return btoa(binary);
        });
        assert.ok(Buffer.from(downloaded, 'base64').equals(csv('german.expected.csv')), 'the download differs from the tool\'s output');
      } finally {
        rmSync(work, { recursive: true, force: true });
      }
    });

    test('once loaded, a reload with the server gone still calculates', async () => {
      await engine.run(() => navigator.serviceWorker.ready.then(() => true));
      await engine.reload();  // now under the worker's control
      await engine.until(() => !!navigator.serviceWorker.controller && document.body.hasAttribute('data-ready'));
      server.stop();
      await new Promise((r) => setTimeout(r, 200));
      await engine.reload();
      await engine.until(() => document.body.hasAttribute('data-ready'));
      await engine.run(() => {
        document.getElementById('amount').value = '1';
        document.getElementById('calculate').click();
      });
      await engine.until(() => document.getElementById('val-PTE').textContent === '200.482');
    });
  });
}
