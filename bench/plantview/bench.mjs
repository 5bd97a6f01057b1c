// The measurements of run.sh against a running plant view:
//   node bench.mjs WEB_DIR CHROMIUM BASE_URL SERVER_LOG CONNINFO RUNS DAYS
// Medians and 99th percentiles over distinct requests (each window or
// serial asked once, so that no kept reply answers). A plant of fewer than
// 130 days has its summary and all-bodies chart of the last 30 days
// measured alone, each request with a baseline of its own.
import { createRequire } from 'node:module';
import { execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync, statSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

const [webDir, chromium, base, serverLog, conninfo, runs, days] = process.argv.slice(2);
const puppeteer = createRequire(join(webDir, 'package.json'))('puppeteer-core');
const sql = (text) => execFileSync('psql', [conninfo, '-Atc', text], { encoding: 'utf8' }).trim();

const quantile = (values, q) => {
  const s = [...values].sort((a, b) => a - b);
  return s[Math.min(s.length - 1, Math.floor(q * s.length))];
};
const line = (name, ms) => console.log(`${name}: n ${ms.length}, median ${quantile(ms, 0.5).toFixed(1)} ms, ` +
  `p99 ${quantile(ms, 0.99).toFixed(1)} ms, max ${Math.max(...ms).toFixed(1)} ms`);
const day = (d) => new Date(Date.UTC(2025, 5, 30) - d * 86400000).toISOString().slice(0, 10);

async function timed(path) {
  const t = performance.now();
  const r = await fetch(base + path);
  const body = await r.text();
  if (!r.ok) throw new Error(`${path}: ${r.status} ${body}`);
  return { ms: performance.now() - t, body };
}

if (Number(days) < 130) {
  // The last 30 days, the baseline a week of them or the whole window.
  const bases = [];
  for (let i = 0; i < 24; i += 1) bases.push(`base_from=${day(i + 6)}&base_to=${day(i)}`);
  for (const [what, path, n] of [['summary', '/api/summary?station=all', 24], ['control chart c', '/api/control?chart=c&rules=1234', 8]]) {
    const ms = [];
    let size = '';
    for (let i = 0; i < n; i += 1) {
      const r = await timed(`${path}&from=${day(29)}&to=${day(0)}&${bases[i]}`);
      ms.push(r.ms);
      size = `${r.body.length} bytes`;
    }
    line(`${what}, the last 30 days (${size})`, ms);
  }
  console.log(`runs in the last 30 days: ${sql(`SELECT count(*) FROM runs WHERE started_at_ms >= ${Date.UTC(2025, 5, 1)}`)}`);
  process.exit(0);
}

// Summary: a 30-day window, all stations, its baseline the 7 days before.
const summary = [];
for (let i = 0; i < 300; i += 1) {
  summary.push((await timed(`/api/summary?from=${day(i + 29)}&to=${day(i)}&base_from=${day(i + 36)}&base_to=${day(i + 30)}&station=all`)).ms);
}
line('summary, 30 days, 8 stations', summary);

const serials = sql(`SELECT string_agg(serial, ' ') FROM (SELECT serial FROM runs TABLESAMPLE SYSTEM (1) LIMIT 200) s`).split(' ');
const bodies = [];
for (const s of serials) bodies.push((await timed(`/api/body?serial=${encodeURIComponent(s)}`)).ms);
line('one body (runs and defects)', bodies);

const control = [];
let points = '';
for (let i = 0; i < 30; i += 1) {
  const r = await timed(`/api/control?from=${day(i + 29)}&to=${day(i)}&base_from=${day(i + 36)}&base_to=${day(i + 30)}&chart=c&rules=1234`);
  control.push(r.ms);
  const k = JSON.parse(r.body);
  points = `${k.total} bodies, ${k.shown} drawn, ${r.body.length} bytes`;
}
line(`control chart, all bodies of 30 days (${points})`, control);

// The planted drift: station 5 from 2025-05-17 on, baseline April.
for (const [chart, rules] of [['c', '1'], ['c', '1234'], ['u', '1'], ['u', '1234']]) {
  const k = JSON.parse((await timed(`/api/control?from=2025-05-01&to=2025-06-30&base_from=2025-04-01&base_to=2025-04-30&station=5&chart=${chart}&rules=${rules}`)).body);
  const first = k.firstBreak ? new Date(k.firstBreak.atMs).toISOString().slice(0, 19) : 'none';
  console.log(`drift, station 5, ${chart} chart, rules ${rules}: ${k.total} points, ${k.beyond} beyond the limits, ` +
    `by rule ${JSON.stringify(k.byRule)}, first break ${first}`);
}
const others = JSON.parse((await timed(`/api/control?from=2025-05-01&to=2025-06-30&base_from=2025-04-01&base_to=2025-04-30&station=3&chart=u&rules=1`)).body);
console.log(`no drift, station 3, u chart, rule 1: ${others.beyond} beyond, first break ${others.firstBreak ? new Date(others.firstBreak.atMs).toISOString() : 'none'}`);

// The page in chromium, ready when its first refresh is drawn.
const args = ['--headless', '--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
  '--disable-component-update', '--disable-sync'];
const profile = mkdtempSync(join(tmpdir(), 'bench-chromium-'));
args.push(`--user-data-dir=${profile}`);
if (process.getuid && process.getuid() === 0) args.push('--no-sandbox');
const browser = await puppeteer.launch({ executablePath: chromium, headless: true, args, ignoreDefaultArgs: ['--headless=new'] });
const ready = [];
for (let i = 0; i < 10; i += 1) {
  const page = await browser.newPage();
  await page.setViewport({ width: 1400, height: 1000 });
  const t = performance.now();
  await page.goto(`${base}/?from=${day(i + 40)}&to=${day(i + 11)}&station=all`, { waitUntil: 'domcontentloaded' });
  await page.waitForFunction(() => document.documentElement.dataset.refreshes >= 1, { timeout: 30000, polling: 10 });
  ready.push(performance.now() - t);
  await page.close();
}
line('page ready (30 days, all stations, uncached)', ready);

// The statements the view sends to the plant while pages stay open and runs
// arrive: the server's log lines of its application, the feed's own look
// for changes counted apart.
function statements(from) {
  const text = readFileSync(serverLog, 'utf8').slice(from);
  let view = 0;
  let feed = 0;
  for (const l of text.split('\n')) {
    if (!l.startsWith('pixadj plant-view|LOG:') || !/(statement|execute)/.test(l)) continue;
    if (l.includes('coalesce(max(id), 0) - 1000')) feed += 1; else view += 1;
  }
  return { view, feed };
}
async function arrivals(pages, count) {
  const opened = [];
  for (let i = 0; i < pages; i += 1) {
    // A context of its own for each: a browser holds at most six HTTP/1.1
    // connections to one server, and each page keeps one for its live stream.
    const page = await (await browser.createBrowserContext()).newPage();
    await page.goto(`${base}/?from=2025-06-01&to=2025-06-30&station=all`, { waitUntil: 'domcontentloaded' });
    await page.waitForFunction(() => document.documentElement.dataset.refreshes >= 1, { timeout: 60000 });
    opened.push(page);
  }
  const mark = statSync(serverLog).size;
  for (let n = 0; n < count; n += 1) {
    const before = await Promise.all(opened.map((p) => p.evaluate(() => Number(document.documentElement.dataset.refreshes))));
    sql(`INSERT INTO runs (run_id, started_at_ms, station, maker, model, serial, mode, adjust_kind, result, message, found, read_back, new_count, checked, duration_ms, report_path) VALUES (md5(random()::text), 1751200000000 + ${n}, 3, 'OVXIM', 'T740', 'BENCH', 0, 1, 1, 'No Error', 40, 0, 0, 0, 8000, '')`);
    await Promise.all(opened.map((p, i) => p.waitForFunction((b) => Number(document.documentElement.dataset.refreshes) > b,
      { timeout: 30000, polling: 50 }, before[i])));
  }
  const counted = statements(mark);
  for (const p of opened) await p.close();
  return counted;
}
const one = await arrivals(1, 5);
const fifty = await arrivals(50, 5);
console.log(`5 new runs, 1 open page: ${one.view} statements of the view (${one.feed} looks of the feed)`);
console.log(`5 new runs, 50 open pages: ${fifty.view} statements of the view (${fifty.feed} looks of the feed)`);
await browser.close();
rmSync(profile, { recursive: true, force: true });

// The summary's plan, as the view sends it: auto_explain logs the plans of
// the statements, with their times. A window across two months reads those
// two months' partitions only.
sql('ALTER SYSTEM SET auto_explain.log_min_duration = 0');
sql('ALTER SYSTEM SET auto_explain.log_analyze = on');
sql('SELECT pg_reload_conf()');
await new Promise((r) => setTimeout(r, 500));
const mark = statSync(serverLog).size;
await timed('/api/summary?from=2025-05-16&to=2025-06-14&base_from=2025-05-09&base_to=2025-05-15&station=all');
sql('ALTER SYSTEM RESET auto_explain.log_min_duration');
sql('ALTER SYSTEM RESET auto_explain.log_analyze');
sql('SELECT pg_reload_conf()');
const logged = readFileSync(serverLog, 'utf8').slice(mark).split('\n');
const start = logged.findIndex((l) => l.includes('Query Text:') && l.includes('WITH ORDINALITY'));
const end = logged.findIndex((l, i) => i > start && /^[a-z -]*\|/.test(l));
console.log('the summary\'s plan (2025-05-16 to 2025-06-14, baseline 2025-05-09 to 15):');
console.log(logged.slice(start - 1, end < 0 ? start + 60 : end).join('\n'));
console.log(`partitions of runs: ${sql("SELECT count(*) FROM pg_inherits WHERE inhparent = 'runs'::regclass")} (runs ${runs})`);
