// The page's second part: a ledger chosen or dropped, the options its first
// lines suggest shown with its first records, the conversion in a worker
// with its progress, and the converted file to download.
import { columns, languageTags, ledgerColumns } from './captions.js';
import { canStreamDownloads, kKeptInput, proposeLedger, removeStrayOutputs, startLedgerConversion } from './ledger-conversion.js';

const $ = (id) => document.getElementById(id);
const form = $('ledger-form');
const fileInput = $('ledger-file');
const status = $('ledger-status');
// Amounts such as 1.500 lire that may have lost their thousands separator.
const warning = Object.assign(document.createElement('p'), { id: 'ledger-warning', hidden: true });
status.after(warning);
const progressBar = $('ledger-progress');
const download = $('ledger-download');
const fileStatus = $('ledger-file-status');
const convertButton = $('ledger-convert');
const cancelButton = $('ledger-cancel');

let file = null;
let proposal = null;
let running = null;
let downloadUrl = null;
let shown = null; // the conversion whose output the link downloads
let reading = null; // the re-read of the file under way, until its proposals are shown
let readings = 0;
let streaming = null; // a conversion again, into the link's download
// Whether the chosen file's output can go straight into its download: asked
// on choosing it, so that Convert starts the download while its click counts.
let streamable = Promise.resolve(false);

const language = () => Math.max(0, languageTags.indexOf(document.documentElement.lang));
const captions = () => ledgerColumns[language()];
const fill = (text, ...values) => values.reduce((t, v, i) => t.replaceAll(`%${i + 1}`, v), text);
// A caption "one|other" in the form the count takes in the page's language.
function counted(text, count) {
  const [one, other = one] = text.split('|');
  return new Intl.PluralRules(languageTags[language()]).select(Number(count)) === 'one' ? one : other;
}
// Which value of a status counts, where its caption has plural forms.
const countAt = { progress: 1, summary: 0 };

// The first part sets the page's language; this part follows it.
function applyCaptions() {
  const column = captions();
  for (const element of document.querySelectorAll('[data-ledger-caption]'))
    element.textContent = column[element.dataset.ledgerCaption];
  progressBar.setAttribute('aria-label', column.progressLabel);
  showColumns();
  if (status.dataset.text) showStatus(...JSON.parse(status.dataset.text));
  if (fileStatus.dataset.text) showFileStatus(...JSON.parse(fileStatus.dataset.text));
  for (const item of $('ledger-failures').children) item.textContent = failureText(JSON.parse(item.dataset.failure));
  if (warning.dataset.symbol) showWarning(Number(warning.dataset.count), warning.dataset.symbol);
  if (download.dataset.caption) download.textContent = captionText(download.dataset.caption, download.download);
}
new MutationObserver(applyCaptions).observe(document.documentElement, { attributes: true, attributeFilter: ['lang'] });
// This part comes after the first has set the language.
applyCaptions();

// A status given by its caption and values, so that it follows the language.
function captionText(caption, ...values) {
  if (!caption) return values.join('');
  const text = captions()[caption] ?? columns[language()][caption];
  return fill(caption in countAt ? counted(text, values[countAt[caption]]) : text, ...values);
}
function showStatus(caption, ...values) {
  status.dataset.text = JSON.stringify([caption, ...values]);
  status.textContent = captionText(caption, ...values);
}
// What is said of the file itself, where there is no form to show.
function showFileStatus(caption, ...values) {
  if (caption) fileStatus.dataset.text = JSON.stringify([caption, ...values]);
  else delete fileStatus.dataset.text;
  fileStatus.textContent = caption ? captionText(caption, ...values) : '';
}

