// The page in headless Chromium: the reference vectors through
// convertBatch, calculate against them, the keyboard flow, offline use, no
// request outside the page, axe-core, and screenshots left as artifacts.
import assert from 'node:assert/strict';
import { createHash } from 'node:crypto';
import { mkdirSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';
import { artifacts, openContext, openPage, repo, startBrowser, startServer, text } from './harness.mjs';

const axeSource = readFileSync(join(repo, 'tests/web/node_modules/axe-core/axe.min.js'), 'utf8');
const vector = (name) => readFileSync(join(repo, 'tests/data', name));
const languages = [
  { value: '0', tag: 'en', amount: 'Amount', invalid: 'Not a valid value.' },
  { value: '1', tag: 'nl', amount: 'Bedrag', invalid: 'Ongeldige waarde.' },
  { value: '2', tag: 'de', amount: 'Betrag', invalid: 'Ungültiger Wert.' },
  { value: '3', tag: 'fr', amount: 'Montant', invalid: 'Valeur incorrecte.' },
];

let server, browser;
const allRequests = [];
before(async () => {
  server = await startServer();
  browser = await startBrowser();
});
after(async () => {
  await browser?.close();
  server?.stop();
});

async function context(options) {
  const made = await openContext(browser, server.origin, options);
  allRequests.push(made.requests);
  return made;
}

describe('the script interface', () => {
  let page;
  before(async () => {
    const { newPage } = await context();
    page = await openPage(newPage, server.origin);
  });

  for (const [name, symbol] of [['dot', '.'], ['comma', ',']]) {
    test(`convertBatch gives the ${name} vectors byte for byte`, async () => {
      const input = vector(`public-${name}.in.tsv`);
      const output = await page.evaluate((base64, decimalSymbol) => {
        const bytes = Uint8Array.from(atob(base64), (c) => c.charCodeAt(0));
        const out = window.ambimint.convertBatch(bytes, { decimalSymbol });
        let binary = '';
        for (let i = 0; i < out.length; i += 0x8000) binary += String.fromCharCode(...out.subarray(i, i + 0x8000));
        return btoa(binary);
      }, input.toString('base64'), symbol);
      assert.ok(Buffer.from(output, 'base64').equals(vector(`public-${name}.out.tsv`)));
    });
  }

  // Many copies of the vectors in one call: an output of several of the
  // core's output blocks, joined in order.
  test('convertBatch gives the dot vectors repeated, byte for byte, in one output', async () => {
    const copies = 24;
    const input = vector('public-dot.in.tsv');
    const expected = vector('public-dot.out.tsv');
    const answer = await page.evaluate(async (base64, count) => {
      const one = Uint8Array.from(atob(base64), (c) => c.charCodeAt(0));
      const bytes = new Uint8Array(one.length * count);
      for (let i = 0; i < count; i++) bytes.set(one, i * one.length);
      const out = window.ambimint.convertBatch(bytes, { decimalSymbol: '.' });
      const digest = new Uint8Array(await crypto.subtle.digest('SHA-256', out));
      return { length: out.length, hash: [...digest].map((b) => b.toString(16).padStart(2, '0')).join('') };
    }, input.toString('base64'), copies);
    const whole = Buffer.concat(Array(copies).fill(expected));
    assert.ok(whole.length > 8 << 20);
    assert.deepEqual(answer, { length: whole.length, hash: createHash('sha256').update(whole).digest('hex') });
  });

  // The first answers foretell the output's size; lines with longer
  // answers after them make the array grow, the answers kept in order.
  test('convertBatch: an output past the size its first lines foretell, in order', async () => {
    const answer = await page.evaluate(async (base64) => {
      const { convertBatch } = window.ambimint;
      const one = Uint8Array.from(atob(base64), (c) => c.charCodeAt(0));
      const typical = new Uint8Array(one.length * 4);
      for (let i = 0; i < 4; i++) typical.set(one, i * one.length);
      const errors = new TextEncoder().encode('x\n'.repeat(400000));
      const both = new Uint8Array(typical.length + errors.length);
      both.set(typical);
      both.set(errors, typical.length);
      const hash = async (bytes) => [...new Uint8Array(await crypto.subtle.digest('SHA-256', bytes))].join();
      const [first, second, whole] = [convertBatch(typical), convertBatch(errors), convertBatch(both)];
      const joined = new Uint8Array(first.length + second.length);
      joined.set(first);
      joined.set(second, first.length);
      return { first: first.length, whole: whole.length, joined: joined.length, same: await hash(whole) === await hash(joined),
        text: new TextDecoder().decode(whole.subarray(whole.length - 100)) };
    }, vector('public-dot.in.tsv').toString('base64'));
    assert.ok(answer.first > 256 << 10, 'the typical lines fill the core\'s buffer first');
    assert.equal(answer.whole, answer.joined);
    assert.ok(answer.same);
    assert.equal(answer.text, 'ERROR\tNo tab between the currency and the amount.\n'.repeat(2));
  });

  test('convertBatch: a string in, bytes out; no input, no output; the last line without its newline', async () => {
    const answers = await page.evaluate(() => {
      const { convertBatch } = window.ambimint;
      const decode = (bytes) => new TextDecoder().decode(bytes);
      return {
        type: convertBatch('DEM\t100\n') instanceof Uint8Array,
        empty: convertBatch('').length,
        unterminated: decode(convertBatch('\uFEFFDEM\t1,5', { decimalSymbol: ',' })),
        terminated: decode(convertBatch(new TextEncoder().encode('DEM\t1,5\n'), { decimalSymbol: ',' })),
        errors: decode(convertBatch('XEU\t1\r\nEuro 1\nIEP\t9.4e4931\n')),
      };
    });
    assert.equal(answers.type, true);
    assert.equal(answers.empty, 0);
    assert.match(answers.unterminated, /^0,766937821794328\t0,77\t.*\t1,5\t1,50\t/);
    assert.equal(answers.unterminated, answers.terminated);
    const errors = answers.errors.split('\n');
    assert.match(errors[0], /^ERROR\tUnknown currency; expected Euro, ATS, /);
    assert.equal(errors[1], 'ERROR\tNo tab between the currency and the amount.');
    assert.equal(errors[2], 'ERROR\tFloating point overflow.');
  });

  // Every line of the vectors through calculate as well: its texts are the
  // batch line's fields, an ERROR line's report is its result.
  test('calculate agrees with the dot vectors line by line', async () => {
    const lines = vector('public-dot.in.tsv').toString('utf8').split('\n').filter(Boolean);
    const expected = vector('public-dot.out.tsv').toString('utf8').split('\n');
    const answers = await page.evaluate((all) => all.map((line) => {
      const bare = line.replace(/\r$/, '');
      const tab = bare.indexOf('\t');
      const [currency, amount] = [bare.slice(0, tab), bare.slice(tab + 1)];
      try {
        return window.ambimint.calculate(amount, currency, '.');
      } catch (error) {
        return { error: error.name };
      }
    }), lines);
    let compared = 0;
    answers.forEach((answer, i) => {
      const want = expected[i];
      if (!lines[i].includes('\t')) return;
      if (want.startsWith('ERROR\tUnknown currency')) return assert.equal(answer.error, 'RangeError');
      if (want === 'ERROR\tNot a valid value.') return assert.deepEqual(answer, { result: 'invalid', texts: [] }, lines[i]);
      if (want === 'ERROR\tFloating point overflow.') return assert.equal(answer.result, 'overflow', lines[i]);
      if (want.startsWith('ERROR')) return;
      compared += 1;
      assert.deepEqual(answer, { result: 'ok', texts: want.split('\t') }, lines[i]);
    });
    assert.ok(compared > 100);
  });

  test('calculate: the window\'s cases', async () => {
    const answers = await page.evaluate(() => {
      const { calculate } = window.ambimint;
      return {
        dem: calculate('100', 'DEM', '.'),
        comma: calculate('1,5', 'EUR', ','),
        invalid: calculate('1,5', 'Euro', '.'),
        atsOverflow: calculate('1e4931', 'Euro'),
        iepOverflow: calculate('9.4e4931', 'IEP', '.'),
        later: calculate('2000', 'bgn', '.'),
      };
    });
    assert.equal(answers.dem.result, 'ok');
    assert.equal(answers.dem.texts.length, 24);
    assert.deepEqual(answers.dem.texts.slice(0, 6), ['51.1291881196218', '51.13', '703.552967282433', '703.55', '2062.54633582673', '2063']);
    assert.deepEqual(answers.dem.texts.slice(18, 20), answers.dem.texts.slice(4, 6));
    assert.deepEqual(answers.comma.texts.slice(0, 2), ['1,5', '1,50']);
    assert.deepEqual(answers.invalid, { result: 'invalid', texts: [] });
    assert.equal(answers.atsOverflow.result, 'overflow');
    assert.equal(answers.atsOverflow.texts.length, 2);
    assert.deepEqual(answers.iepOverflow, { result: 'overflow', texts: [] });
    assert.deepEqual(answers.later.texts.slice(0, 2), ['1022.58376239244', '1022.58']);
    assert.deepEqual(answers.later.texts.slice(6, 8), ['2000', '2000.00']);
    const refused = await page.evaluate(() => ['XEU', '.', '.5'].map((arg, i) => {
      try {
        if (i === 0) window.ambimint.calculate('1', arg);
        else window.ambimint.calculate('1', 'DEM', i === 1 ? '' : arg);
        return 'accepted';
      } catch (error) {
        return error.name;
      }
    }));
    assert.deepEqual(refused, ['RangeError', 'RangeError', 'RangeError']);
  });

  test('the head\'s early start is allowed by both policies; ambimint.js alone loads the core itself', async () => {
    // The page took the head's instance; ambimint.js imported beside it
    // makes one of its own, and both calculate.
    assert.deepEqual(await page.evaluate(async (url) => {
      const early = await window.ambimintEarly.core;
      const second = await import(url);
      await second.ready;
      return {
        compiled: early.module instanceof WebAssembly.Module,
        claimed: early.claim({}) === null,
        texts: [second.calculate('100', 'DEM', '.').texts[0], window.ambimint.calculate('1', 'Euro', '.').texts[22]],
      };
    }, `${server.origin}/ambimint.js`), { compiled: true, claimed: true, texts: ['51.1291881196218', '200.482'] });
    const { newPage } = await context();
    const other = await newPage();
    await other.goto(`${server.origin}/no-such-page`);
    const texts = await other.evaluate(async (url) => {
      const { ready, calculate } = await import(url);
      await ready;
      return [window.ambimintEarly === undefined, ...calculate('100', 'DEM', '.').texts.slice(0, 2)];
    }, `${server.origin}/ambimint.js`);
    assert.deepEqual(texts, [true, '51.1291881196218', '51.13']);
  });
});

describe('by keyboard', () => {
  test('type, Calculate, copy, both reports, a language kept after reload', async () => {
    const { newPage } = await context({ clipboard: true });
    const page = await openPage(newPage, server.origin);
    const clipboard = () => page.evaluate(() => navigator.clipboard.readText());
    const focused = () => page.evaluate(() => document.activeElement.id);
    assert.equal(await focused(), 'amount');
    assert.equal(await text(page, '#amount-label'), 'Amount:');

    await page.keyboard.type('100');  // the box's "0" is selected at start
    await page.keyboard.press('Tab');
    assert.equal(await focused(), 'currency');
    for (let i = 0; i < 3; i++) await page.keyboard.press('ArrowDown');
    assert.equal(await page.$eval('#currency', (e) => e.value), 'DEM');
    await page.keyboard.press('Tab');
    assert.equal(await focused(), 'calculate');
    await page.keyboard.press('Enter');
    await page.waitForFunction(() => document.getElementById('val-Euro').textContent === '51.1291881196218');
    assert.equal(await text(page, '#rnd-Euro'), '51.13');
    assert.equal(await text(page, '#val-LUF'), await text(page, '#val-BEF'));

    // Ctrl+C in the amount box copies the selected row, not the box's text.
    await page.focus('#amount');
    await page.keyboard.down('Control');
    await page.keyboard.press('KeyC');
    await page.keyboard.up('Control');
    assert.equal(await clipboard(), '51.1291881196218');

    await page.focus('#copy-rounded');
    await page.keyboard.press('Space');
    assert.equal(await page.$eval('#results', (e) => e.className), 'bold-rounded');
    await page.focus('#select-Euro');
    await page.keyboard.press('ArrowDown');  // moves the selection to ATS
    await page.keyboard.down('Control');
    await page.keyboard.press('KeyC');
    await page.keyboard.up('Control');
    assert.equal(await clipboard(), '703.55');

    const report = async () => {
      await page.waitForFunction(() => document.getElementById('report').textContent !== '');
      return page.$eval('#report', (e) => ({ role: e.getAttribute('role'), text: e.textContent }));
    };
    await page.focus('#amount');
    await page.keyboard.down('Control');
    await page.keyboard.press('KeyA');
    await page.keyboard.up('Control');
    await page.keyboard.type('1,5');
    await page.keyboard.press('Enter');  // Enter in the box calculates, as forms do
    assert.deepEqual(await report(), { role: 'alert', text: 'Not a valid value.' });
    // No earlier figure stands as the answer to "1,5".
    assert.deepEqual(await page.$$eval('#results td.value, #results td.rounded', (cells) => [...new Set(cells.map((c) => c.textContent))]), ['']);

    await page.$eval('#amount', (e) => e.select());
    await page.keyboard.type('1e4931');
    await page.keyboard.press('Tab');
    await page.keyboard.press('Home');  // Euro
    await page.keyboard.press('Tab');
    await page.keyboard.press('Enter');
    await page.waitForFunction(() => document.getElementById('report').textContent === 'Floating point overflow.');
    assert.equal(await text(page, '#rnd-Euro'), '1E4931');
    // The rows from the one that overflowed on are empty, not the last amount's.
    assert.equal(await text(page, '#val-ATS'), '');
    // What a screen reader is given: the report in an alert, each result
    // in a row under its currency's header, in a column under its heading.
    const tree = await page.accessibility.snapshot({ interestingOnly: false });
    const all = (node, role, found = []) => {
      if (node.role === role) found.push(node);
      for (const child of node.children ?? []) all(child, role, found);
      return found;
    };
    const words = (node) => all(node, 'StaticText').map((t) => t.name).join('');
    const [alert] = all(tree, 'alert');
    assert.equal(words(alert), 'Floating point overflow.');
    assert.deepEqual(all(tree, 'columnheader').map((h) => h.name), ['Copy', 'Currency', 'Value', 'Rounded']);
    const euro = all(tree, 'row').find((row) => all(row, 'rowheader').some((h) => h.name === 'Euro'));
    assert.deepEqual(all(euro, 'cell').slice(-2).map((c) => c.name), [await text(page, '#val-Euro'), '1E4931']);

    await page.focus('#language');
    await page.keyboard.press('Home');  // Deutsch, first in the list
    assert.equal(await text(page, '#amount-label'), 'Betrag');
    assert.equal(await page.$eval('html', (e) => e.lang), 'de');
    await page.reload({ waitUntil: 'load' });
    await page.waitForSelector('body[data-ready]');
    assert.equal(await text(page, '#amount-label'), 'Betrag');
    assert.equal(await text(page, '#calculate'), 'Berechne');
    await page.waitForSelector('#ledger:not([hidden])');
    assert.equal(await text(page, '#ledger-convert'), 'Umrechnen');
    assert.equal(await page.$eval('#copy-rounded', (e) => e.checked), true);
    await page.keyboard.type('x');
    await page.keyboard.press('Enter');
    assert.deepEqual(await report(), { role: 'alert', text: 'Ungültiger Wert.' });
  });

  test('the table is the form\'s answer or marked out of date; a calculation is announced, a copy too', async () => {
    const { newPage } = await context({ clipboard: true });
    const page = await openPage(newPage, server.origin);
    const state = () => page.evaluate(() => {
      const table = document.getElementById('results');
      const note = document.getElementById('results-state');
      return {
        stale: table.classList.contains('stale'),
        shown: getComputedStyle(note).display !== 'none',
        describedBy: table.getAttribute('aria-describedby'),
        euro: document.getElementById('rnd-Euro').textContent,
      };
    });
    const tableDescription = async () => {
      const tree = await page.accessibility.snapshot({ interestingOnly: false });
      const find = (node) => (node.role === 'table' ? node : (node.children ?? []).map(find).find(Boolean));
      return find(tree).description ?? '';
    };
    const notice = () => page.waitForFunction(() => document.getElementById('notice').textContent).then((h) => h.jsonValue());
    const fresh = { stale: false, shown: false, describedBy: null };

    await page.keyboard.type('100');
    await page.keyboard.press('Tab');
    for (let i = 0; i < 3; i++) await page.keyboard.press('ArrowDown');  // DEM
    await page.keyboard.press('Tab');
    await page.keyboard.press('Enter');
    await page.waitForFunction(() => document.getElementById('rnd-Euro').textContent === '51.13');
    assert.deepEqual(await state(), { ...fresh, euro: '51.13' });
    assert.equal(await notice(), '100 German Mark: 51.13 euro');
    assert.equal(await tableDescription(), '');

    // Each change of the form marks the table, to sight and to a screen
    // reader, until Calculate makes it the answer again.
    const changes = [
      ['a digit typed', async () => { await page.focus('#amount'); await page.keyboard.press('End'); await page.keyboard.type('0'); }, '1000 German Mark: 511.29 euro'],
      ['another currency', async () => { await page.focus('#currency'); await page.keyboard.press('ArrowDown'); }, '1000 Spanish Peseta: 6.01 euro'],
      ['the decimal symbol', async () => { await page.focus('#decimal-symbol'); await page.keyboard.press('ArrowDown'); }, '1000 Spanish Peseta: 6,01 euro'],
    ];
    for (const [change, act, said] of changes) {
      const before = (await state()).euro;
      await act();
      assert.deepEqual(await state(), { stale: true, shown: true, describedBy: 'results-state', euro: before }, change);
      assert.equal(await tableDescription(), 'These results are out of date: press Calculate.', change);
      assert.equal(await page.$eval('#calculation-link', (e) => e.hidden), true, change);
      await page.click('#calculate');
      await page.waitForFunction((was) => document.getElementById('rnd-Euro').textContent !== was, {}, before);
      assert.equal((await state()).stale, false, change);
      assert.equal(await notice(), said, change);
    }

    // The copy button says so, in the page's language.
    await page.select('#language', '2');
    await page.click('button.copy[data-row="0"]');
    await page.waitForFunction(() => document.getElementById('notice').textContent === 'Kopiert');
    assert.equal(await page.evaluate(() => navigator.clipboard.readText()), await text(page, '#val-Euro'));
  });

  test('a link in the fragment opens its calculation; the page offers the link of its own', async () => {
    const cases = [
      // locale, fragment, the amount box, Euro rounded, the link offered
      ['en-US', '#amount=100&from=DEM', '100', '51.13', '#amount=100&from=DEM'],
      ['fr-FR', '#amount=1.5&from=frf', '1,5', '0,23', '#amount=1.5&from=FRF'],
      ['en-US', '#amount=2000&from=EUR', '2000', '2000.00', '#amount=2000&from=Euro'],
    ];
    for (const [locale, fragment, box, euro, offered] of cases) {
      const { newPage } = await context({ locale });
      const page = await newPage();
      await page.goto(`${server.origin}/${fragment}`, { waitUntil: 'load' });
      await page.waitForFunction((want) => document.getElementById('rnd-Euro').textContent === want, {}, euro);
      assert.equal(await page.$eval('#amount', (e) => e.value), box, fragment);
      assert.equal(await page.$eval('#calculation-link', (e) => (e.hidden ? null : e.getAttribute('href'))), offered, fragment);
      await page.close();
    }
    // A fragment changed in an open page calculates too; what is not a
    // calculation is left alone.
    const { newPage } = await context();
    const page = await openPage(newPage, server.origin);
    await page.evaluate(() => { location.hash = 'amount=1&from=PTE'; });
    await page.waitForFunction(() => document.getElementById('rnd-Euro').textContent === '0.00');
    assert.equal(await text(page, '#val-Euro'), '0.00498797897068066');
    await page.evaluate(() => { location.hash = 'amount=1&from=XYZ'; });
    await new Promise((r) => setTimeout(r, 200));
    assert.equal(await page.$eval('#amount', (e) => e.value), '1');
    assert.equal(await page.$eval('#currency', (e) => e.value), 'PTE');
  });

  test('the first language and decimal symbol come from the browser', async () => {
    const { newPage } = await context({ locale: 'fr-FR' });
    const page = await openPage(newPage, server.origin);
    assert.equal(await text(page, '#amount-label'), 'Montant');
    assert.equal(await page.$eval('#decimal-symbol', (e) => e.value), ',');
    await page.$eval('#amount', (e) => { e.value = '1,5'; });
    await page.click('#calculate');
    await page.waitForFunction(() => document.getElementById('val-Euro').textContent === '1,5');
  });

  test('the locale\'s decimal symbol is the browser\'s own, region by region', async () => {
    // Languages of either symbol, regions that differ from their language,
    // a script subtag, a numeric region, an extension.
    const locales = ['de-DE', 'de-CH', 'de-LI', 'fr-CH', 'it-CH', 'en-ZA', 'en-IN', 'es-ES', 'es-MX', 'es-419', 'pt-BR',
      'nl', 'sr-Latn-RS', 'zh-Hans-CN', 'en-US-u-ca-buddhist'];
    const { newPage } = await context();
    const probe = await newPage();
    await probe.goto(`${server.origin}/no-such-page`);
    const own = await probe.evaluate((tags) => tags.map((tag) =>
      (new Intl.NumberFormat(tag).formatToParts(1.5).find((p) => p.type === 'decimal').value === ',' ? ',' : '.')), locales);
    const shown = [];
    for (const locale of locales) {
      const page = await (await context({ locale })).newPage();
      await page.goto(`${server.origin}/`, { waitUntil: 'domcontentloaded' });
      shown.push(await page.$eval('#decimal-symbol', (e) => e.value));
      await page.close();
    }
    assert.deepEqual(shown, own);
    assert.ok(own.includes(',') && own.includes('.'));
  });

  test('English starts in the window\'s design captions; choosing it applies its column', async () => {
    const { newPage } = await context({ locale: 'en-GB' });
    const page = await openPage(newPage, server.origin);
    assert.equal(await text(page, '#amount-label'), 'Amount:');
    assert.equal(await page.$eval('#decimal-symbol', (e) => e.value), '.');
    await page.select('#language', '0');
    assert.equal(await text(page, '#amount-label'), 'Amount');
    assert.equal(await text(page, 'label[for="select-DEM"]'), 'German Mark (DEM)');
  });
});

describe('offline and private', () => {
  test('once loaded it works offline, and no request leaves the page', async () => {
    const { newPage, requests } = await context();
    const page = await openPage(newPage, server.origin);
    await page.evaluate(() => navigator.serviceWorker.ready);
    await page.reload({ waitUntil: 'load' });  // now under the worker's control
    await page.setOfflineMode(true);
    await page.reload({ waitUntil: 'load' });
    await page.waitForSelector('body[data-ready]');
    await page.waitForSelector('#ledger:not([hidden])');
    await page.$eval('#amount', (e) => { e.value = '1'; });
    await page.click('#calculate');
    await page.waitForFunction(() => document.getElementById('val-PTE').textContent === '200.482');
    // The ledger part too, though it was never used online.
    const converted = await page.evaluate(async () => new TextDecoder().decode(
      await window.ambimint.convertLedger('a\n1\n', { amount: 'a', from: 'DEM', to: 'EUR' })));
    assert.equal(converted, 'a,a_Euro,a_error\n1,0.51,\n');
    await page.setOfflineMode(false);

    // The policy refuses another origin, even one on this machine.
    const refused = await page.evaluate(async () => {
      const violations = [];
      document.addEventListener('securitypolicyviolation', (e) => violations.push(e.violatedDirective));
      let fetched = true;
      try {
        await fetch('http://127.0.0.2:9/');
      } catch {
        fetched = false;
      }
      await new Promise((r) => setTimeout(r, 100));
      return { fetched, violations };
    });
    assert.equal(refused.fetched, false);
    // Once for the policy in the page, once for the server's header.
    assert.ok(refused.violations.length > 0);
    assert.ok(refused.violations.every((directive) => directive === 'connect-src'));
    assert.ok(requests.length > 0);
  });

  test('the converter alone fetches none of the ledger conversion, which is kept for offline use all the same', async () => {
    const { newPage, requests } = await context();
    const page = await openPage(newPage, server.origin);
    await page.$eval('#amount', (e) => { e.value = '1'; });
    await page.click('#calculate');
    await page.waitForFunction(() => document.getElementById('val-PTE').textContent === '200.482');
    await page.evaluate(() => navigator.serviceWorker.ready);
    const ledgerFiles = (urls) => urls.map((url) => new URL(url).pathname).filter((path) => /\/ledger-[\w-]+\.js$/.test(path));
    // The page's side of the ledger part comes once the page has loaded;
    // its worker only for a conversion.
    assert.deepEqual(ledgerFiles(requests), ['/ledger-page.js']);
    const kept = await page.evaluate(async () => {
      const cache = await caches.open((await caches.keys())[0]);
      return (await cache.keys()).map((request) => request.url);
    });
    assert.deepEqual(ledgerFiles(kept).sort(), ['/ledger-page.js', '/ledger-worker.js']);
  });

  test('the manifest names the program and its icon at the sizes it gives', async () => {
    const { newPage } = await context();
    const page = await openPage(newPage, server.origin);
    const manifest = await page.evaluate(async () => {
      const href = document.querySelector('link[rel="manifest"]').href;
      const json = await (await fetch(href)).json();
      const icons = await Promise.all(json.icons.map((icon) => new Promise((resolve) => {
        const image = new Image();
        image.onload = () => resolve(`${image.naturalWidth}x${image.naturalHeight}`);
        image.onerror = () => resolve('missing');
        image.src = new URL(icon.src, href);
      })));
      return { name: json.name, display: json.display, sizes: json.icons.map((icon) => icon.sizes), icons };
    });
    assert.equal(manifest.name, 'Ambimint');
    assert.equal(manifest.display, 'standalone');
    assert.deepEqual(manifest.icons, manifest.sizes);
    assert.ok(manifest.sizes.includes('512x512'));
  });
});

describe('accessibility and looks', () => {
  for (const language of languages) {
    test(`axe-core finds nothing in ${language.tag}, light and dark; screenshots`, async () => {
      const { newPage } = await context({ locale: language.tag });
      const page = await openPage(newPage, server.origin);
      await page.select('#language', language.value);
      assert.equal(await text(page, '#amount-label'), language.amount);
      await page.$eval('#amount', (e) => { e.value = '100'; });
      await page.select('#currency', 'DEM');
      await page.click('#calculate');
      await page.waitForFunction(() => document.getElementById('val-Euro').textContent.startsWith('51'));
      await page.evaluate(axeSource);
      for (const scheme of ['light', 'dark']) {
        await page.emulateMediaFeatures([{ name: 'prefers-color-scheme', value: scheme }]);
        const found = await page.evaluate(() => window.axe.run(document).then((r) => r.violations.map((v) => `${v.id}: ${v.nodes.map((n) => n.target).join(' ')}`)));
        assert.deepEqual(found, [], `${language.tag}, ${scheme}`);
      }
      await page.emulateMediaFeatures([{ name: 'prefers-color-scheme', value: 'light' }]);
      mkdirSync(artifacts, { recursive: true });
      for (const width of [360, 1280]) {
        await page.setViewport({ width, height: 800 });
        await page.screenshot({ path: join(artifacts, `page-${language.tag}-${width}.png`), fullPage: true });
        const overflow = await page.evaluate(() => Math.max(document.documentElement.scrollWidth - window.innerWidth,
          document.querySelector('.table-scroll').scrollWidth - document.querySelector('.table-scroll').clientWidth));
        assert.ok(overflow <= 0, `${language.tag} at ${width} px is ${overflow} px too wide`);
      }
      await page.$eval('#amount', (e) => { e.value = 'x'; });
      await page.click('#calculate');
      assert.equal(await page.waitForFunction(() => document.getElementById('report').textContent).then((h) => h.jsonValue()), language.invalid);
    });
  }
});

test('no page made a request to another origin', () => {
  const outside = allRequests.flat().filter((url) => !url.startsWith(`${server.origin}/`));
  assert.deepEqual(outside, []);
});
