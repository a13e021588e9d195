// A real Chromium, headless, on the page served from the loopback address;
// every request any page makes is recorded, so a test can see that none
// left the page's own origin.
import { spawn } from 'node:child_process';
import { chownSync, closeSync, cpSync, existsSync, mkdtempSync, openSync, readFileSync, readdirSync, rmSync, writeFileSync, writeSync } from 'node:fs';
import { connect, createServer as createNetServer } from 'node:net';
import { tmpdir } from 'node:os';
import { once } from 'node:events';
import { createInterface } from 'node:readline';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import puppeteer from 'puppeteer-core';

const here = dirname(fileURLToPath(import.meta.url));
export const repo = resolve(here, '../..');
export const site = resolve(process.env.AMBIMINT_SITE ?? join(repo, 'build-web/site'));
export const artifacts = resolve(process.env.AMBIMINT_ARTIFACTS ?? join(repo, 'build/tests/artifacts/web'));

// The built site is served as it is in use: by Debian's nginx with the
// project's own site file (build-web/nginx.conf, beside the site), on a free
// loopback port, as an unprivileged user (nobody, when the tests run as
// root), from a copy of the site in a private folder that user can read.
// Any other folder (the benchmarks' blank pages) is served by serve.mjs.
export async function startServer(folder = site) {
  if (folder === site) return startNginx(folder, join(folder, '..', 'nginx.conf'));
  const server = spawn(process.execPath, [join(repo, 'web/tools/serve.mjs'), folder, '0'], {
    stdio: ['ignore', 'pipe', 'inherit'],
  });
  const [line] = await once(createInterface({ input: server.stdout }), 'line');
  const origin = /http:\/\/127\.0\.0\.1:\d+/.exec(line)[0];
  return { origin, stop: () => server.kill() };
}

async function startNginx(folder, siteConf) {
  const dir = mkdtempSync(join(tmpdir(), 'ambimint-nginx-'));
  cpSync(folder, join(dir, 'site'), { recursive: true });
  const port = await freePort();
  const conf = readFileSync(siteConf, 'utf8');
  const ours = conf
    .replace(/^\s*listen \[::\]:80;\n/m, '')
    .replace(/^(\s*)listen 80;/m, `$1listen 127.0.0.1:${port};`)
    .replace(/^(\s*)root [^;]*;/m, `$1root ${join(dir, 'site')};`);
  if (ours === conf || !ours.includes(`127.0.0.1:${port}`) || !ours.includes(join(dir, 'site'))) {
    throw new Error(`${siteConf}: its listen and root lines are not where the tests expect them`);
  }
  writeFileSync(join(dir, 'site.conf'), ours);
  const temp = ['client_body', 'proxy', 'fastcgi', 'uwsgi', 'scgi'].map((name) => `${name}_temp_path ${dir}/${name};`);
  writeFileSync(join(dir, 'nginx.conf'), [
    'daemon off;', 'worker_processes 1;', `pid ${dir}/nginx.pid;`, `error_log ${dir}/error.log;`,
    'events { worker_connections 256; }',
    `http { access_log off; sendfile on; ${temp.join(' ')} include ${dir}/site.conf; }`, ''].join('\n'));
  const nginx = ['/usr/sbin/nginx', '-p', dir, '-e', `${dir}/error.log`, '-c', `${dir}/nginx.conf`];
  const asRoot = process.getuid?.() === 0;
  if (asRoot) chownSync(dir, 65534, 65534);  // nobody, nogroup
  const server = spawn(asRoot ? 'setpriv' : nginx[0],
    asRoot ? ['--reuid=nobody', '--regid=nogroup', '--clear-groups', ...nginx] : nginx.slice(1),
    { stdio: ['ignore', 'inherit', 'inherit'] });
  let ended = false;
  server.on('exit', () => { ended = true; rmSync(dir, { recursive: true, force: true }); });
  for (let tries = 0; !(await accepts(port)); ++tries) {
    if (ended || tries > 200) {
      server.kill();
      throw new Error(`nginx did not start: ${existsSync(join(dir, 'error.log')) ? readFileSync(join(dir, 'error.log'), 'utf8') : ''}`);
    }
    await new Promise((r) => setTimeout(r, 50));
  }
  return { origin: `http://127.0.0.1:${port}`, stop: () => server.kill() };
}

export function freePort() {
  return new Promise((resolve, reject) => {
    const probe = createNetServer().listen(0, '127.0.0.1', () => {
      const { port } = probe.address();
      probe.close(() => resolve(port));
    }).on('error', reject);
  });
}

const accepts = (port) => new Promise((resolve) => {
  const socket = connect(port, '127.0.0.1', () => { socket.end(); resolve(true); }).on('error', () => resolve(false));
});

