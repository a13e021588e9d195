// Lays out the page in OUT: the static files of SITE, the program's icon at
// the sizes an installed page needs, the rows and the English captions
// filled into index.html (so it reads right before any script runs), and
// the offline cache's list of files with a version made from their bytes.
// Usage: node lay_out_site.mjs SITE ICON.svg OUT   (OUT already holds core.* and captions.js;
// esbuild makes the page's one module)
import { createHash } from 'node:crypto';
import { execFileSync } from 'node:child_process';
import { copyFileSync, readdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';

const [site, icon, out] = process.argv.slice(2);
const { design, pageColumns, ledgerColumns, languageItems, currencies } = await import(
  // As a data URL: a plain .js file is a module to the browser, and to node
  // only where it guesses so (not node 18).
  `data:text/javascript;base64,${readFileSync(join(out, 'captions.js')).toString('base64')}`);

for (const name of readdirSync(site)) if (!['index.html', 'sw.js', 'early.js'].includes(name)) copyFileSync(join(site, name), join(out, name));
// The page's script as one module: its four modules each cost the browser
// a turn before the page could start. The modules stay for pages that
// import ambimint.js.
execFileSync('esbuild', [join(out, 'app.js'), '--bundle', '--format=esm', '--minify', '--log-level=warning', `--outfile=${join(out, 'page.js')}`]);
rmSync(join(out, 'app.js'));
// The program's one drawing, rendered at the sizes the page and an
// installed page ask for.
for (const [size, name] of [[32, 'ambimint.png'], [192, 'ambimint-192.png'], [512, 'ambimint-512.png']])
  execFileSync('rsvg-convert', ['--width', `${size}`, '--height', `${size}`, '--output', join(out, name), icon]);

const escape = (text) => text.replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/>/g, '&gt;').replace(/"/g, '&quot;');
const plain = (caption) => caption.replace(/&(.)/g, '$1');
const rowCodes = ['Euro', 'ATS', 'BEF', 'DEM', 'ESP', 'FIM', 'FRF', 'IEP', 'ITL', 'LUF', 'NLG', 'PTE'];
const rows = rowCodes.map((code, i) => `
      <tr>
        <td class="copy-cell"><input type="radio" name="row" id="select-${code}" value="${i}"${i === 0 ? ' checked' : ''}><button type="button" class="copy" data-row="${i}" aria-labelledby="copy-word name-${code}"></button></td>
        <th scope="row" id="name-${code}"><label for="select-${code}" data-caption="${code}">${escape(plain(design[code]))}</label></th>
        <td class="value" id="val-${code}">0</td>
        <td class="rounded" id="rnd-${code}">0</td>
      </tr>`).join('');
const options = currencies.map((code) => `<option>${escape(code)}</option>`).join('');

const targets = currencies.map((code) => `<label class="check"><input type="checkbox" value="${escape(code)}"${code === 'Euro' ? ' checked' : ''}> ${escape(code)}</label>`).join('\n      ');
let page = readFileSync(join(site, 'index.html'), 'utf8').replace('<!--rows-->', rows).replaceAll('<!--currencies-->', options)
  .replace('<!--targets-->', targets);
page = page.replace(/(<[^>]*\bdata-caption="(\w+)"[^>]*>)[^<]*/g, (_, tag, row) => tag + escape(plain(design[row])));
page = page.replace(/(<[^>]*\bdata-page-caption="(\w+)"[^>]*>)[^<]*/g, (_, tag, row) => tag + escape(pageColumns[0][row]));
page = page.replace(/(<[^>]*\bdata-ledger-caption="(\w+)"[^>]*>)[^<]*/g, (_, tag, row) => tag + escape(ledgerColumns[0][row]));
page = page.replace(/(<option[^>]*\bdata-item="(\d)"[^>]*>)[^<]*/g, (_, tag, language) => tag + escape(plain(languageItems[Number(language)])));
// The head's one inline script, allowed by its hash alone.
const early = readFileSync(join(site, 'early.js'), 'utf8');
const earlyHash = `'sha256-${createHash('sha256').update(early).digest('base64')}'`;
page = page.replace('<!--early-->', () => early).replace('@EARLY_HASH@', earlyHash);
writeFileSync(join(out, 'index.html'), page);

const files = readdirSync(out).filter((name) => name !== 'sw.js').sort();
const hash = createHash('sha256');
for (const name of files) hash.update(name).update(readFileSync(join(out, name)));
const worker = readFileSync(join(site, 'sw.js'), 'utf8')
  .replace('@VERSION@', `ambimint-${hash.digest('hex').slice(0, 16)}`)
  .replace('@FILES@', JSON.stringify(['./', ...files]));
writeFileSync(join(out, 'sw.js'), worker);
