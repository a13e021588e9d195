// The page's window: the amount, the source currency, Calculate, the twelve
// rows, the copy command and mode, the language and the decimal symbol.
import { ready, calculate } from './ambimint.js';
import { columns, design, languageTags, pageColumns, overflowReport } from './captions.js';
import { commaLanguages, differingLocales } from './decimal-symbols.js';

const rowCodes = ['Euro', 'ATS', 'BEF', 'DEM', 'ESP', 'FIM', 'FRF', 'IEP', 'ITL', 'LUF', 'NLG', 'PTE'];
const stored = {
  language: 'ambimint.language',
  copyRounded: 'ambimint.copyRounded',
  decimalSymbol: 'ambimint.decimalSymbol',
};

const $ = (id) => document.getElementById(id);
const amount = $('amount');
const currency = $('currency');
const report = $('report');
const table = $('results');
const copyRounded = $('copy-rounded');
const languageList = $('language');
const symbolList = $('decimal-symbol');
const notice = $('notice');
const resultsState = $('results-state');
const calculationLink = $('calculation-link');

// Storage can be refused (private modes, blocked sites): the page still works.
function load(key) {
  try {
    return localStorage.getItem(key);
  } catch {
    return null;
  }
}
function save(key, value) {
  try {
    localStorage.setItem(key, value);
  } catch {
    // nothing kept; this visit goes on unchanged
  }
}

// An "&" marks the window's accelerator; the page shows the plain text.
const plain = (caption) => caption.replace(/&(.)/g, '$1');
const accelerator = (caption) => {
  const marked = /&(.)/.exec(caption);
  return marked ? marked[1].toLowerCase() : '';
};

function firstLanguage() {
  const kept = Number.parseInt(load(stored.language) ?? '', 10);
  if (kept >= 0 && kept < languageTags.length) return kept;
  for (const tag of navigator.languages ?? [navigator.language]) {
    const index = languageTags.indexOf(String(tag).toLowerCase().split('-')[0]);
    if (index >= 0) return index;
  }
  return 0;
}

// The page comes with the English captions in it: a text left as it is
// costs the browser no new layout while the page starts.
function setText(element, text) {
  if (element.textContent !== text) element.textContent = text;
}

// The window starts in its design captions when English is the language,
// until a language is chosen; the page is laid out in those, so that there
// is nothing to set then.
function applyCaptions(language, chosen) {
  const laidOut = language === 0 && !chosen;
  const column = laidOut ? design : columns[language];
  pageLanguage = language;
  document.documentElement.lang = languageTags[language];
  if (!laidOut) {
    for (const element of document.querySelectorAll('[data-caption]'))
      setText(element, plain(column[element.dataset.caption]));
    for (const element of document.querySelectorAll('[data-page-caption]'))
      setText(element, pageColumns[language][element.dataset.pageCaption]);
  }
  amount.accessKey = accelerator(column.amount);
  $('calculate').accessKey = accelerator(column.calculate);
  invalidText = column.invalidValue;
  if (report.dataset.kind === 'invalid') report.textContent = invalidText;
  if (notice.dataset.said) notice.textContent = noticeText(JSON.parse(notice.dataset.said));
}
let invalidText = columns[0].invalidValue;
let pageLanguage = 0;

// The decimal symbol of the browser's language, from a table made of the
// locale data at build time: the browser's own number format would first
// set up its locale data, some ten milliseconds the first result waited for.
function decimalSymbolOfLocale() {
  // "de-CH", "sr-Latn-RS", "es-419", "en-US-u-nu-latn": the language, and
  // the region where one comes before any extension.
  const parts = String(navigator.language ?? '').toLowerCase().split('-');
  const end = parts.findIndex((part, i) => i > 0 && part.length === 1);
  const region = parts.slice(1, end < 0 ? undefined : end).find((part) => /^([a-z]{2}|\d{3})$/.test(part));
  const comma = commaLanguages.has(parts[0]) !== differingLocales.has(`${parts[0]}-${region?.toUpperCase()}`);
  return comma ? ',' : '.';
}

