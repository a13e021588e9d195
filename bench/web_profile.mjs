// Where convertBatch's time goes: Chromium's sampling profiler over one
// call on typical lines, the functions by the share of the samples they
// were running in (self time). The core's functions carry their names in a
// build that keeps them:
//   emcmake cmake -S . -B build-web-prof -G Ninja -DCMAKE_BUILD_TYPE=Release \
//     -DAMBIMINT_BUILD_UI=OFF -DBUILD_TESTING=OFF -DCMAKE_EXE_LINKER_FLAGS=--profiling-funcs \
//     -DAMBIMINT_SITE_DIR=$PWD/build-web-prof/site && cmake --build build-web-prof
// Usage: node bench/web_profile.mjs [SITE] [LINES] [TOP]   (defaults build-web-prof/site, 300000, 30)
// (after `npm ci` in tests/web)
import { join } from 'node:path';
import { repo, startBrowser, startServer } from '../tests/web/harness.mjs';
import { typicalLines } from './web_inputs.mjs';

const folder = process.argv[2] ?? join(repo, 'build-web-prof/site');
const lines = Number(process.argv[3] ?? 300_000);
const top = Number(process.argv[4] ?? 30);

const server = await startServer(folder);
const browser = await startBrowser();
try {
  const page = await browser.newPage();
  await page.goto(`${server.origin}/`);
  await page.waitForFunction(() => window.ambimint !== undefined);
  await page.evaluate(() => window.ambimint.ready);
  await page.evaluate((text) => { window.profiledInput = new TextEncoder().encode(text); }, typicalLines(lines));
  const session = await page.createCDPSession();
  await session.send('Profiler.enable');
  await session.send('Profiler.setSamplingInterval', { interval: 100 });  // microseconds
  await session.send('Profiler.start');
  const ms = await page.evaluate(() => {
    const start = performance.now();
    window.ambimint.convertBatch(window.profiledInput);
    return performance.now() - start;
  });
  const { profile } = await session.send('Profiler.stop');
  const nodes = new Map(profile.nodes.map((node) => [node.id, node]));
  const self = new Map();
  let total = 0;
  profile.samples.forEach((id, i) => {
    const name = nodes.get(id).callFrame.functionName || '(anonymous)';
    self.set(name, (self.get(name) ?? 0) + profile.timeDeltas[i]);
    total += profile.timeDeltas[i];
  });
  console.log(`convertBatch, ${lines} lines, ${(await browser.version())}: ${ms.toFixed(1)} ms; self time by function:`);
  for (const [name, time] of [...self].sort((a, b) => b[1] - a[1]).slice(0, top)) {
    console.log(`${(100 * time / total).toFixed(1).padStart(6)} %  ${name}`);
  }
} finally {
  await browser.close();
  server.stop();
}
