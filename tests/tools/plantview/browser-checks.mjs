// The plant view in Debian's chromium, headless, driven by puppeteer-core:
//   node browser-checks.mjs WEB_DIR CHROMIUM URL_BASE ARTEFACTS_DIR
// One table of checks against the fixture of PlantViewBrowserTest.cpp. It
// prints "plan N", then one JSON line a check ({"check", "ok", "detail"}).
// A line "insert" asks the test to add the late run; the test answers
// "inserted" on standard input. Waits are bounded polls, never fixed sleeps.
import { createRequire } from 'node:module';
import { mkdtempSync, readdirSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { createInterface } from 'node:readline';

const [webDir, chromium, base, artefacts] = process.argv.slice(2);
const require = createRequire(join(webDir, 'package.json'));
const puppeteer = require('puppeteer-core');

const WINDOW = 'from=2024-03-01&to=2024-03-14&base_from=2024-03-01&base_to=2024-03-07&rules=1';
const HOSTILE_SERIAL = '<script>window.__pwned=1</script>';
const HOSTILE_MESSAGE = '<img src=x onerror="window.__pwned=2">';
const FORMULA_MODEL = "=SUM(1+1)*cmd|' /C calc'!A0";
const lines = createInterface({ input: process.stdin });
const answers = lines[Symbol.asyncIterator]();

const consoleErrors = [];
let page;

async function open(query) {
  await page.goto(`${base}/?${query}`, { waitUntil: 'domcontentloaded' });
  await page.waitForFunction(() => Number(document.documentElement.dataset.refreshes || 0) >= 1, { timeout: 10000 });
}

// Pixels with ink: in a chart's plotting area, opaque ones (the grid is
// faint); on a map, any not of its background.
async function ink() {
  return page.evaluate(() => {
    const counts = {};
    for (const element of document.querySelectorAll('.chart')) {
      const canvas = element.querySelector('canvas');
      const over = element.querySelector('.u-over');
      if (!canvas || !over) { counts[element.id] = 0; continue; }
      const c = canvas.getBoundingClientRect();
      const o = over.getBoundingClientRect();
      const scale = canvas.width / c.width;
      const data = canvas.getContext('2d').getImageData(Math.round((o.left - c.left) * scale),
        Math.round((o.top - c.top) * scale), Math.round(o.width * scale), Math.round(o.height * scale)).data;
      let n = 0;
      for (let i = 3; i < data.length; i += 4) if (data[i] > 200) n += 1;
      counts[element.id] = n;
    }
    document.querySelectorAll('canvas.map').forEach((canvas, i) => {
      const data = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
      let n = 0;
      for (let k = 0; k < data.length; k += 4) if (data[k] !== 0x10 || data[k + 1] !== 0x16 || data[k + 2] !== 0x1b) n += 1;
      counts[canvas.id || `map ${i + 1}`] = n;
    });
    return counts;
  });
}

const CHECKS = [
  ['every chart has ink', async () => {
    await open(`${WINDOW}&serial=DIFF-1`);
    await page.waitForSelector('#diff-map', { visible: true, timeout: 5000 });
    await page.screenshot({ path: join(artefacts, 'plant-view.png'), fullPage: true });
    const counts = await ink();
    const bare = Object.entries(counts).filter(([, n]) => n < 20).map(([id]) => id);
    const wanted = ['runs-per-day', 'failure-rate', 'pareto-chart', 'control-chart', 'diff-map', 'map 1', 'map 2'];
    const missing = wanted.filter((id) => !(id in counts));
    return { ok: bare.length === 0 && missing.length === 0, detail: JSON.stringify({ counts, bare, missing }) };
  }],
  ['the diff of two runs marks the right pixels', async () => {
    const rows = await page.$$eval('#diff tbody tr', (trs) => trs.map((tr) => [...tr.cells].map((td) => td.textContent).join(' ')));
    const want = ['3200 1600 new', '400 2000 new', '800 400 gone', '1600 800 kept', '2400 1200 kept'];
    const colours = await page.evaluate(() => {
      const g = document.getElementById('diff-map').getContext('2d');
      const at = (x, y) => [...g.getImageData(Math.floor(x / 8), Math.floor(y / 8), 1, 1).data.slice(0, 3)].join(',');
      return { new1: at(3200, 1600), new2: at(400, 2000), gone: at(800, 400), kept: at(1600, 800), none: at(2000, 2000) };
    });
    const wantColours = { new1: '255,59,48', new2: '255,59,48', gone: '47,128,237', kept: '192,198,204', none: '16,22,27' };
    const ok = JSON.stringify(rows) === JSON.stringify(want) && JSON.stringify(colours) === JSON.stringify(wantColours);
    return { ok, detail: JSON.stringify({ rows, colours }) };
  }],
  ['a click on the chart opens that body', async () => {
    const target = await page.evaluate(() => {
      const canvas = document.querySelector('#control-chart canvas');
      canvas.scrollIntoView({ block: 'center' });
      const g = canvas.getContext('2d');
      const { width, height } = canvas;
      const data = g.getImageData(0, 0, width, height).data;
      let sx = 0; let sy = 0; let n = 0;
      for (let y = 0; y < height; y += 1) {
        for (let x = 0; x < width; x += 1) {
          const i = (y * width + x) * 4;
          if (data[i] === 0xe0 && data[i + 1] === 0 && data[i + 2] === 0 && data[i + 3] > 200) { sx += x; sy += y; n += 1; }
        }
      }
      if (!n) return null;
      const r = canvas.getBoundingClientRect();
      const scale = width / r.width;
      return { x: r.left + sx / n / scale, y: r.top + sy / n / scale, n };
    });
    if (!target) return { ok: false, detail: 'no red point on the control chart' };
    await page.mouse.click(target.x, target.y);
    const opened = await page.waitForFunction(() => document.getElementById('body-title').textContent.startsWith('OUTLIER-1:'),
      { timeout: 5000 }).then(() => true, () => false);
    const title = await page.$eval('#body-title', (e) => e.textContent);
    const address = await page.evaluate(() => location.search);
    return { ok: opened && address.includes('serial=OUTLIER-1'), detail: `${title} ${address}` };
  }],
  ['a run inserted while the page is open appears within 3 s', async () => {
    const runsOf3 = () => page.$eval('#stations tr[data-station="3"] td:nth-child(2)', (td) => Number(td.textContent));
    const before = await runsOf3();
    process.stdout.write('insert\n');
    await answers.next();
    const started = Date.now();
    const appeared = await page.waitForFunction((n) => {
      const td = document.querySelector('#stations tr[data-station="3"] td:nth-child(2)');
      return td && Number(td.textContent) === n + 1;
    }, { timeout: 3000, polling: 50 }, before).then(() => true, () => false);
    const stamp = await page.$eval('#last-update', (e) => e.textContent);
    return { ok: appeared && stamp !== 'never', detail: `station 3: ${before} runs, then ${await runsOf3()} after ${Date.now() - started} ms; last update ${stamp}` };
  }],
  ['<script> in a serial and <img onerror> in a message stay text', async () => {
    await open(`${WINDOW}&serial=${encodeURIComponent(HOSTILE_SERIAL)}`);
    await page.waitForFunction(() => document.querySelectorAll('#body-runs tbody tr').length === 1, { timeout: 5000 });
    const seen = await page.evaluate(() => ({
      pwned: window.__pwned,
      images: document.querySelectorAll('img').length,
      scripts: [...document.scripts].map((s) => s.getAttribute('src')),
      title: document.getElementById('body-title').textContent,
      bodyMessage: document.querySelector('#body-runs tbody td.message').textContent,
      pareto: [...document.querySelectorAll('#pareto td.message')].map((td) => td.textContent),
    }));
    const ok = seen.pwned === undefined && seen.images === 0 &&
      JSON.stringify(seen.scripts) === JSON.stringify(['/uPlot.iife.min.js', '/app.js']) &&
      seen.title.startsWith(HOSTILE_SERIAL) && seen.bodyMessage === HOSTILE_MESSAGE && seen.pareto.includes(HOSTILE_MESSAGE);
    return { ok, detail: JSON.stringify(seen) };
  }],
  ['the CSV export neutralises a formula', async () => {
    const downloads = mkdtempSync(join(tmpdir(), 'plant-view-csv-'));
    const cdp = await page.createCDPSession();
    await cdp.send('Browser.setDownloadBehavior', { behavior: 'allow', downloadPath: downloads });
    await page.click('button[data-csv="body-runs"]');
    let files = [];
    for (let i = 0; i < 100 && !(files.length === 1 && files[0].endsWith('.csv')); i += 1) {
      await page.waitForNetworkIdle({ idleTime: 20, timeout: 1000 }).catch(() => {});
      files = readdirSync(downloads);
    }
    const text = files.length === 1 && files[0].endsWith('.csv') ? readFileSync(join(downloads, files[0]), 'utf8') : '';
    rmSync(downloads, { recursive: true, force: true });
    const fields = text.split(/\r\n/)[1] || '';
    const ok = fields.includes(`'${FORMULA_MODEL}`) && !/(^|,)[=+\-@]/.test(fields) && fields.includes(HOSTILE_SERIAL);
    return { ok, detail: JSON.stringify({ files, fields }) };
  }],
  ['no console errors', async () => ({ ok: consoleErrors.length === 0, detail: JSON.stringify(consoleErrors) })],
];

const profile = mkdtempSync(join(tmpdir(), 'plant-view-chromium-'));
const args = ['--headless', '--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
  '--disable-component-update', '--disable-sync', `--user-data-dir=${profile}`];
if (process.getuid && process.getuid() === 0) args.push('--no-sandbox');
const browser = await puppeteer.launch({ executablePath: chromium, headless: true, args, ignoreDefaultArgs: ['--headless=new'] });
try {
  page = await browser.newPage();
  await page.setViewport({ width: 1400, height: 1000 });
  page.on('console', (m) => { if (m.type() === 'error') consoleErrors.push(m.text()); });
  page.on('pageerror', (e) => consoleErrors.push(e.message));
  process.stdout.write(`plan ${CHECKS.length}\n`);
  for (const [check, run] of CHECKS) {
    let result;
    try {
      result = await run();
    } catch (e) {
      result = { ok: false, detail: String(e && e.stack || e) };
    }
    process.stdout.write(JSON.stringify({ check, ...result }) + '\n');
  }
} finally {
  await browser.close();
  rmSync(profile, { recursive: true, force: true });
  lines.close();
}
