// Lighthouse's scores for the built site, served by nginx as in use, on its
// mobile and its desktop preset, in Debian's Chromium. A figure, not a test:
// its performance score follows the machine's speed.
// Usage: node bench/lighthouse.mjs [RUNS]   (after `bash scripts/dev web
// --no-serve`, `npm ci` in tests/web and in bench/lighthouse; CHROME_PATH
// picks another Chromium). Each preset runs RUNS times from a fresh profile;
// the lowest score of each category is printed, and the audits that cost a
// point.
import { createRequire } from 'node:module';
import { join } from 'node:path';
import { repo, startServer } from '../tests/web/harness.mjs';

const runs = Number(process.argv[2] ?? 3);
const require = createRequire(join(repo, 'bench/lighthouse/package.json'));
const { default: lighthouse, desktopConfig } = await import(require.resolve('lighthouse'));
const chromeLauncher = await import(require.resolve('chrome-launcher'));

const server = await startServer();
const chromePath = process.env.CHROME_PATH ?? '/usr/bin/chromium';
let low = 100;
try {
  for (const [preset, config] of [['mobile', undefined], ['desktop', desktopConfig]]) {
    const lowest = {}, lost = new Set();
    for (let run = 0; run < runs; ++run) {
      const chrome = await chromeLauncher.launch({ chromePath,
        chromeFlags: ['--headless=new', '--no-sandbox', '--no-first-run', '--disable-background-networking',
          '--disable-component-update', '--disable-sync'] });
      try {
        const { lhr } = await lighthouse(`${server.origin}/`, { port: chrome.port, output: 'json', logLevel: 'error' }, config);
        for (const [id, category] of Object.entries(lhr.categories)) {
          const score = Math.round(category.score * 100);
          lowest[id] = Math.min(lowest[id] ?? 100, score);
          for (const ref of category.auditRefs) {
            const audit = lhr.audits[ref.id];
            if (ref.weight > 0 && audit.score !== null && audit.score < 1) lost.add(`${id}: ${ref.id} (${audit.displayValue ?? audit.score})`);
          }
        }
      } finally {
        await chrome.kill();
      }
    }
    console.log(`${preset.padEnd(8)} ${Object.entries(lowest).map(([id, score]) => `${id} ${score}`).join(', ')}`);
    for (const line of [...lost].sort()) console.log(`         ${line}`);
    low = Math.min(low, ...Object.values(lowest));
  }
} finally {
  server.stop();
}
console.log(`lowest: ${low}`);
