// Lays out the page in OUT: its scripts minified, the page's own bundled
// into a module and its ledger part's into a second, the program's icon at
// the sizes the page and an installed page need (maskable too), the style
// sheet, the rows, the Language menu and the English captions filled into
// index.html (so it reads right before any script runs), and the offline
// cache's list of
// files with a version made from their bytes. Nothing ships that the page
// or a script that imports ambimint.js does not load.
// Usage: node lay_out_site.mjs SITE ICON.svg BUILT OUT   (BUILT holds core.js,
// core.wasm and captions.js)
import { createHash } from 'node:crypto';
import { execFileSync } from 'node:child_process';
import { copyFileSync, mkdirSync, mkdtempSync, readdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { decimalSymbolTable } from './decimal_symbols.mjs';

const [site, icon, built, out] = process.argv.slice(2);
mkdirSync(out, { recursive: true });
const { design, pageColumns, ledgerColumns, languageItems, languageTags, languageMenu, currencies } = await import(
  // As a data URL: a plain .js file is a module to the browser, and to node
  // only where it guesses so (not node 18).
  `data:text/javascript;base64,${readFileSync(join(built, 'captions.js')).toString('base64')}`);

const esbuild = (...args) => execFileSync('esbuild', [...args, '--log-level=warning']);
const minified = (file) => esbuild(file, '--minify');
// The page's script as one module: each module costs the browser a turn
// before the page can start. Its ledger part is a second, loaded once the
// page has; the code both call to convert a ledger is copied into each (it
// keeps no state of its own). The ledger's worker and the script interface
// for other pages share the core's glue, as a file of its own. The modules
// are bundled where they import each other as the site's files.
const staging = mkdtempSync(join(tmpdir(), 'ambimint-site-'));
try {
  for (const name of readdirSync(site)) if (name.endsWith('.js')) copyFileSync(join(site, name), join(staging, name));
  copyFileSync(join(built, 'core.js'), join(staging, 'core.js'));
  // The caption tables are plain data: marked so, each module keeps only
  // the tables it uses.
  const { comma, differing } = decimalSymbolTable();
  writeFileSync(join(staging, 'decimal-symbols.js'), `export const commaLanguages = new Set(${JSON.stringify(comma)});\n`
    + `export const differingLocales = new Set(${JSON.stringify(differing)});\n`);
  writeFileSync(join(staging, 'captions.js'),
    readFileSync(join(built, 'captions.js'), 'utf8').replaceAll('Object.freeze(', '/* @__PURE__ */ Object.freeze('));
  esbuild(join(staging, 'app.js'), '--bundle', '--format=esm', '--minify', '--external:./ledger-page.js',
    `--outfile=${join(out, 'page.js')}`);
  esbuild(join(staging, 'ledger-page.js'), '--bundle', '--format=esm', '--minify', `--outfile=${join(out, 'ledger-page.js')}`);
  esbuild(join(staging, 'ambimint.js'), '--bundle', '--format=esm', '--minify', '--external:./core.js',
    `--outfile=${join(out, 'ambimint.js')}`);
} finally {
  rmSync(staging, { recursive: true, force: true });
}
writeFileSync(join(out, 'core.js'), minified(join(built, 'core.js')));
copyFileSync(join(built, 'core.wasm'), join(out, 'core.wasm'));
for (const name of ['ledger-worker.js']) writeFileSync(join(out, name), minified(join(site, name)));
writeFileSync(join(out, 'manifest.webmanifest'), JSON.stringify(JSON.parse(readFileSync(join(site, 'manifest.webmanifest'), 'utf8'))));

// The program's one drawing, rendered at the sizes the page (1x to 3x, and
// the home screen of Safari's engine) and an installed page (Android's
// densities, its splash screen) ask for; the maskable ones, which a
// launcher may crop to any shape, as the drawing scaled into the safe zone
// (a circle of 40 % of the size) on a full background of the page's theme
// colour. Then made small: their few flat colours fit a palette (pngquant
// keeps the original where they would not), and zopfli packs what is left.
const drawing = readFileSync(icon, 'utf8');
const inner = drawing.slice(drawing.indexOf('>', drawing.indexOf('<svg')) + 1, drawing.lastIndexOf('</svg>'));
const maskable = '<svg xmlns="http://www.w3.org/2000/svg" width="256" height="256" viewBox="0 0 256 256">'
  + '<rect width="256" height="256" fill="#0b5cad"/>'
  + `<svg x="32" y="32" width="192" height="192" viewBox="0 0 256 256">${inner}</svg></svg>`;
const plainIcons = [32, 48, 64, 72, 96, 144, 180, 192, 512].map((size) => [size, size === 32 ? 'ambimint.png' : `ambimint-${size}.png`, drawing]);
const maskableIcons = [192, 512].map((size) => [size, `ambimint-maskable-${size}.png`, maskable]);
const icons = [...plainIcons, ...maskableIcons];
for (const [size, name, svg] of icons) {
  const file = join(out, name);
  execFileSync('rsvg-convert', ['--width', `${size}`, '--height', `${size}`, '--output', file], { input: svg });
  try {
    execFileSync('pngquant', ['--quality=90-100', '--speed=1', '--strip', '--force', '--output', file, file]);
  } catch (error) {
    if (error.status !== 99) throw error;  // 99: not at that quality; the original stays
  }
  execFileSync('zopflipng', ['-y', '-m', file, file], { stdio: 'ignore' });
}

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
// The Language menu as the window's: each language named in itself.
const languages = languageMenu.map((language) => `
        <option value="${language}" lang="${escape(languageTags[language])}">${escape(plain(languageItems[language]))}</option>`)
  .join('') + '\n      ';
const options = currencies.map((code) => `<option>${escape(code)}</option>`).join('');

const targets = currencies.map((code) => `<label class="check"><input type="checkbox" value="${escape(code)}"${code === 'Euro' ? ' checked' : ''}> ${escape(code)}</label>`).join('\n      ');
let page = readFileSync(join(site, 'index.html'), 'utf8').replace('<!--rows-->', rows).replaceAll('<!--currencies-->', options)
  .replace('<!--targets-->', targets).replace('<!--languages-->', languages);
page = page.replace(/(<[^>]*\bdata-caption="(\w+)"[^>]*>)[^<]*/g, (_, tag, row) => tag + escape(plain(design[row])));
page = page.replace(/(<[^>]*\bdata-page-caption="(\w+)"[^>]*>)[^<]*/g, (_, tag, row) => tag + escape(pageColumns[0][row]));
page = page.replace(/(<[^>]*\bdata-ledger-caption="(\w+)"[^>]*>)[^<]*/g, (_, tag, row) => tag + escape(ledgerColumns[0][row]));
// The markup's indentation dropped: a run of white space between two tags
// stays one line break, which reads as it did.
page = page.replace(/>\s*\n\s*</g, '>\n<');
// The head's inline script and style sheet, each allowed by its hash alone.
// The style sheet in the page, not a file of its own: the page's module
// would wait for that file before it ran.
const early = minified(join(site, 'early.js')).toString().trim();
const style = minified(join(site, 'style.css')).toString().trim();
const hashOf = (text) => `'sha256-${createHash('sha256').update(text).digest('base64')}'`;
page = page.replace('<!--early-->', () => early).replace('@EARLY_HASH@', hashOf(early))
  .replace('<!--style-->', () => style).replace('@STYLE_HASH@', hashOf(style));
writeFileSync(join(out, 'index.html'), page);

// The offline list is what the site ships; what earlier layouts made and it
// no longer ships goes (only those: OUT may hold other files).
const shipped = ['index.html', 'page.js', 'ledger-page.js', 'core.js', 'core.wasm', 'ambimint.js', 'ledger-worker.js',
  'manifest.webmanifest', ...icons.map(([, name]) => name)];
for (const name of ['app.js', 'captions.js', 'locale.js', 'copy.svg', 'ledger-conversion.js', 'ledger.js', 'ledger.wasm', 'style.css'])
  rmSync(join(out, name), { force: true });
const files = [...shipped].sort();
const hash = createHash('sha256');
for (const name of files) hash.update(name).update(readFileSync(join(out, name)));
const worker = readFileSync(join(site, 'sw.js'), 'utf8')
  .replace('@VERSION@', `ambimint-${hash.digest('hex').slice(0, 16)}`)
  .replace('@FILES@', JSON.stringify(['./', ...files]));
writeFileSync(join(out, 'sw.js'), execFileSync('esbuild', ['--minify', '--loader=js', '--log-level=warning'], { input: worker }));