// The tool's messages by its options, in the page's own words: each a
// caption with the values the message gives. The page's options are
// checked before a conversion starts, so that most of these are rare.
const problems = [
  [/^--(?:delimiter|thousands-separator|amount|currency): '(.*)' cannot be written in (.+)$/s, 'notInEncoding'],
  [/^the header already has a column '(.*)'$/s, 'columnExists'],
  [/^line (\d+) is not valid (.+); --encoding names the file's encoding(; the output ends before line \d+)?$/, 'notEncoded'],
  [/^the lines before the header are longer than (\d+) bytes$/, 'preambleTooLong'],
  [/^the header is longer than (\d+) bytes$/, 'headerTooLong'],
  [/^the header has more than (\d+) columns$/, 'tooManyColumns'],
  [/^--amount and --currency name the same column$/, 'sameColumn'],
  [/^--thousands-separator and the decimal symbol must differ$/, 'sameMarks'],
  [/^--header-line /, 'badHeaderLine'],
  [/^--triangulate /, 'badDecimals'],
  [/^(?:--csv needs --to |--to: unknown currency '')/, 'noTargets'],
  [/^--csv needs --amount /, 'noAmountColumn'],
];
// A record's reason, as the error column gives it, in the page's words.
const reasons = [
  [/^Not a valid value\.$/, 'invalidValue'],  // the window's own caption
  [/^Floating point overflow\.$/, 'reasonOverflow'],
  [/^A quoted field is not closed\.$/, 'reasonUnclosedQuote'],
  [/^The record has no amount field\.$/, 'reasonNoAmount'],
  [/^The record has no currency field\.$/, 'reasonNoCurrency'],
  [/^Field too long \(over (\d+) bytes\)\.$/, 'reasonFieldTooLong'],
  [/^The record is longer than (\d+) bytes\.$/, 'reasonRecordTooLong'],
  [/^Unknown currency; /, 'reasonUnknownCurrency'],
  [/^The amount's currency \((\w+)\) is not the record's \((\w+)\)\.$/, 'reasonOtherCurrency'],
  [/^The record has (\d+) fields, more than (?:the header's|the first record's) (\d+)\.$/, 'reasonTooManyFields'],
];
// [caption, ...values] for a message, or null where none says it.
function inOwnWords(table, message) {
  for (const [pattern, caption] of table) {
    const found = pattern.exec(message);
    if (found) return [caption, ...found.slice(1)];
  }
  return null;
}
function failureText({ record, line, reason }) {
  const own = inOwnWords(reasons, reason);
  return fill(captions().failure, String(record), String(line), own ? captionText(...own) : reason);
}

function showWarning(count, symbol) {
  Object.assign(warning.dataset, { count: String(count), symbol });
  warning.hidden = count === 0;
  warning.textContent = fill(counted(captions().grouped, count), String(count), symbol, symbol === ',' ? '.' : ',');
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
// The latest re-read wins; until its proposals are shown no conversion
// starts (see settled).
function propose(given = {}) {
  const ticket = ++readings;
  form.setAttribute('aria-busy', 'true');
  const read = proposeLedger(file, given).then((next) => {
    if (ticket === readings) show(next, given);
  }).finally(() => {
    if (ticket !== readings) return;
    reading = null;
    form.removeAttribute('aria-busy');
  });
  reading = read;
  return read;
}

function show(next, given) {
  proposal = next;
  // A header line given stays as given, also past the lines the proposals
  // read (which then have no header to show).
  if (given.headerLine) proposal.headerLine = given.headerLine;
  $('ledger-encoding').value = proposal.encoding;
  $('ledger-delimiter').value = proposal.delimiter;
  $('ledger-header-line').value = String(proposal.headerLine);
  if (!('delimiter' in given)) {
    $('ledger-decimal').value = proposal.decimalSymbol;
    $('ledger-thousands').value = proposal.thousandsSeparator ?? '';
    $('ledger-no-header').checked = !proposal.header;
    $('ledger-loose').checked = proposal.looseAmounts;
    if (proposal.fromCurrency) $('ledger-from').value = proposal.fromCurrency;
  }
  $('ledger-amount').value = '';
  $('ledger-currency').value = '';
  showColumns();
  if (proposal.amountColumn !== null) $('ledger-amount').value = String(proposal.amountColumn);
  $('ledger-currency').value = proposal.currencyColumn === null ? '' : String(proposal.currencyColumn);
  showColumns();
  shownWith = choicesShown();
  form.hidden = false;
  // A header line past the file's end has nothing to convert.
  if (pastTheEnd()) showStatus('noHeaderLine', String(proposal.headerLine));
  else if (status.dataset.text && JSON.parse(status.dataset.text)[0] === 'noHeaderLine') showStatus('', '');
}

const pastTheEnd = () => proposal.records.length === 0 && proposal.whole;

// The header line as typed, or null where it is not a line number.
function headerLineTyped() {
  const typed = $('ledger-header-line').value.trim();
  return /^[1-9]\d{0,5}$/.test(typed) ? Number(typed) : null;
}

// The choices the shown columns were read with, and whether those shown
// now differ: a header line typed, say, with no change event yet.
let shownWith = '';
const choicesShown = () => JSON.stringify([$('ledger-encoding').value, $('ledger-delimiter').value, headerLineTyped()]);
const readWithOtherChoices = () => choicesShown() !== shownWith;

// Resolves once no re-read is under way, to whether the columns shown are
// those of the choices shown (a re-read that failed leaves them not).
async function settled() {
  for (let tries = 0; ; ) {
    if (reading) await reading.catch(() => {});
    else if (proposal && headerLineTyped() !== null && readWithOtherChoices() && tries++ === 0) await again().catch(() => {});
    else return proposal !== null && !readWithOtherChoices();
  }
}

async function chooseFile(chosen) {
  if (!chosen) return;
  running?.cancel();
  file = chosen;
  download.hidden = true;
  $('ledger-failures').replaceChildren();
  showStatus('', '');
  showFileStatus('');
  if (chosen.size === 0) {
    ++readings;  // a re-read of the file before still under way is not shown
    reading = null;
    form.removeAttribute('aria-busy');
    proposal = null;
    form.hidden = true;
    showFileStatus('emptyFile', chosen.name);
    return;
  }
  streamable = chosen.size > kKeptInput ? canStreamDownloads() : Promise.resolve(false);
  try {
    await propose();
    // Said before Convert: where nothing can stream, a large output is kept
    // in the origin's storage, which a private window holds in memory.
    if (file === chosen && chosen.size > kKeptInput && !(await streamable)) showStatus('privateLimit');
  } catch {
    form.hidden = true;
    showFileStatus('unreadable');
  }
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
function again() {
  const headerLine = headerLineTyped();
  if (headerLine === null) {
    showStatus('badHeaderLine');
    return Promise.resolve();
  }
  return propose({ encoding: $('ledger-encoding').value, delimiter: $('ledger-delimiter').value, headerLine });
}
for (const id of ['ledger-encoding', 'ledger-delimiter', 'ledger-header-line'])
  $(id).addEventListener('change', () => again().catch(() => showStatus('unreadable')));
for (const id of ['ledger-amount', 'ledger-currency', 'ledger-no-header']) $(id).addEventListener('change', showColumns);

function targets() {
  return [...$('ledger-targets').querySelectorAll('input:checked')].map((input) => input.value);
}

// The caption of what keeps the choices shown from being converted, or null.
function refusal() {
  if (pastTheEnd()) return ['noHeaderLine', String(proposal.headerLine)];
  if ($('ledger-amount').value === '') return ['noAmountColumn'];
  if ($('ledger-amount').value === $('ledger-currency').value) return ['sameColumn'];
  if (targets().length === 0) return ['noTargets'];
  if ($('ledger-thousands').value === $('ledger-decimal').value) return ['sameMarks'];
  if (headerLineTyped() === null && !$('ledger-no-header').checked) return ['badHeaderLine'];
  const decimals = $('ledger-triangulate').value.trim();
  if (form.elements['ledger-route'].value === 'triangulate' && !(/^\d{1,4}$/.test(decimals) && decimals >= 3 && decimals <= 1000))
    return ['badDecimals'];
  return null;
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
  else if (proposal.headerLine !== 1) chosen['header-line'] = String(proposal.headerLine);
  if (route === 'triangulate') chosen.triangulate = String(Number($('ledger-triangulate').value.trim()));
  return chosen;
}

// konto.csv -> konto-EUR.csv
function outputName(name, codes) {
  const dot = name.lastIndexOf('.');
  const [stem, extension] = dot > 0 ? [name.slice(0, dot), name.slice(dot)] : [name, '.csv'];
  return `${stem}-${codes.map((code) => (code === 'Euro' ? 'EUR' : code)).join('-')}${extension}`;
}

// Convert and Cancel take turns; focus on the one going moves to `next`.
function finish(next) {
  const focused = document.activeElement === cancelButton || document.activeElement === convertButton ||
    document.activeElement === document.body;
  running = null;
  convertButton.disabled = false;
  cancelButton.hidden = true;
  progressBar.hidden = true;
  if (focused) (next.hidden ? convertButton : next).focus();
}

// The status while converting: said at most every tenth of the file or
// every five seconds, so that a screen reader is not kept talking; the
// progress bar follows every step.
function progressReporter() {
  const started = performance.now();
  let saidAt = started, saidTenth = 0;
  showStatus('progress', '0', '0', '…');
  return ({ bytes, records, total }) => {
    const done = total > 0 ? bytes / total : 0;
    progressBar.value = done;
    const now = performance.now();
    const tenth = Math.floor(done * 10);
    if (tenth <= saidTenth && now - saidAt < 5000) return;
    saidAt = now;
    saidTenth = tenth;
    const seconds = (now - started) / 1000;
    const left = done > 0 ? Math.round((seconds / done) * (1 - done)) : '…';
    showStatus('progress', String(Math.floor(done * 100)), String(records), String(left));
  };
}

let submitting = false;
form.addEventListener('submit', async (event) => {
  event.preventDefault();
  if (!file || running || submitting) return;
  // Enter in the header line starts its re-read and submits at once: the
  // conversion takes the columns of that line, once they are shown.
  submitting = true;
  let current, stream;
  try {
    current = await settled();
    // A large output goes straight into its download where it can (the
    // service worker may have taken over since the file was chosen).
    stream = (await streamable) || (file.size > kKeptInput && await canStreamDownloads());
  } finally {
    submitting = false;
  }
  if (!proposal || running) return;
  const refused = headerLineTyped() === null && !$('ledger-no-header').checked ? ['badHeaderLine']
    : current ? refusal() : ['unreadable'];
  if (refused) {
    showStatus(...refused);
    return;
  }
  const codes = targets();
  download.hidden = true;
  if (downloadUrl) URL.revokeObjectURL(downloadUrl);
  downloadUrl = null;
  shown?.discard();
  shown = null;
  streaming?.cancel();
  streaming = null;
  $('ledger-failures').replaceChildren();
  showWarning(0, '');
  const focusOnConvert = document.activeElement === convertButton;
  convertButton.disabled = true;
  cancelButton.hidden = false;
  if (focusOnConvert) cancelButton.focus();
  progressBar.hidden = false;
  progressBar.value = 0;
  const chosen = options();
  const name = outputName(file.name, codes);
  running = startLedgerConversion(file, chosen, progressReporter(), stream ? { output: 'stream', name } : {});
  try {
    const result = await running.result;
    showStatus('summary', String(result.records - result.failed), String(result.failed));
    showWarning(result.grouped, $('ledger-decimal').value);
    $('ledger-failures').replaceChildren(...result.failures.slice(0, 10).map((failure) => {
      const item = document.createElement('li');
      item.dataset.record = String(failure.record);
      item.dataset.line = String(failure.line);
      item.dataset.failure = JSON.stringify(failure);
      item.textContent = failureText(failure);
      return item;
    }));
    // A streamed output is in the downloads already: the link converts
    // again, and says so.
    shown = stream ? { ...result, input: file, options: chosen } : result;
    downloadUrl = stream ? null : URL.createObjectURL(result.output);
    download.href = downloadUrl ?? '#';
    download.download = name;
    download.dataset.bytes = String(stream ? result.bytes : result.output.size);
    download.dataset.caption = stream ? 'downloadAgain' : 'download';
    download.textContent = captionText(download.dataset.caption, download.download);
    download.hidden = false;
    finish(download);
  } catch (error) {
    finish(convertButton);
    if (error.name === 'AbortError') showStatus('cancelled');
    else if (error.kind === 'cancelled') showStatus('downloadCancelled');
    else if (error.kind === 'space') showStatus(file.size > kKeptInput ? 'noRoomPrivate' : 'noRoom');
    else if (error.kind === 'unreadable') showStatus('unreadable');
    else {
      const own = inOwnWords(problems, error.message);
      if (own) showStatus(...own);
      else showStatus('problem', error.message);
    }
  }
});
cancelButton.addEventListener('click', () => running?.cancel());

// A large output went straight into its download: the link converts again
// into another, which the browser shows as it grows.
download.addEventListener('click', async (event) => {
  if (!shown?.input) return;
  event.preventDefault();
  if (streaming) return;
  const { input, options: chosen } = shown;
  progressBar.hidden = false;
  progressBar.value = 0;
  streaming = startLedgerConversion(input, chosen, ({ bytes, total }) => {
    progressBar.value = total > 0 ? bytes / total : 0;
  }, { output: 'stream', name: download.download });
  const own = streaming;
  try {
    await own.result;
  } catch (error) {
    if (error.name === 'AbortError') return;
    if (error.kind === 'cancelled') showStatus('downloadCancelled');
    else if (error.kind === 'unreadable') showStatus('unreadable');
    else showStatus(...(inOwnWords(problems, error.message) ?? ['problem', error.message]));
  } finally {
    if (streaming === own) {
      streaming = null;
      if (!running) progressBar.hidden = true;
    }
  }
});

// What a closed page left behind goes once this one has loaded, so that
// it costs the start nothing.
const sweep = () => (self.requestIdleCallback ?? setTimeout)(() => removeStrayOutputs());
if (document.readyState === 'complete') sweep();
else addEventListener('load', sweep, { once: true });
