// The engines the page's speed is measured in, behind one small interface,
// as tests/web/engines.test.mjs drives them: Chromium and Firefox through
// puppeteer-core, WebKit's MiniBrowser through its own WebDriver (on the
// display tests/with_xvfb.sh gives). `run` evaluates a function's source in
// the page with JSON arguments and awaits its promise.
import { spawn } from 'node:child_process';
import { createRequire } from 'node:module';
import { freePort } from '../tests/web/harness.mjs';

// The clients the web tests install, in tests/web.
const require = createRequire(new URL('../tests/web/package.json', import.meta.url));
const puppeteer = require('puppeteer-core');
const { Builder } = require('selenium-webdriver');

const asRoot = process.getuid?.() === 0;
// A conversion of a million lines takes seconds in the slowest engine.
const scriptTimeout = 600_000;

async function until(run, fn) {
  const deadline = Date.now() + 60_000;
  while (!(await run(fn))) {
    if (Date.now() > deadline) throw new Error(`still waiting for ${fn}`);
    await new Promise((r) => setTimeout(r, 50));
  }
}

function puppeteerEngine(launch) {
  let browser, page;
  const run = (fn, ...args) => page.evaluate(`(${fn})(...${JSON.stringify(args)})`);
  return {
    async start() {
      browser = await puppeteer.launch({ headless: true, protocolTimeout: scriptTimeout, ...launch });
      page = await browser.newPage();
      page.setDefaultTimeout(scriptTimeout);
      return browser.version();
    },
    goto: (url) => page.goto(url, { waitUntil: 'load' }),
    run,
    until: (fn) => until(run, fn),
    stop: () => browser?.close(),
  };
}

function webkitEngine() {
  let driver, child;
  const run = async (fn, ...args) => {
    const answer = await driver.executeAsyncScript(
      `const done = arguments[arguments.length - 1];
       Promise.resolve().then(() => (${fn})(...arguments[0]))
         .then((value) => done({ value }), (error) => done({ error: String(error) }));`, args);
    if (answer.error) throw new Error(answer.error);
    return answer.value;
  };
  return {
    async start() {
      if (!process.env.DISPLAY) throw new Error('no display: run under tests/with_xvfb.sh');
      const port = await freePort();
      child = spawn(process.env.WEBKIT_WEBDRIVER ?? '/usr/bin/WebKitWebDriver', [`--port=${port}`],
        { stdio: ['ignore', 'ignore', 'inherit'] });
      const binary = process.env.WEBKIT_BROWSER ?? '/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/MiniBrowser';
      // The driver takes a moment to listen; the first session request retries.
      for (let tries = 0; ; ++tries) {
        try {
          driver = await new Builder().usingServer(`http://127.0.0.1:${port}`).withCapabilities({
            browserName: 'MiniBrowser', 'webkitgtk:browserOptions': { binary, args: ['--automation'] },
          }).build();
          break;
        } catch (error) {
          if (tries > 100) throw error;
          await new Promise((r) => setTimeout(r, 100));
        }
      }
      await driver.manage().setTimeouts({ script: scriptTimeout });
      const capabilities = await driver.getCapabilities();
      return `${capabilities.get('browserName')} ${capabilities.get('browserVersion')}`;
    },
    goto: (url) => driver.get(url),
    run,
    until: (fn) => until(run, fn),
    stop: async () => {
      await driver?.quit().catch(() => {});
      child?.kill();
    },
  };
}

const firefoxLaunch = {
  browser: 'firefox', executablePath: process.env.FIREFOX ?? '/usr/bin/firefox-esr',
  extraPrefsFirefox: { 'browser.shell.checkDefaultBrowser': false, 'app.update.enabled': false,
    'network.connectivity-service.enabled': false, 'browser.safebrowsing.update.enabled': false },
};

// Firefox itself, for the load times, whose fresh profiles it makes.
export const launchFirefox = () => puppeteer.launch({ headless: true, ...firefoxLaunch });

export const engines = {
  chromium: () => puppeteerEngine({
    executablePath: process.env.CHROMIUM ?? '/usr/bin/chromium',
    args: ['--headless=new', '--no-first-run', '--no-default-browser-check', '--disable-background-networking',
      '--disable-component-update', '--disable-sync', '--disable-features=Translate,OptimizationHints,MediaRouter',
      ...(asRoot ? ['--no-sandbox'] : [])],
  }),
  firefox: () => puppeteerEngine(firefoxLaunch),
  webkit: webkitEngine,
};
