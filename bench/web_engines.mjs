// The engines the page's speed is measured in: the web tests' own drivers
// (tests/web/engines.mjs), each script given room for a conversion of a
// million lines, which takes seconds in the slowest engine.
import { createRequire } from 'node:module';
import { engines as drivers, firefoxLaunch } from '../tests/web/engines.mjs';

// The clients the web tests install, in tests/web.
const require = createRequire(new URL('../tests/web/package.json', import.meta.url));
const puppeteer = require('puppeteer-core');

const options = { scriptMs: 600_000 };
export const engines = Object.fromEntries(Object.entries(drivers).map(([name, make]) => [name, () => make(options)]));

// Firefox itself, for the load times, whose fresh profiles it makes.
export const launchFirefox = () => puppeteer.launch({ headless: true, ...firefoxLaunch });
