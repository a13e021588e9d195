// The page's second part: a ledger chosen or dropped, the options its first
// lines suggest shown with its first records, the conversion in a worker
// with its progress, and the converted file to download.
import { ledgerColumns } from './captions.js';
import { proposeLedger, removeStrayOutputs, startLedgerConversion } from './ledger-conversion.js';

const $ = (id) => document.getElementById(id);
const form = $('ledger-form');
const fileInput = $('ledger-file');
const status = $('ledger-status');
// Amounts such as 1.500 lire that may have lost their thousands separator.
const warning = Object.assign(document.createElement('p'), { id: 'ledger-warning', hidden: true });
status.after(warning);
const progressBar = $('ledger-progress');
const download = $('ledger-download');
const languageTags = ['en', 'nl', 'de', 'fr'];

let file = null;
let proposal = null;
let running = null;
let downloadUrl = null;
let shown = null; // the conversion whose output the link downloads

const captions = () => ledgerColumns[Math.max(0, languageTags.indexOf(document.documentElement.lang))];
const fill = (text, ...values) => values.reduce((t, v, i) => t.replaceAll(`%${i + 1}`, v), text);

// The first part sets the page's language; this part follows it.
function applyCaptions() {
  const column = captions();
  for (const element of document.querySelectorAll('[data-ledger-caption]'))
    element.textContent = column[element.dataset.ledgerCaption];
  showColumns();
  if (status.dataset.text) showStatus(...JSON.parse(status.dataset.text));
  if (warning.dataset.symbol) showWarning(Number(warning.dataset.count), warning.dataset.symbol);
}
new MutationObserver(applyCaptions).observe(document.documentElement, { attributes: true, attributeFilter: ['lang'] });
// This part comes after the first has set the language.
applyCaptions();

// A status given by its caption and values, so that it follows the language.
function showStatus(caption, ...values) {
  status.dataset.text = JSON.stringify([caption, ...values]);
  status.textContent = caption ? fill(captions()[caption], ...values) : values.join('');
}

function showWarning(count, symbol) {
  Object.assign(warning.dataset, { count: String(count), symbol });
  warning.hidden = count === 0;
  warning.textContent = fill(captions().grouped, String(count), symbol, symbol === ',' ? '.' : ',');
}

function header() {
  if (!proposal || proposal.records.length === 0) return [];
  const width = Math.max(...proposal.records.map((r) => r.length));
  return Array.from({ length: width }, (_, i) => ($('ledger-no-header').checked ? String(i + 1) : proposal.records[0][i] ?? String(i + 1)));
}

function setOptions(select, items, chosen) {
  select.replaceChildren(...items.map(([value, text]) => {
    const option = document.createElement('option');
    option.value = value;
    option.textContent = text;
    return option;
  }));
  select.value = chosen;
}

// The column choices and the table, the chosen columns marked.
function showColumns() {
  if (!proposal) return;
  const names = header();
  const amount = $('ledger-amount').value, currency = $('ledger-currency').value;
  setOptions($('ledger-amount'), names.map((name, i) => [String(i), `${i + 1}: ${name}`]), amount);
  setOptions($('ledger-currency'), [['', captions().oneCurrency], ...names.map((name, i) => [String(i), `${i + 1}: ${name}`])], currency);
  $('ledger-from-label').hidden = $('ledger-currency').value !== '';
  const marks = { [$('ledger-amount').value]: 'amount-column', [$('ledger-currency').value]: 'currency-column' };
  const cell = (tag, text, i) => {
    const element = document.createElement(tag);
    element.textContent = text;
    if (marks[String(i)]) element.className = marks[String(i)];
    if (tag === 'th') element.scope = 'col';
    return element;
  };
  const headRow = document.createElement('tr');
  headRow.append(...names.map((name, i) => cell('th', name, i)));
  $('ledger-preview').tHead.replaceChildren(headRow);
  const body = proposal.records.slice($('ledger-no-header').checked ? 0 : 1, ($('ledger-no-header').checked ? 0 : 1) + 20);
  $('ledger-preview').tBodies[0].replaceChildren(...body.map((record) => {
    const row = document.createElement('tr');
    row.append(...names.map((_, i) => cell('td', record[i] ?? '', i)));
    return row;
  }));
}

// A new file gets all proposals; a changed encoding, delimiter or header
// line reads the first lines again with the choices kept.
async function propose(given = {}) {
  proposal = await proposeLedger(file, given);
  $('ledger-encoding').value = proposal.encoding;
  $('ledger-delimiter').value = proposal.delimiter;
  $('ledger-header-line').value = String(proposal.headerLine);
  if (!('delimiter' in given)) {
    $('ledger-decimal').value = proposal.decimalSymbol;
    $('ledger-thousands').value = proposal.thousandsSeparator ?? '';
    $('ledger-no-header').checked = !proposal.header;
  }
  $('ledger-amount').value = '';
  $('ledger-currency').value = '';
  showColumns();
  if (proposal.amountColumn !== null) $('ledger-amount').value = String(proposal.amountColumn);
  $('ledger-currency').value = proposal.currencyColumn === null ? '' : String(proposal.currencyColumn);
  showColumns();
  form.hidden = false;
}

