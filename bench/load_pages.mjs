// What both load benchmarks share: the blank page they measure the page
// against, the marks a load leaves, and the amount typed as a keyboard
// types it.
import { mkdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';

// A blank page that instantiates an empty wasm module, in DIR/blank/. Its
// script is a file, as the site's policy wants of a script it has no hash for.
// Beside it, typed.html: one box, focused with its 0 selected, whose form
// shows the typed text as the page's first result.
export function writeBlankPage(dir) {
  mkdirSync(join(dir, 'blank'));
  writeFileSync(join(dir, 'blank/index.html'), '<!doctype html><html lang="en"><head><meta charset="utf-8"><title>blank</title><script src="blank.js"></script></head><body></body></html>');
  writeFileSync(join(dir, 'blank/blank.js'), "WebAssembly.instantiateStreaming(fetch('empty.wasm')).then(() => { window.doneAt = performance.now(); });");
  writeFileSync(join(dir, 'blank/empty.wasm'), Buffer.from([0, 0x61, 0x73, 0x6d, 1, 0, 0, 0]));
  writeFileSync(join(dir, 'blank/typed.html'), '<!doctype html><html lang="en"><head><meta charset="utf-8"><title>typed</title>'
    + '<script type="module" src="typed.js"></script></head><body><form id="form"><input id="amount" value="0" aria-label="Amount"></form>'
    + '<p id="val-Euro">0</p></body></html>');
  writeFileSync(join(dir, 'blank/typed.js'), "const amount = document.getElementById('amount');\n"
    + 'amount.focus();\namount.select();\n'
    + "document.getElementById('form').addEventListener('submit', (event) => {\n"
    + "  event.preventDefault();\n  document.getElementById('val-Euro').textContent = amount.value;\n});\n");
}

// Run in the page before its own scripts (evaluateOnNewDocument): the time
// of parsing, of readiness, of the first key and of the first result.
export function markLoad() {
  const at = (name) => { window.marks[name] ??= performance.now(); };
  window.marks = {};
  document.addEventListener('DOMContentLoaded', () => {
    at('parsed');
    const cell = document.getElementById('val-Euro');
    if (cell) new MutationObserver(() => at('result')).observe(cell, { childList: true, characterData: true, subtree: true });
    if (document.body.dataset.ready !== undefined) at('ready');
    new MutationObserver(() => at('ready')).observe(document.body, { attributes: true, attributeFilter: ['data-ready'] });
  });
  addEventListener('keydown', () => at('key'), true);
}

// "100" and Enter, each key pressed and released, all sent at once: a
// person's keyboard does not wait for the page to take one key before the
// next, as puppeteer's typing does.
const keys = [...'100'].map((digit) => ({ key: digit, code: `Digit${digit}`, windowsVirtualKeyCode: digit.charCodeAt(0), text: digit }))
  .concat({ key: 'Enter', code: 'Enter', windowsVirtualKeyCode: 13, text: '\r' });
export const typeAmount = (session) => Promise.all(keys.flatMap(({ text, ...key }) => [
  session.send('Input.dispatchKeyEvent', { type: 'keyDown', ...key, text, unmodifiedText: text }),
  session.send('Input.dispatchKeyEvent', { type: 'keyUp', ...key }),
]));
