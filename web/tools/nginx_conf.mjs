// Fills the page's own Content-Security-Policy (its <meta> element, with the
// hashes of the inline script and style) and its preload hints (as a Link
// header) into the nginx site.
// Usage: node nginx_conf.mjs nginx.conf SITE/index.html OUT
import { readFileSync, writeFileSync } from 'node:fs';
import { preloadHeader } from './preload_header.mjs';

const [template, page, out] = process.argv.slice(2);
const html = readFileSync(page, 'utf8');
const policy = /<meta http-equiv="Content-Security-Policy" content="([^"]*)"/.exec(html)?.[1];
const preloads = preloadHeader(html);
if (!policy || /["\\$]/.test(policy + preloads)) {
  console.error(`${page}: no policy or preload hints that an nginx string can hold`);
  process.exit(1);
}
const text = readFileSync(template, 'utf8');
if (!text.includes('@POLICY@') || !text.includes('@PRELOADS@')) {
  console.error(`${template}: no @POLICY@ or @PRELOADS@ to fill in`);
  process.exit(1);
}
writeFileSync(out, text.replaceAll('@POLICY@', policy).replaceAll('@PRELOADS@', preloads));