async function chooseFile(chosen) {
  if (!chosen) return;
  running?.cancel();
  file = chosen;
  download.hidden = true;
  $('ledger-failures').replaceChildren();
  showStatus('', '');
  await propose();
}

fileInput.addEventListener('change', () => chooseFile(fileInput.files[0]));
const drop = $('ledger-drop');
drop.addEventListener('dragover', (event) => {
  event.preventDefault();
  drop.classList.add('over');
});
drop.addEventListener('dragleave', () => drop.classList.remove('over'));
drop.addEventListener('drop', (event) => {
  event.preventDefault();
  drop.classList.remove('over');
  chooseFile(event.dataTransfer.files[0]);
});
const again = () => propose({ encoding: $('ledger-encoding').value, delimiter: $('ledger-delimiter').value, headerLine: Number($('ledger-header-line').value) || 1 });
$('ledger-encoding').addEventListener('change', again);
$('ledger-delimiter').addEventListener('change', again);
$('ledger-header-line').addEventListener('change', again);
for (const id of ['ledger-amount', 'ledger-currency', 'ledger-no-header']) $(id).addEventListener('change', showColumns);

function targets() {
  return [...$('ledger-targets').querySelectorAll('input:checked')].map((input) => input.value);
}

// The options of --csv for the choices made.
function options() {
  const route = form.elements['ledger-route'].value;
  const chosen = {
    amount: String(Number($('ledger-amount').value) + 1),
    to: targets().join(','),
    texts: form.elements['ledger-texts'].value,
    delimiter: $('ledger-delimiter').value,
    'decimal-symbol': $('ledger-decimal').value,
    encoding: $('ledger-encoding').value,
    'loose-amounts': $('ledger-loose').checked,
    legal: route === 'legal',
    'round-up': route === 'round-up',
  };
  if ($('ledger-currency').value !== '') chosen.currency = String(Number($('ledger-currency').value) + 1);
  else chosen.from = $('ledger-from').value;
  if ($('ledger-thousands').value !== '') chosen['thousands-separator'] = $('ledger-thousands').value;
  if ($('ledger-no-header').checked) chosen['no-header'] = true;
  else if ($('ledger-header-line').value !== '1') chosen['header-line'] = $('ledger-header-line').value;
  if (route === 'triangulate') chosen.triangulate = $('ledger-triangulate').value;
  return chosen;
}

// konto.csv -> konto-EUR.csv
function outputName(name, codes) {
  const dot = name.lastIndexOf('.');
  const [stem, extension] = dot > 0 ? [name.slice(0, dot), name.slice(dot)] : [name, '.csv'];
  return `${stem}-${codes.map((code) => (code === 'Euro' ? 'EUR' : code)).join('-')}${extension}`;
}

function finish() {
  running = null;
  $('ledger-convert').disabled = false;
  $('ledger-cancel').hidden = true;
  progressBar.hidden = true;
}

form.addEventListener('submit', async (event) => {
  event.preventDefault();
  if (!file || running) return;
  const codes = targets();
  download.hidden = true;
  if (downloadUrl) URL.revokeObjectURL(downloadUrl);
  downloadUrl = null;
  shown?.discard();
  shown = null;
  $('ledger-failures').replaceChildren();
  showWarning(0, '');
  $('ledger-convert').disabled = true;
  $('ledger-cancel').hidden = false;
  progressBar.hidden = false;
  progressBar.value = 0;
  const started = performance.now();
  showStatus('progress', '0', '0', '…');
  running = startLedgerConversion(file, options(), ({ bytes, records, total }) => {
    const done = total > 0 ? bytes / total : 0;
    progressBar.value = done;
    const seconds = (performance.now() - started) / 1000;
    const left = done > 0 ? Math.round((seconds / done) * (1 - done)) : '…';
    showStatus('progress', String(Math.floor(done * 100)), String(records), String(left));
  });
  try {
    const result = await running.result;
    finish();
    showStatus('summary', String(result.records - result.failed), String(result.failed));
    showWarning(result.grouped, $('ledger-decimal').value);
    $('ledger-failures').replaceChildren(...result.failures.slice(0, 10).map(({ record, line }) => {
      const item = document.createElement('li');
      item.dataset.record = String(record);
      item.dataset.line = String(line);
      item.textContent = fill(captions().failure, String(record), String(line));
      return item;
    }));
    shown = result;
    downloadUrl = URL.createObjectURL(result.output);
    download.href = downloadUrl;
    download.download = outputName(file.name, codes);
    download.dataset.bytes = String(result.output.size);
    download.textContent = fill(captions().download, download.download);
    download.hidden = false;
  } catch (error) {
    finish();
    if (error.name === 'AbortError') showStatus('cancelled');
    else if (error.kind === 'space') showStatus('noRoom');
    else showStatus('problem', error.message);
  }
});
$('ledger-cancel').addEventListener('click', () => running?.cancel());

// What a closed page left behind goes once this one has loaded, so that
// it costs the start nothing.
const sweep = () => (self.requestIdleCallback ?? setTimeout)(() => removeStrayOutputs());
if (document.readyState === 'complete') sweep();
else addEventListener('load', sweep, { once: true });
