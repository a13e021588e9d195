// The page touched and seen as on a phone and a laptop, with the ledger
// part open, a preview shown and a conversion done: axe-core in light and dark, the size of
// every control, the preview's long header names, words kept whole; and
// what an installed page needs (description, icons, maskable icon, id).
import assert from 'node:assert/strict';
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';
import { openContext, openPage, repo, site, startBrowser, startServer } from './harness.mjs';

const axeSource = readFileSync(join(repo, 'tests/web/node_modules/axe-core/axe.min.js'), 'utf8');
// Header names longer than their column's figures, as a bank writes them.
const ledger = 'Datum;Zweck der Buchung laut Auszug;Betrag in der Währung des Kontos;Währung\n'
  + '02.01.2001;Miete Januar;-1.250,00;DEM\n15.01.2001;Gehalt;4.321,50;EUR\n16.01.2001;Brötchen beim Bäcker;3,20;DEM\n';
const widths = [360, 1280];

let server, browser, page, work;
before(async () => {
  server = await startServer();
  browser = await startBrowser();
  const { newPage } = await openContext(browser, server.origin);
  page = await openPage(newPage, server.origin);
  work = mkdtempSync(join(tmpdir(), 'ambimint-looks-'));
  writeFileSync(join(work, 'konto.csv'), ledger);
  await (await page.$('#ledger-file')).uploadFile(join(work, 'konto.csv'));
  await page.waitForFunction(() => document.querySelectorAll('#ledger-preview tbody tr').length === 3);
  // Converted once, so that its status and download link show too.
  await page.click('#ledger-convert');
  await page.waitForSelector('#ledger-download:not([hidden])');
  await page.$eval('#amount', (e) => { e.value = '100'; });
  await page.select('#currency', 'DEM');
  await page.click('#calculate');
  await page.waitForFunction(() => document.getElementById('val-Euro').textContent.startsWith('51'));
});
after(async () => {
  await browser?.close();
  server?.stop();
  if (work) rmSync(work, { recursive: true, force: true });
});

async function show(width, scheme = 'light') {
  await page.setViewport({ width, height: 800 });
  await page.emulateMediaFeatures([{ name: 'prefers-color-scheme', value: scheme }]);
}

describe('with the ledger part open, a preview shown and a conversion done', () => {
  test('axe-core finds nothing at 360 and 1280 px, light and dark, target sizes included', async () => {
    await page.evaluate(axeSource);
    for (const width of widths) {
      for (const scheme of ['light', 'dark']) {
        await show(width, scheme);
        // What axe cannot judge (a contrast over a picture, say) counts too.
        const found = await page.evaluate(() => window.axe.run(document, { rules: { 'target-size': { enabled: true } } })
          .then((r) => [...r.violations, ...r.incomplete].map((v) => `${v.id}: ${v.nodes.map((n) => n.target).join(' ')}`)));
        assert.deepEqual(found, [], `${width} px, ${scheme}`);
      }
    }
  });

  test('every control is at least 24 by 24 CSS px at 360 px, the download link too', async () => {
    await show(360);
    const small = await page.evaluate(() => [...document.querySelectorAll('a[href], button, input, select, textarea, [tabindex]')]
      .filter((e) => e.checkVisibility() && e.tabIndex >= 0)
      .map((e) => [e.id || e.getAttribute('aria-labelledby') || e.value || e.outerHTML.slice(0, 60), e.getBoundingClientRect()])
      .filter(([, box]) => box.width < 24 || box.height < 24)
      .map(([name, box]) => `${name}: ${box.width.toFixed(1)} x ${box.height.toFixed(1)}`));
    assert.deepEqual(small, []);
  });

  test('the preview\'s long header names wrap within the page, each aligned as its cells', async () => {
    for (const width of widths) {
      await show(width);
      const seen = await page.evaluate(() => {
        const table = document.getElementById('ledger-preview');
        const scroller = table.closest('.table-scroll');
        const start = (cell) => {
          const range = document.createRange();
          range.selectNodeContents(cell);
          return range.getClientRects()[0].left;
        };
        const lines = (cell) => {
          const range = document.createRange();
          range.selectNodeContents(cell);
          return new Set([...range.getClientRects()].map((r) => Math.round(r.top))).size;
        };
        const heads = [...table.tHead.rows[0].cells];
        return {
          pageOver: document.documentElement.scrollWidth - window.innerWidth,
          tableOver: scroller.scrollWidth - scroller.clientWidth,
          longestLines: lines(heads[2]),
          misaligned: heads.map((th, i) => [th.textContent, start(th) - start(table.tBodies[0].rows[0].cells[i])])
            .filter(([, offset]) => Math.abs(offset) > 1),
        };
      });
      assert.ok(seen.pageOver <= 0, `the page is ${seen.pageOver} px too wide at ${width} px`);
      assert.ok(seen.tableOver <= 0, `the preview scrolls by ${seen.tableOver} px at ${width} px`);
      if (width === 360) assert.ok(seen.longestLines > 1, 'the long header name stays on one line at 360 px');
      assert.deepEqual(seen.misaligned, [], `${width} px`);
    }
  });

  test('the results fit without scrolling from 360 px up, in every language, no name broken inside a word', async () => {
    // The widest figures: the largest euro amount shown in full and the
    // longest fractions; the widths each side of the page's breakpoints.
    for (const [amount, currency] of [['123456789.12', 'Euro'], ['0.01', 'ATS']]) {
      await page.$eval('#amount', (e, typed) => { e.value = typed; }, amount);
      await page.select('#currency', currency);
      await page.click('#calculate');
      for (const language of ['0', '1', '2', '3']) {
        await page.select('#language', language);
        for (const width of [360, 400, 401, 480, 600, 601, 1280]) {
          await show(width);
          const seen = await page.evaluate(() => {
            const broken = [];
            const cells = document.querySelectorAll('#results th, #ledger-preview th, label, legend, button');
            for (const cell of cells) {
              if (!cell.checkVisibility()) continue;
              const walker = document.createTreeWalker(cell, NodeFilter.SHOW_TEXT);
              for (let node = walker.nextNode(); node; node = walker.nextNode()) {
                for (const word of node.data.matchAll(/\S+/g)) {
                  const range = document.createRange();
                  range.setStart(node, word.index);
                  range.setEnd(node, word.index + word[0].length);
                  const tops = new Set([...range.getClientRects()].filter((r) => r.width > 0).map((r) => Math.round(r.top)));
                  if (tops.size > 1) broken.push(word[0]);
                }
              }
            }
            const scroller = document.getElementById('results').closest('.table-scroll');
            return { broken: [...new Set(broken)], over: Math.max(scroller.scrollWidth - scroller.clientWidth,
              document.documentElement.scrollWidth - window.innerWidth) };
          });
          assert.deepEqual(seen, { broken: [], over: 0 }, `${amount} ${currency}, language ${language}, ${width} px`);
        }
      }
    }
    await page.select('#language', '0');
  });
});

