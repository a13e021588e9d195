// The engines people run the page in, behind one small interface: Chromium
// and Firefox through puppeteer-core (Firefox speaks WebDriver BiDi),
// WebKit's MiniBrowser through its own WebDriver (Debian's WebKitWebDriver,
// on the display tests/with_xvfb.sh gives), each from a fresh profile.
// `run` evaluates a function's source in the page with JSON arguments and
// awaits its promise; `until` waits for such a function to answer true.
// The web tests and the page's benchmarks drive them alike.
import { spawn } from 'node:child_process';
import puppeteer from 'puppeteer-core';
import { Builder, By, Key } from 'selenium-webdriver';
import { freePort } from './harness.mjs';

const asRoot = process.getuid?.() === 0;

async function until(run, fn, args, waitMs) {
  const deadline = Date.now() + waitMs;
  while (!(await run(fn, ...args))) {
    if (Date.now() > deadline) throw new Error(`still waiting for ${fn}`);
    await new Promise((r) => setTimeout(r, 50));
  }
}

function puppeteerEngine(name, launch, { scriptMs }) {
  let browser, page;
  const run = (fn, ...args) => page.evaluate(`(${fn})(...${JSON.stringify(args)})`);
  return {
    name,
    async start() {
      browser = await puppeteer.launch({ headless: true, protocolTimeout: scriptMs, ...launch });
      page = await browser.newPage();
      page.setDefaultTimeout(scriptMs);
      return browser.version();
    },
    goto: (url) => page.goto(url, { waitUntil: 'load' }),
    reload: () => page.reload({ waitUntil: 'load' }),
    run,
    until: (fn, ...args) => until(run, fn, args, 60_000),
    type: (text) => page.keyboard.type(text),
    press: (key) => page.keyboard.press(key),
    upload: async (selector, path) => (await page.$(selector)).uploadFile(path),
    stop: () => browser?.close(),
  };
}

function webkitEngine({ scriptMs }) {
  let driver, child;
  const keys = { Tab: Key.TAB, ArrowDown: Key.ARROW_DOWN, Enter: Key.ENTER };
  const run = async (fn, ...args) => {
    const answer = await driver.executeAsyncScript(
      `const done = arguments[arguments.length - 1];
       Promise.resolve().then(() => (${fn})(...arguments[0]))
         .then((value) => done({ value }), (error) => done({ error: String(error) }));`, args);
    if (answer.error) throw new Error(answer.error);
    return answer.value;
  };
  return {
    name: 'webkit',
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
      await driver.manage().setTimeouts({ script: scriptMs });
      const capabilities = await driver.getCapabilities();
      return `${capabilities.get('browserName')} ${capabilities.get('browserVersion')}`;
    },
    goto: (url) => driver.get(url),
    reload: () => driver.navigate().refresh(),
    run,
    until: (fn, ...args) => until(run, fn, args, 60_000),
    type: (text) => driver.actions().sendKeys(text).perform(),
    press: (key) => driver.actions().sendKeys(keys[key]).perform(),
    upload: async (selector, path) => (await driver.findElement(By.css(selector))).sendKeys(path),
    stop: async () => {
      await driver?.quit().catch(() => {});
      child?.kill();
    },
  };
}

export const firefoxLaunch = {
  browser: 'firefox', executablePath: process.env.FIREFOX ?? '/usr/bin/firefox-esr',
  extraPrefsFirefox: { 'browser.shell.checkDefaultBrowser': false, 'app.update.enabled': false,
    'network.connectivity-service.enabled': false, 'browser.safebrowsing.update.enabled': false,
    'intl.accept_languages': 'en-US', 'intl.locale.requested': 'en-US' },
};

// Each makes an engine, not started; scriptMs bounds one script's run.
export const engines = {
  chromium: (options = { scriptMs: 60_000 }) => puppeteerEngine('chromium', {
    executablePath: process.env.CHROMIUM ?? '/usr/bin/chromium',
    args: ['--headless=new', '--no-first-run', '--no-default-browser-check', '--disable-background-networking',
      '--disable-component-update', '--disable-sync', '--disable-features=Translate,OptimizationHints,MediaRouter',
      ...(asRoot ? ['--no-sandbox'] : [])],
  }, options),
  firefox: (options = { scriptMs: 60_000 }) => puppeteerEngine('firefox', firefoxLaunch, options),
  webkit: (options = { scriptMs: 60_000 }) => webkitEngine(options),
};