export async function startBrowser() {
  return puppeteer.launch({
    executablePath: process.env.CHROMIUM ?? '/usr/bin/chromium',
    headless: true,
    args: ['--headless=new', '--no-sandbox', '--no-first-run', '--no-default-browser-check',
      '--disable-background-networking', '--disable-component-update', '--disable-sync',
      '--disable-features=Translate,OptimizationHints,MediaRouter', '--metrics-recording-only'],
  });
}

// A fresh profile (nothing stored, no service worker yet) in the given
// browser language; every request of its pages lands in `requests`. A
// private one unless `onDisk`: the browser's own profile, new with each
// browser, whose stored files are on disk as a person's are (a private
// profile keeps them in memory).
export async function openContext(browser, origin, { locale = 'en-US', clipboard = false, onDisk = false } = {}) {
  const context = onDisk ? browser.defaultBrowserContext() : await browser.createBrowserContext();
  if (clipboard) await context.overridePermissions(origin, ['clipboard-read', 'clipboard-write', 'clipboard-sanitized-write']);
  const requests = [];
  const newPage = async () => {
    const page = await context.newPage();
    page.on('request', (request) => requests.push(request.url()));
    const session = await page.createCDPSession();
    await session.send('Emulation.setLocaleOverride', { locale });
    await page.setExtraHTTPHeaders({ 'Accept-Language': locale });
    await page.evaluateOnNewDocument((tag) => {
      Object.defineProperty(navigator, 'languages', { get: () => [tag] });
      Object.defineProperty(navigator, 'language', { get: () => tag });
    }, locale);
    return page;
  };
  return { context, requests, newPage };
}

export async function openPage(newPage, origin) {
  const page = await newPage();
  await page.goto(`${origin}/`, { waitUntil: 'load' });
  await page.waitForSelector('body[data-ready]');
  // The ledger part is shown once the converter has started.
  await page.waitForSelector('#ledger:not([hidden])');
  return page;
}

export const text = (page, selector) => page.$eval(selector, (e) => e.textContent);

// What the browser's processes hold: the browser itself (where its blob
// storage lives), its renderers (the page and its workers) and its helpers.
export function browserMemory(browser) {
  const root = browser.process().pid;
  const parentOf = (pid) => {
    const stat = readFileSync(`/proc/${pid}/stat`, 'utf8');
    return Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]);
  };
  let total = 0;
  for (const pid of readdirSync('/proc').filter((name) => /^\d+$/.test(name))) {
    try {
      let p = Number(pid);
      for (let hops = 0; p > 1 && p !== root && hops < 6; ++hops) p = parentOf(p);
      if (p !== root) continue;
      total += Number(/VmRSS:\s+(\d+)/.exec(readFileSync(`/proc/${pid}/status`, 'utf8'))[1]) * 1024;
    } catch {
      // gone meanwhile
    }
  }
  return total;
}

// Samples browserMemory every 50 ms until stopped; `stop()` gives the
// baseline and the peak in bytes. The sampling never keeps the test
// process alive: a test that fails before `stop()` still lets it end.
export function sampleMemory(browser) {
  const baseline = browserMemory(browser);
  let peak = baseline;
  const timer = setInterval(() => { peak = Math.max(peak, browserMemory(browser)); }, 50);
  timer.unref();
  return { stop: () => { clearInterval(timer); peak = Math.max(peak, browserMemory(browser)); return { baseline, peak }; } };
}

// Polls `check` until it holds; throws after `seconds`, so that a fault
// fails the test rather than stalling it.
export async function until(check, seconds = 120, what = 'the condition') {
  const deadline = Date.now() + seconds * 1000;
  while (!(await check())) {
    if (Date.now() > deadline) throw new Error(`${what} did not come within ${seconds} s`);
    await new Promise((r) => setTimeout(r, 50));
  }
}

// A German bank ledger of at least `bytes` bytes, one currency column,
// written in pieces; gives its records.
export function writeLargeLedger(path, bytes) {
  const file = openSync(path, 'w');
  const currencies = ['DEM', 'EUR', 'FRF', 'ITL', 'ATS'];
  let lines = ['Nr;Text;Betrag;Währung\n'];
  let size = lines[0].length, records = 0;
  while (size < bytes) {
    const n = ++records;
    const line = `${n};Buchung ${n % 997};${(n % 100000) - 5000},${String(n % 100).padStart(2, '0')};${currencies[n % 5]}\n`;
    lines.push(line);
    size += line.length;
    if (lines.length === 100000) {
      writeSync(file, lines.join(''));
      lines = [];
    }
  }
  writeSync(file, lines.join(''));
  closeSync(file);
  return records;
}
