// A real Chromium, headless, on the page served from the loopback address;
// every request any page makes is recorded, so a test can see that none
// left the page's own origin.
import { spawn } from 'node:child_process';
import { once } from 'node:events';
import { createInterface } from 'node:readline';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import puppeteer from 'puppeteer-core';

const here = dirname(fileURLToPath(import.meta.url));
export const repo = resolve(here, '../..');
export const site = resolve(process.env.AMBIMINT_SITE ?? join(repo, 'build-web/site'));
export const artifacts = resolve(process.env.AMBIMINT_ARTIFACTS ?? join(repo, 'build/tests/artifacts/web'));

export async function startServer(folder = site) {
  const server = spawn(process.execPath, [join(repo, 'web/tools/serve.mjs'), folder, '0'], {
    stdio: ['ignore', 'pipe', 'inherit'],
  });
  const [line] = await once(createInterface({ input: server.stdout }), 'line');
  const origin = /http:\/\/127\.0\.0\.1:\d+/.exec(line)[0];
  return { origin, stop: () => server.kill() };
}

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
// browser language; every request of its pages lands in `requests`.
export async function openContext(browser, origin, { locale = 'en-US', clipboard = false } = {}) {
  const context = await browser.createBrowserContext();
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
  return page;
}

export const text = (page, selector) => page.$eval(selector, (e) => e.textContent);