// A live region announces a report; the same text twice is announced twice.
function showReport(kind, text) {
  report.dataset.kind = kind;
  report.textContent = '';
  requestAnimationFrame(() => {
    report.textContent = text;
  });
}
function clearReport() {
  delete report.dataset.kind;
  report.textContent = '';
}

// What the page says politely, once: a calculation's gist, a copy made.
// Kept as its caption and values, so that it follows the language.
function noticeText([caption, ...values]) {
  return values.reduce((t, v, i) => t.replaceAll(`%${i + 1}`, v), pageColumns[pageLanguage][caption]);
}
function say(caption, ...values) {
  notice.dataset.said = JSON.stringify([caption, ...values]);
  notice.textContent = '';
  requestAnimationFrame(() => {
    notice.textContent = noticeText([caption, ...values]);
  });
}
function hush() {
  delete notice.dataset.said;
  notice.textContent = '';
}

const cells = rowCodes.map((code) => [$(`val-${code}`), $(`rnd-${code}`)]).flat();

// The table never stands as the answer to a form it was not made from:
// once the amount, the currency or the decimal symbol changes, it is
// marked out of date, to sight and to a screen reader, until Calculate.
function markOutOfDate(outOfDate) {
  table.classList.toggle('stale', outOfDate);
  resultsState.hidden = !outOfDate;
  if (outOfDate) table.setAttribute('aria-describedby', 'results-state');
  else table.removeAttribute('aria-describedby');
  if (outOfDate) calculationLink.hidden = true;
}
const formChanged = () => {
  if (!table.classList.contains('stale')) markOutOfDate(true);
};

// A currency's name without its code and accelerator: "German Mark".
function currencyName(code) {
  const caption = columns[pageLanguage][code];
  return caption ? caption.replace(/&(.)/g, '$1').replace(/\s*\([A-Z]{3}\)$/, '') : code;
}

// The link that opens the page with this calculation: in the fragment, so
// that nothing of it reaches a server; the amount with a decimal point
// whatever the page's symbol.
function linkOf(text, code) {
  const pointed = symbolList.value === ',' ? text.replaceAll(',', '.') : text;
  return `#${new URLSearchParams({ amount: pointed.trim(), from: code })}`;
}

function runCalculate() {
  let answer;
  try {
    answer = calculate(amount.value, currency.value, symbolList.value);
  } catch (error) {
    showReport('error', String(error.message ?? error));
    return;
  }
  // Rows a result does not write are left empty, not with an earlier
  // amount's figures.
  for (const cell of cells) cell.textContent = '';
  markOutOfDate(false);
  hush();
  calculationLink.hidden = true;
  if (answer.result === 'invalid') {
    showReport('invalid', invalidText);
    return;
  }
  answer.texts.forEach((text, i) => {
    cells[i].textContent = text;
  });
  if (answer.result === 'overflow') {
    showReport('overflow', overflowReport);
    return;
  }
  clearReport();
  say('calculated', amount.value.trim(), currencyName(currency.value), answer.texts[1]);
  calculationLink.href = linkOf(amount.value, currency.value);
  calculationLink.hidden = false;
}

// #amount=100&from=DEM: that calculation, once the core is there.
function calculationOfLink() {
  const given = new URLSearchParams(location.hash.slice(1));
  const text = given.get('amount');
  if (text === null) return false;
  const from = (given.get('from') ?? 'Euro').toUpperCase();
  const option = [...currency.options].find((o) => o.value.toUpperCase() === from || (from === 'EUR' && o.value === 'Euro'));
  if (!option) return false;
  currency.value = option.value;
  amount.value = symbolList.value === ',' ? text.replaceAll('.', ',') : text;
  return true;
}

function selectedRow() {
  const checked = document.querySelector('input[name="row"]:checked');
  return checked ? Number(checked.value) : 0;
}
function markSelected() {
  const row = selectedRow();
  document.querySelectorAll('#rows tr').forEach((tr, i) => tr.classList.toggle('selected', i === row));
}

