// Fills the page's own Content-Security-Policy (its <meta> element, with the
// hashes of the inline script and style) into the nginx site.
// Usage: node nginx_conf.mjs nginx.conf SITE/index.html OUT
import { readFileSync, writeFileSync } from 'node:fs';

const [template, page, out] = process.argv.slice(2);
const policy = /<meta http-equiv="Content-Security-Policy" content="([^"]*)"/.exec(readFileSync(page, 'utf8'))?.[1];
if (!policy || /["\\$]/.test(policy)) {
  console.error(`${page}: no policy that an nginx string can hold`);
  process.exit(1);
}
const text = readFileSync(template, 'utf8');
if (!text.includes('@POLICY@')) {
  console.error(`${template}: no @POLICY@ to fill in`);
  process.exit(1);
}
writeFileSync(out, text.replaceAll('@POLICY@', policy));
