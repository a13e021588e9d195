// Where a load's time goes: Chromium's own performance trace of the page
// (navigation, the amount typed, its first result) and of the blank page
// that instantiates an empty module, each in a fresh profile, summed per
// kind of work on the page's main thread and shown as a time line.
// Usage: node bench/web_trace.mjs [RUNS] [OUT.json]   (after `bash scripts/dev web --no-serve`
// and `npm ci` in tests/web; OUT.json keeps the last page trace for DevTools)
import { cpSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { site, startBrowser, startServer } from '../tests/web/harness.mjs';
import { markLoad, typeAmount, writeBlankPage } from './load_pages.mjs';

const runs = Number(process.argv[2] ?? 5);
const keep = process.argv[3];

const served = mkdtempSync(join(tmpdir(), 'ambimint-trace-'));
cpSync(site, served, { recursive: true });
writeBlankPage(served);

const categories = ['devtools.timeline', 'disabled-by-default-devtools.timeline', 'v8', 'v8.wasm', 'v8.execute',
  'blink', 'blink.user_timing', 'loading', 'navigation', 'toplevel', 'disabled-by-default-v8.compile', 'netlog'];

// The kinds of main-thread work, by the trace's event names; an event of
// none of them counts to the nearest enclosing one that is.
const kinds = [
  ['navigation commit', /^(RenderFrameImpl::CommitNavigation|FrameLoader::CommitNavigation|DocumentLoader::CommitNavigation)$/],
  ['parse HTML', /^ParseHTML$/],
  ['style', /^(UpdateLayoutTree|Document::updateStyle|Document::recalcStyle|ParseAuthorStyleSheet|CSSParserImpl::parseStyleSheet)$/],
  ['layout', /^(Layout|LocalFrameView::performLayout)$/],
  ['paint, commit', /^(PrePaint|Paint|Layerize|Commit|LocalFrameView::RunPaintLifecyclePhase|LocalFrameView::RunPrePaintLifecyclePhase)$/],
  ['script compile', /^(v8\.compile|V8\.CompileCode|v8\.compileModule|V8\.ScriptCompiler|V8\.CompileLazy|V8\.ParseFunction|V8\.ParseProgram|V8\.CompileIgnition)$/],
  ['wasm', /wasm/i],
  ['script run', /^(EvaluateScript|v8\.evaluateModule|FunctionCall|TimerFire|FireAnimationFrame|v8\.run|v8\.callFunction|RunMicrotasks)$/],
  ['input events', /^(EventDispatch|Editor::HandleKeyboardEvent|TypingCommand::InsertText)$/],
  ['garbage collection', /GC|MarkCompact|Scavenge/],
  ['resource loading', /^(ResourceFetcher::requestResource|ResponseBodyLoader::OnStateChange|URLLoader::.*|ThrottlingURLLoader::.*|ResourceRequestSender::.*)$/],
];

async function traced(browser, origin, path, isPage) {
  const context = await browser.createBrowserContext();
  const tab = await context.newPage();
  const session = await tab.createCDPSession();
  await tab.evaluateOnNewDocument(markLoad);
  await tab.tracing.start({ categories });
  await tab.goto(`${origin}${path}`, { waitUntil: 'domcontentloaded' });
  if (isPage) {
    await typeAmount(session);
    await tab.waitForFunction(() => window.marks.result !== undefined, { polling: 'raf' });
  } else {
    await tab.waitForFunction(() => window.doneAt !== undefined, { polling: 'raf' });
  }
  const marks = await tab.evaluate(() => ({ ...window.marks, doneAt: window.doneAt }));
  const trace = JSON.parse(Buffer.from(await tab.tracing.stop()).toString('utf8'));
  await context.close();
  return { marks, trace };
}

// The page's renderer main thread: the one that parsed its document (the
// browser's own pages are traced too).
function analyse({ marks, trace }, end, origin) {
  const events = trace.traceEvents;
  const parse = events.find((e) => e.name === 'ParseHTML' && e.args?.beginData?.url?.startsWith(origin));
  const pid = parse.pid, tid = parse.tid;
  const start = events.find((e) => e.name === 'navigationStart' && e.pid === pid && e.args?.data?.documentLoaderURL?.startsWith(origin));
  const t0 = start.ts, t1 = t0 + end * 1000;
  const main = events.filter((e) => e.pid === pid && e.tid === tid && e.ph === 'X' && e.ts >= t0 && e.ts <= t1);
  // Each event's own time: its duration less that of the events inside it.
  main.sort((a, b) => a.ts - b.ts || b.dur - a.dur);
  const self = new Map();
  const stack = [];
  for (const e of main) {
    while (stack.length && stack.at(-1).ts + stack.at(-1).dur <= e.ts) stack.pop();
    if (stack.length) self.set(stack.at(-1), (self.get(stack.at(-1)) ?? stack.at(-1).dur) - e.dur);
    self.set(e, self.get(e) ?? e.dur);
    stack.push(e);
  }
  const byKind = new Map(), byName = new Map();
  let busy = 0;
  const open = [];
  for (const e of main) {
    while (open.length && open.at(-1).end <= e.ts) open.pop();
    const kind = kinds.find(([, test]) => test.test(e.name))?.[0] ?? open.at(-1)?.kind ?? 'other';
    open.push({ end: e.ts + e.dur, kind });
    const own = Math.max(0, self.get(e)) / 1000;
    byKind.set(kind, (byKind.get(kind) ?? 0) + own);
    byName.set(e.name, (byName.get(e.name) ?? 0) + own);
    busy += own;
  }
  // The main thread's tasks, each with the kinds of work that filled it.
  const top = [];
  let task = null;
  const mix = new Map();
  const flush = () => {
    if (task && task.dur >= 300) {
      const parts = [...mix].sort((a, b) => b[1] - a[1]).filter(([, v]) => v >= 0.1).slice(0, 3)
        .map(([k, v]) => `${k} ${v.toFixed(1)}`).join(', ');
      top.push(`${((task.ts - t0) / 1000).toFixed(1).padStart(6)} +${(task.dur / 1000).toFixed(1).padStart(5)}  ${parts}`);
    }
    mix.clear();
  };
  const within = [];
  for (const e of main) {
    if (!task || e.ts >= task.ts + task.dur) {
      flush();
      task = e;
      within.length = 0;
    }
    while (within.length && within.at(-1).end <= e.ts) within.pop();
    const kind = kinds.find(([, test]) => test.test(e.name))?.[0] ?? within.at(-1)?.kind ?? 'other';
    within.push({ end: e.ts + e.dur, kind });
    mix.set(kind, (mix.get(kind) ?? 0) + Math.max(0, self.get(e)) / 1000);
  }
  flush();
  // Network: when each of the page's files was asked for and came.
  const sent = new Map(), finished = new Map();
  for (const e of events) {
    if (e.name === 'ResourceSendRequest' && /^https?:/.test(e.args.data.url)) sent.set(e.args.data.requestId, { url: e.args.data.url, ts: e.ts });
    if (e.name === 'ResourceFinish') finished.set(e.args.data.requestId, e.ts);
  }
  const network = [...sent.entries()].map(([id, { url, ts }]) =>
    `${((ts - t0) / 1000).toFixed(1).padStart(6)} -> ${finished.has(id) ? ((finished.get(id) - t0) / 1000).toFixed(1).padStart(6) : '     ?'} ${url.replace(/^https?:\/\/[^/]+/, '')}`);
  return { byKind, byName, busy, top, network, marks };
}

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

const server = await startServer(served);
const browser = await startBrowser();
try {
  await traced(browser, server.origin, '/', true);  // the browser's first, not counted
  const pages = [], blanks = [];
  let last;
  for (let i = 0; i < runs; i++) {
    last = await traced(browser, server.origin, '/', true);
    pages.push(analyse(last, last.marks.result, server.origin));
    const blank = await traced(browser, server.origin, '/blank/', false);
    blanks.push(analyse(blank, blank.marks.doneAt, server.origin));
  }
  if (keep) writeFileSync(keep, JSON.stringify(last.trace));
  for (const [label, list, endOf] of [['page', pages, (m) => m.result], ['blank', blanks, (m) => m.doneAt]]) {
    console.log(`${label}: end ${median(list.map((a) => endOf(a.marks))).toFixed(1)} ms; main thread busy ${median(list.map((a) => a.busy)).toFixed(1)} ms (medians of ${list.length})`);
    if (label === 'page') {
      const m = (name) => median(list.map((a) => a.marks[name] ?? NaN)).toFixed(1);
      console.log(`  parsed ${m('parsed')}, key ${m('key')}, ready ${m('ready')}, result ${m('result')}`);
    }
    const kindNames = new Set(list.flatMap((a) => [...a.byKind.keys()]));
    for (const kind of kindNames) console.log(`  ${kind.padEnd(15)} ${median(list.map((a) => a.byKind.get(kind) ?? 0)).toFixed(1).padStart(6)} ms`);
    const names = new Set(list.flatMap((a) => [...a.byName.keys()]));
    const ranked = [...names].map((n) => [n, median(list.map((a) => a.byName.get(n) ?? 0))]).sort((a, b) => b[1] - a[1]).slice(0, 25);
    console.log(`  by event: ${ranked.map(([n, v]) => `${n} ${v.toFixed(1)}`).join(', ')}`);
    const shown = list[Math.floor(list.length / 2)];
    console.log('  time line of one load (ms from navigation; the main thread\'s tasks of 0.3 ms or more, what filled them):');
    for (const line of shown.top) console.log(`   ${line}`);
    console.log('  requests (sent -> finished):');
    for (const line of shown.network) console.log(`   ${line}`);
  }
} finally {
  await browser.close();
  server.stop();
  rmSync(served, { recursive: true, force: true });
}