// The copy takes the text as shown, from the column the copy mode names.
async function copyRow(row) {
  const text = cells[row * 2 + (copyRounded.checked ? 1 : 0)].textContent;
  try {
    await navigator.clipboard.writeText(text);
    say('copied');
  } catch {
    // a clipboard that cannot be had leaves the command silent
  }
}

function applyCopyMode() {
  table.classList.toggle('bold-values', !copyRounded.checked);
  table.classList.toggle('bold-rounded', copyRounded.checked);
}

function start() {
  let language = firstLanguage();
  languageList.value = String(language);
  applyCaptions(language, false);
  languageList.addEventListener('change', () => {
    language = Number(languageList.value);
    applyCaptions(language, true);
    save(stored.language, String(language));
  });

  // A symbol chosen once is kept; otherwise the locale's.
  const keptSymbol = load(stored.decimalSymbol);
  symbolList.value = keptSymbol === '.' || keptSymbol === ',' ? keptSymbol : decimalSymbolOfLocale();
  symbolList.addEventListener('change', () => {
    save(stored.decimalSymbol, symbolList.value);
    formChanged();
  });
  amount.addEventListener('input', formChanged);
  currency.addEventListener('change', formChanged);

  copyRounded.checked = load(stored.copyRounded) === '1';
  applyCopyMode();
  copyRounded.addEventListener('change', () => {
    save(stored.copyRounded, copyRounded.checked ? '1' : '0');
    applyCopyMode();
  });

  document.querySelectorAll('input[name="row"]').forEach((radio) => radio.addEventListener('change', markSelected));
  markSelected();
  document.querySelectorAll('button.copy').forEach((button) =>
    button.addEventListener('click', () => {
      const row = Number(button.dataset.row);
      document.querySelector(`input[name="row"][value="${row}"]`).checked = true;
      markSelected();
      copyRow(row);
    }));

  // Ctrl+C copies the selected row, as Edit > Copy does, also from the
  // amount box; text selected elsewhere on the page is copied as usual.
  document.addEventListener('keydown', (event) => {
    if (!(event.ctrlKey || event.metaKey) || event.altKey || event.key.toLowerCase() !== 'c') return;
    const inAmount = event.target === amount;
    const selection = document.getSelection();
    if (!inAmount && selection && !selection.isCollapsed && String(selection) !== '') return;
    event.preventDefault();
    copyRow(selectedRow());
  });

  // Enter in the amount box submits the form, as forms do on the web.
  $('amount-form').addEventListener('submit', (event) => {
    event.preventDefault();
    ready.then(runCalculate, () => {});
  });
  const calculateLink = () => ready.then(() => {
    if (calculationOfLink()) runCalculate();
  }, () => {});
  if (location.hash.length > 1) calculateLink();
  addEventListener('hashchange', calculateLink);
  ready.then(
    () => {
      document.body.dataset.ready = '';
      // The core's first call compiles the code it runs (a millisecond or
      // more): made at once, while the first amount is being typed, not
      // after Enter (a timer would wait behind the keys).
      calculate('0', 'Euro');
    },
    (error) => showReport('error', `The converter could not be loaded: ${error}`),
  );
  // The box is at the top: nothing to scroll into view, and select() would
  // focus it a second time.
  amount.focus({ preventScroll: true });
  amount.setSelectionRange(0, amount.value.length);

  // The page's second part, the ledger conversion, is neither in its first
  // layout nor in its first script: it comes once the page has loaded, and
  // is shown once its script has come too.
  const loadLedger = () => (self.requestIdleCallback ?? setTimeout)(() => {
    import('./ledger-page.js').then(() => {
      $('ledger').hidden = false;
    }, () => {});
  }, { timeout: 200 });
  if (document.readyState === 'complete') loadLedger();
  else addEventListener('load', loadLedger, { once: true });

  // The offline copy is made once the page has loaded, not while it starts.
  if ('serviceWorker' in navigator && location.protocol !== 'file:') {
    const register = () => navigator.serviceWorker.register('sw.js').catch(() => {});
    if (document.readyState === 'complete') register();
    else addEventListener('load', register, { once: true });
  }
}

start();