// The PNG's own width and height, from its header.
const pngSize = (bytes) => [bytes.readUInt32BE(16), bytes.readUInt32BE(20)];

describe('what an installed page needs', () => {
  test('a description, a manifest with an id, its icons at every density as large as they say', async () => {
    const index = readFileSync(join(site, 'index.html'), 'utf8');
    assert.ok(/<meta name="description" content="[^"]{40,}">/.test(index), 'no description of the page');
    const manifest = JSON.parse(readFileSync(join(site, 'manifest.webmanifest'), 'utf8'));
    assert.equal(typeof manifest.id, 'string');
    assert.ok(manifest.id.length > 0);
    const any = [], maskable = [];
    for (const icon of manifest.icons) {
      const [width, height] = pngSize(readFileSync(join(site, icon.src)));
      assert.equal(icon.sizes, `${width}x${height}`, icon.src);
      assert.equal(icon.type, 'image/png', icon.src);
      (icon.purpose === 'maskable' ? maskable : any).push(width);
    }
    // Android's densities from mdpi to xxxhdpi, and the splash screen's.
    for (const size of [48, 72, 96, 144, 192, 512]) assert.ok(any.includes(size), `no ${size} px icon`);
    for (const size of [192, 512]) assert.ok(maskable.includes(size), `no ${size} px maskable icon`);
    // The page's own picture at 1x to 3x: each file as large as it is shown.
    const srcset = /<h1><img [^>]*srcset="([^"]*)"/.exec(index)?.[1];
    assert.ok(srcset, 'the heading\'s picture has no srcset');
    const shown = Number(/<h1><img [^>]*width="(\d+)"/.exec(index)[1]);
    const densities = srcset.split(',').map((item) => item.trim().split(/\s+/));
    assert.deepEqual(densities.map(([, density]) => density), ['1x', '2x', '3x']);
    for (const [file, density] of densities) {
      assert.deepEqual(pngSize(readFileSync(join(site, file))), Array(2).fill(shown * parseFloat(density)), file);
    }
  });

  test('the maskable icons: a full background, the drawing within the safe zone', async () => {
    const manifest = JSON.parse(readFileSync(join(site, 'manifest.webmanifest'), 'utf8'));
    const maskable = manifest.icons.filter((i) => i.purpose === 'maskable');
    assert.notDeepEqual(maskable, [], 'no maskable icon');
    for (const icon of maskable) {
      const outside = await page.evaluate(async (src) => {
        const bitmap = await createImageBitmap(await (await fetch(src)).blob());
        const canvas = new OffscreenCanvas(bitmap.width, bitmap.height);
        const context = canvas.getContext('2d');
        context.drawImage(bitmap, 0, 0);
        const { data, width, height } = context.getImageData(0, 0, bitmap.width, bitmap.height);
        const back = data.slice(0, 4);
        // The safe zone: a circle of 40 % of the size around the centre.
        const radius = 0.4 * width;
        let count = 0, transparent = 0;
        for (let y = 0; y < height; ++y) {
          for (let x = 0; x < width; ++x) {
            const at = 4 * (y * width + x);
            if (data[at + 3] !== 255) ++transparent;
            if (Math.hypot(x + 0.5 - width / 2, y + 0.5 - height / 2) <= radius) continue;
            if ([0, 1, 2, 3].some((c) => Math.abs(data[at + c] - back[c]) > 2)) ++count;
          }
        }
        return { count, transparent, alpha: back[3] };
      }, `${server.origin}/${icon.src}`);
      assert.deepEqual(outside, { count: 0, transparent: 0, alpha: 255 }, icon.src);
    }
  });
});
