// The plant view's page: its state lives in the address (from, to, tz,
// station, chart, base_from, base_to, rules, serial, a, b), so that a link
// shows the same view. Every text from the plant reaches the page through
// textContent, never as markup.
'use strict';

(() => {
  const SENSOR_WIDTH = 3904;
  const SENSOR_HEIGHT = 2616;
  const MAP_SCALE = 8; // sensor pixels per map pixel
  const COLOURS = ['#22577a', '#38a3a5', '#e09f3e', '#9e2a2b', '#6a4c93', '#1982c4', '#8ac926', '#ff595e'];
  const BREAK = '#e00000';

  const $ = (id) => document.getElementById(id);
  const charts = {}; // uPlot instances by element id
  const tables = {}; // CSV rows by panel: {header, rows, text}
  let state = readState();
  let plantZone = 'UTC';
  let summary = null;
  let control = null;
  let body = null;
  let shownGeneration = -1;
  let liveGeneration = 0;
  let retryDelay = 2000;
  let retryTimer = null;
  let refreshing = null;
  let refreshes = 0;

  // --- State in the address -------------------------------------------------

  function readState() {
    const p = new URLSearchParams(location.search);
    const s = {
      from: p.get('from'), to: p.get('to'), tz: p.get('tz') === 'local' ? 'local' : 'utc',
      station: p.get('station') || 'all', chart: p.get('chart') === 'u' ? 'u' : 'c',
      baseFrom: p.get('base_from'), baseTo: p.get('base_to'),
      rules: p.has('rules') ? p.get('rules') : '1234',
      serial: p.get('serial'), a: p.get('a'), b: p.get('b'),
    };
    if (!s.to) s.to = dayOf(Date.now(), 'UTC');
    if (!s.from) s.from = addDays(s.to, -29);
    if (!s.baseFrom || !s.baseTo) {
      s.baseFrom = s.from;
      s.baseTo = addDays(s.from, 6) < s.to ? addDays(s.from, 6) : s.to;
    }
    return s;
  }

  function windowQuery() {
    return new URLSearchParams({
      from: state.from, to: state.to, tz: state.tz, station: state.station,
      base_from: state.baseFrom, base_to: state.baseTo,
    });
  }

  function writeState() {
    const p = windowQuery();
    p.set('chart', state.chart);
    p.set('rules', state.rules);
    if (state.serial) p.set('serial', state.serial);
    if (state.a) p.set('a', state.a);
    if (state.b) p.set('b', state.b);
    history.replaceState(null, '', '/?' + p.toString());
  }

  // --- Times ----------------------------------------------------------------

  function zone() {
    return state.tz === 'local' ? plantZone : 'UTC';
  }

  const formats = new Map(); // by time zone: making one costs more than using it
  function parts(ms, timeZone) {
    if (!formats.has(timeZone)) {
      formats.set(timeZone, new Intl.DateTimeFormat('en-CA', {
        timeZone, year: 'numeric', month: '2-digit', day: '2-digit',
        hour: '2-digit', minute: '2-digit', second: '2-digit', hourCycle: 'h23',
      }));
    }
    const f = formats.get(timeZone);
    const out = {};
    for (const part of f.formatToParts(new Date(ms))) out[part.type] = part.value;
    return out;
  }

  function dayOf(ms, timeZone) {
    const p = parts(ms, timeZone);
    return `${p.year}-${p.month}-${p.day}`;
  }

  function timeText(ms) {
    const p = parts(ms, zone());
    return `${p.year}-${p.month}-${p.day} ${p.hour}:${p.minute}:${p.second}`;
  }

  function addDays(day, n) {
    const d = new Date(day + 'T00:00:00Z');
    d.setUTCDate(d.getUTCDate() + n);
    return d.toISOString().slice(0, 10);
  }

  function tzDate(seconds) {
    return zone() === 'UTC' ? uPlot.tzDate(new Date(seconds * 1000), 'Etc/UTC')
      : uPlot.tzDate(new Date(seconds * 1000), zone());
  }

  // --- Text only ------------------------------------------------------------

  function cell(row, text, className) {
    const td = document.createElement('td');
    td.textContent = text === null || text === undefined ? '' : String(text);
    if (className) td.className = className;
    row.appendChild(td);
    return td;
  }

  function clear(element) {
    while (element.firstChild) element.removeChild(element.firstChild);
  }

  function percent(part, whole) {
    return whole > 0 ? (100 * part / whole).toFixed(1) + ' %' : '';
  }

  // --- CSV ------------------------------------------------------------------

  // A field of a CSV file (RFC 4180). A text that a spreadsheet would take for
  // a formula (=, +, -, @, a tab or a carriage return first) gets a leading
  // apostrophe; numbers stay numbers.
  function csvField(value) {
    if (value === null || value === undefined) return '';
    if (typeof value === 'number') return Number.isFinite(value) ? String(value) : '';
    let text = String(value);
    if (/^[=+\-@\t\r]/.test(text)) text = "'" + text;
    return /[",\r\n]/.test(text) || text !== text.trim() ? '"' + text.replace(/"/g, '""') + '"' : text;
  }

  function csvText(header, rows) {
    return [header, ...rows].map((r) => r.map(csvField).join(',')).join('\r\n') + '\r\n';
  }

  function download(name, blob) {
    const a = document.createElement('a');
    a.href = URL.createObjectURL(blob);
    a.download = name;
    document.body.appendChild(a);
    a.click();
    a.remove();
    setTimeout(() => URL.revokeObjectURL(a.href), 10000);
  }

  function exportCsv(panel) {
    const t = tables[panel];
    if (!t) return;
    download(`pixadj-${panel}-${state.from}-${state.to}.csv`,
      new Blob([csvText(t.header, t.rows)], { type: 'text/csv;charset=utf-8' }));
  }

  function exportPng(id) {
    const canvas = charts[id] ? charts[id].ctx.canvas : $(id);
    if (canvas && canvas.toBlob) canvas.toBlob((blob) => download(`pixadj-${id}-${state.from}-${state.to}.png`, blob));
  }

  // --- Fetching -------------------------------------------------------------

  class Down extends Error {}

  async function fetchJson(path) {
    let response;
    try {
      response = await fetch(path, { cache: 'no-store' });
    } catch (e) {
      throw new Down('the server cannot be reached');
    }
    if (response.status === 503) throw new Down(await response.text());
    if (!response.ok) {
      const line = (await response.text()).trim();
      const e = new Error(line || `HTTP ${response.status}`);
      e.status = response.status;
      throw e;
    }
    return response.json();
  }

  function showDown(down) {
    $('down').hidden = !down;
  }

  function showRefused(line) {
    $('refused').hidden = !line;
    $('refused').textContent = line || '';
  }

  function scheduleRetry() {
    if (retryTimer) return;
    retryTimer = setTimeout(() => { retryTimer = null; refresh(); }, retryDelay);
    retryDelay = Math.min(retryDelay * 2, 30000);
  }

  async function refresh() {
    if (refreshing) return refreshing;
    refreshing = (async () => {
      const generation = liveGeneration;
      try {
        const q = windowQuery().toString();
        const c = windowQuery();
        c.set('chart', state.chart);
        c.set('rules', state.rules);
        const [s, k] = await Promise.all([fetchJson('/api/summary?' + q), fetchJson('/api/control?' + c.toString())]);
        summary = s;
        control = k;
        plantZone = s.plantZone || plantZone;
        if (state.serial) await loadBody();
        showDown(false);
        showRefused('');
        retryDelay = 2000;
        shownGeneration = generation;
        render();
        $('last-update').textContent = timeText(Date.now());
        document.documentElement.dataset.refreshes = String(++refreshes);
      } catch (e) {
        if (e instanceof Down) {
          showDown(true);
          scheduleRetry();
        } else {
          showRefused(e.message);
        }
      } finally {
        refreshing = null;
      }
      if (liveGeneration !== shownGeneration && !retryTimer && $('down').hidden) refresh();
    })();
    return refreshing;
  }

  async function loadBody() {
    try {
      body = await fetchJson('/api/body?serial=' + encodeURIComponent(state.serial));
    } catch (e) {
      if (e instanceof Down) throw e;
      body = { serial: state.serial, runs: [], missing: e.message };
    }
  }

  async function openRun(run) {
    try {
      const b = await fetchJson('/api/body?run=' + encodeURIComponent(run));
      state.serial = b.serial;
      state.a = null;
      state.b = null;
      body = b;
      $('serial').value = b.serial;
      writeState();
      renderBody();
      $('body-panel').scrollIntoView();
    } catch (e) {
      if (e instanceof Down) showDown(true);
      else showRefused(e.message);
    }
  }

  // --- Rendering ------------------------------------------------------------

  function render() {
    $('times-said').textContent = state.tz === 'local'
      ? `Times in the plant's local time (${plantZone})` : 'Times in UTC';
    $('tz-local').parentElement.lastChild.textContent = ` plant local time (${plantZone})`;
    renderStationChoice();
    renderStations();
    renderDaily();
    renderPareto();
    renderControl();
    renderBody();
  }

  function renderStationChoice() {
    const select = $('station');
    const wanted = state.station;
    clear(select);
    const all = document.createElement('option');
    all.value = 'all';
    all.textContent = 'all';
    select.appendChild(all);
    const numbers = summary.stations.map((s) => String(s.station));
    if (wanted !== 'all' && !numbers.includes(wanted)) numbers.push(wanted);
    for (const n of numbers) {
      const o = document.createElement('option');
      o.value = n;
      o.textContent = n;
      select.appendChild(o);
    }
    select.value = wanted;
  }

  function renderStations() {
    const tbody = $('stations').tBodies[0];
    clear(tbody);
    const rows = [];
    for (const s of summary.stations) {
      const out = s.beyondDays > 0;
      const tr = document.createElement('tr');
      tr.className = 'clickable' + (out ? ' out-of-control' : '');
      tr.dataset.station = String(s.station);
      cell(tr, s.station, 'number');
      cell(tr, s.runs, 'number');
      cell(tr, s.failures, 'number');
      cell(tr, percent(s.failures, s.runs), 'number');
      cell(tr, s.lastMs ? timeText(s.lastMs) : '');
      cell(tr, s.baselineBodies ? s.beyondDays : 'no baseline', 'number');
      cell(tr, out ? 'out of control' : s.baselineBodies ? 'in control' : '');
      tr.addEventListener('click', () => { state.station = String(s.station); changed(); });
      tbody.appendChild(tr);
      rows.push([s.station, s.runs, s.failures, s.runs ? s.failures / s.runs : null,
        s.lastMs ? timeText(s.lastMs) : '', s.beyondDays, out ? 'out of control' : 'in control']);
    }
    tables.stations = { header: ['station', 'runs', 'failures', 'failure rate', 'last run', 'days beyond limits', 'state'], rows };
  }

  function chart(id, options, data) {
    if (charts[id]) charts[id].destroy();
    const element = $(id);
    clear(element);
    const width = Math.max(320, element.clientWidth || 600);
    charts[id] = new uPlot({ width, height: element.classList.contains('tall') ? 320 : 240, tzDate, ...options },
      data, element);
    return charts[id];
  }

  function renderDaily() {
    const x = summary.dayStarts.slice(0, -1).map((ms) => ms / 1000);
    const runs = [x];
    const rates = [x];
    const series = [{}];
    const runsRows = [];
    const rateRows = [];
    summary.daily.forEach((d, i) => {
      runs.push(d.runs);
      rates.push(d.runs.map((n, k) => (n > 0 ? (100 * d.failures[k]) / n : null)));
      series.push({ label: `station ${d.station}`, stroke: COLOURS[i % COLOURS.length], width: 2, spanGaps: false });
      d.runs.forEach((n, k) => {
        runsRows.push([summary.days[k], d.station, n]);
        rateRows.push([summary.days[k], d.station, d.failures[k], n, n > 0 ? d.failures[k] / n : null]);
      });
    });
    chart('runs-per-day', { series, axes: [{}, { label: 'runs' }], scales: { x: { time: true } } }, runs);
    chart('failure-rate', { series, axes: [{}, { label: '% failed' }], scales: { x: { time: true } } }, rates);
    tables['runs-per-day'] = { header: ['day', 'station', 'runs'], rows: runsRows };
    tables['failure-rate'] = { header: ['day', 'station', 'failures', 'runs', 'failure rate'], rows: rateRows };
  }

  function renderPareto() {
    const tbody = $('pareto').tBodies[0];
    clear(tbody);
    const total = summary.pareto.reduce((n, p) => n + p.runs, 0);
    let cumulative = 0;
    const rows = [];
    const x = [];
    const counts = [];
    const share = [];
    summary.pareto.forEach((p, i) => {
      cumulative += p.runs;
      const tr = document.createElement('tr');
      cell(tr, p.result, 'number');
      cell(tr, p.message, 'message');
      cell(tr, p.runs, 'number');
      cell(tr, percent(cumulative, total), 'number');
      tbody.appendChild(tr);
      rows.push([p.result, p.message, p.runs, total ? cumulative / total : null]);
      x.push(i + 1);
      counts.push(p.runs);
      share.push(total ? (100 * cumulative) / total : null);
    });
    tables.pareto = { header: ['result', 'message', 'runs', 'cumulative share'], rows };
    const codes = summary.pareto.map((p) => String(p.result));
    chart('pareto-chart', {
      scales: {
        x: { time: false, range: [0.5, Math.max(1, x.length) + 0.5] },
        y: { range: [0, Math.max(1, ...counts) * 1.1] },
        share: { range: [0, 100] },
      },
      axes: [
        { values: (u, splits) => splits.map((v) => (Number.isInteger(v) && codes[v - 1]) || '') },
        { label: 'runs' },
        { scale: 'share', side: 1, label: 'cumulative %', grid: { show: false } },
      ],
      series: [
        { label: 'code', value: (u, v) => (v && codes[v - 1]) || '' },
        { label: 'runs', fill: '#e09f3e', stroke: '#9c6b1f', paths: uPlot.paths.bars({ size: [0.7, 60] }) },
        { label: 'cumulative %', scale: 'share', stroke: '#22577a', width: 2 },
      ],
    }, [x, counts, share]);
  }

  function renderControl() {
    const k = control;
    const n = k.t.length;
    const x = k.t.map((ms) => ms / 1000);
    const lower = typeof k.lower === 'number' ? new Array(n).fill(k.lower) : k.lower;
    const upper = typeof k.upper === 'number' ? new Array(n).fill(k.upper) : k.upper;
    const centre = new Array(n).fill(k.hasBaseline ? k.centre : null);
    const plain = k.v.map((v, i) => (k.broken[i] ? null : v));
    const broken = k.v.map((v, i) => (k.broken[i] ? v : null));
    const perBody = k.chart === 'c';
    const dots = (colour, size) => ({ show: true, size, fill: colour, stroke: colour });
    const u = chart('control-chart', {
      scales: { x: { time: true } },
      axes: [{}, { label: perBody ? 'defects per body' : 'defects per body, by day' }],
      cursor: { points: { show: false } },
      series: [
        {},
        { label: perBody ? 'body' : 'day', stroke: '#38a3a5', paths: () => null, points: dots('#38a3a5', 3) },
        { label: 'break', stroke: BREAK, paths: () => null, points: dots(BREAK, 7) },
        { label: 'centre', stroke: '#1d2a33', width: 1, points: { show: false } },
        { label: 'upper limit', stroke: '#9e2a2b', dash: [6, 4], width: 1, points: { show: false } },
        { label: 'lower limit', stroke: '#9e2a2b', dash: [6, 4], width: 1, points: { show: false } },
      ],
    }, [x, plain, broken, centre, upper, lower]);
    u.over.addEventListener('click', (event) => {
      if (!perBody) return;
      const i = nearestPoint(u, event.offsetX, event.offsetY, k.v);
      if (i !== null) openRun(k.run[i]);
    });

    const rulesText = (bits) => [1, 2, 3, 4].filter((r) => bits & (1 << (r - 1))).join(', ');
    const station = k.station === null ? 'all stations' : `station ${k.station}`;
    let text = `${station}, ${perBody ? 'c' : 'u'} chart: ${k.total} ${perBody ? 'bodies' : 'days'}`;
    if (k.shown < k.total) text += ` (${k.shown} drawn, every break among them)`;
    if (!k.hasBaseline) text += '; no bodies in the baseline, so no limits';
    else text += `; centre ${k.centre.toFixed(2)}, baseline ${k.baseline.from} to ${k.baseline.to}` +
      ` (${k.baseline.bodies} bodies); ${k.beyond} beyond the limits`;
    text += k.firstBreak ? `; first break ${timeText(k.firstBreak.atMs)} (rule ${rulesText(k.firstBreak.rules)})`
      : '; no break of the rules enabled';
    $('control-summary').textContent = text;
    $('control-summary').dataset.beyond = String(k.beyond);

    // Made when exported: a chart of 50,000 points need not format its times before.
    tables.control = {
      header: ['time', perBody ? 'run' : 'bodies', 'value', 'lower limit', 'upper limit', 'rules broken'],
      get rows() {
        return k.t.map((t, i) => [timeText(t), perBody ? k.run[i] : k.bodies[i], k.v[i], lower[i], upper[i],
          rulesText(k.broken[i])]);
      },
    };
  }

  // The drawn point nearest to a click (within 10 pixels), or null.
  function nearestPoint(u, left, top, values) {
    const xs = u.data[0];
    const from = u.posToVal(left - 10, 'x');
    const to = u.posToVal(left + 10, 'x');
    let lo = 0;
    let hi = xs.length;
    while (lo < hi) {
      const mid = (lo + hi) >> 1;
      if (xs[mid] < from) lo = mid + 1; else hi = mid;
    }
    let best = null;
    let bestDistance = 100;
    for (let i = lo; i < xs.length && xs[i] <= to; i += 1) {
      const dx = u.valToPos(xs[i], 'x') - left;
      const dy = u.valToPos(values[i], 'y') - top;
      const d = dx * dx + dy * dy;
      if (d <= bestDistance) { best = i; bestDistance = d; }
    }
    return best;
  }

  function renderBody() {
    const tbody = $('body-runs').tBodies[0];
    clear(tbody);
    clear($('maps'));
    $('diff-panel').hidden = true;
    if (!state.serial || !body) {
      $('body-title').textContent = 'Give a serial, or click a body on the control chart.';
      tables['body-runs'] = { header: [], rows: [] };
      return;
    }
    const runs = body.runs;
    $('body-title').textContent = body.missing ? `${body.serial}: ${body.missing}`
      : `${body.serial}: ${runs.length} run${runs.length === 1 ? '' : 's'}` +
        (body.truncated ? ' (defects cut at 200,000)' : '');
    if (runs.length >= 2 && !(state.a && state.b)) {
      state.a = String(runs[0].id);
      state.b = String(runs[runs.length - 1].id);
    }
    const rows = [];
    for (const r of runs) {
      const tr = document.createElement('tr');
      tr.dataset.run = String(r.id);
      for (const side of ['a', 'b']) {
        const td = document.createElement('td');
        const radio = document.createElement('input');
        radio.type = 'radio';
        radio.name = 'diff-' + side;
        radio.value = String(r.id);
        radio.checked = state[side] === String(r.id);
        radio.addEventListener('change', () => { state[side] = String(r.id); writeState(); renderBody(); });
        td.appendChild(radio);
        tr.appendChild(td);
      }
      cell(tr, timeText(r.atMs));
      cell(tr, r.station, 'number');
      cell(tr, r.maker);
      cell(tr, r.model);
      cell(tr, r.result, 'number');
      cell(tr, r.message, 'message');
      cell(tr, r.found, 'number');
      cell(tr, r.readBack, 'number');
      cell(tr, r.newCount, 'number');
      tbody.appendChild(tr);
      rows.push([timeText(r.atMs), r.runId, r.station, r.maker, r.model, body.serial, r.result, r.message, r.found,
        r.readBack, r.newCount]);
      drawRunMap(r);
    }
    tables['body-runs'] = {
      header: ['started', 'run id', 'station', 'maker', 'model', 'serial', 'result', 'message', 'found', 'read back', 'new'],
      rows,
    };
    const a = runs.find((r) => String(r.id) === state.a);
    const b = runs.find((r) => String(r.id) === state.b);
    if (a && b && a !== b) drawDiff(a, b);
  }

  function mapCanvas(id) {
    const canvas = document.createElement('canvas');
    canvas.width = Math.ceil(SENSOR_WIDTH / MAP_SCALE);
    canvas.height = Math.ceil(SENSOR_HEIGHT / MAP_SCALE);
    canvas.className = 'map';
    if (id) canvas.id = id;
    const g = canvas.getContext('2d');
    g.fillStyle = '#10161b';
    g.fillRect(0, 0, canvas.width, canvas.height);
    return { canvas, g };
  }

  function mark(g, x, y, colour) {
    g.fillStyle = colour;
    g.fillRect(Math.floor(x / MAP_SCALE) - 1, Math.floor(y / MAP_SCALE) - 1, 3, 3);
  }

  function drawRunMap(run) {
    const { canvas, g } = mapCanvas();
    canvas.dataset.run = String(run.id);
    const d = run.defects;
    for (let i = 0; i < d.x.length; i += 1) mark(g, d.x[i], d.y[i], d.fromCamera[i] ? '#4caf50' : '#ffb020');
    const figure = document.createElement('figure');
    const caption = document.createElement('figcaption');
    caption.textContent = `${timeText(run.atMs)}, station ${run.station}: ${d.x.length} defects`;
    figure.appendChild(canvas);
    figure.appendChild(caption);
    $('maps').appendChild(figure);
  }

  function drawDiff(a, b) {
    const key = (x, y) => x * 65536 + y;
    const before = new Set(a.defects.x.map((x, i) => key(x, a.defects.y[i])));
    const after = new Set(b.defects.x.map((x, i) => key(x, b.defects.y[i])));
    const changes = [];
    for (const k of after) changes.push([Math.floor(k / 65536), k % 65536, before.has(k) ? 'kept' : 'new']);
    for (const k of before) if (!after.has(k)) changes.push([Math.floor(k / 65536), k % 65536, 'gone']);
    const order = { new: 0, gone: 1, kept: 2 };
    changes.sort((p, q) => order[p[2]] - order[q[2]] || p[1] - q[1] || p[0] - q[0]);

    const old = $('diff-map');
    const { canvas, g } = mapCanvas('diff-map');
    old.replaceWith(canvas);
    const colours = { new: '#ff3b30', gone: '#2f80ed', kept: '#c0c6cc' };
    for (const kind of ['kept', 'gone', 'new']) {
      for (const c of changes) if (c[2] === kind) mark(g, c[0], c[1], colours[kind]);
    }
    const count = (kind) => changes.filter((c) => c[2] === kind).length;
    $('diff-title').textContent = `From ${timeText(a.atMs)} to ${timeText(b.atMs)}: ${count('new')} new, ` +
      `${count('gone')} gone, ${count('kept')} kept`;
    const tbody = $('diff').tBodies[0];
    clear(tbody);
    for (const c of changes.slice(0, 5000)) {
      const tr = document.createElement('tr');
      tr.className = 'diff-' + c[2];
      cell(tr, c[0], 'number');
      cell(tr, c[1], 'number');
      cell(tr, c[2]);
      tbody.appendChild(tr);
    }
    tables.diff = { header: ['x', 'y', 'change'], rows: changes };
    $('diff-panel').hidden = false;
  }

  // --- Controls and live updates -------------------------------------------

  function showControls() {
    $('from').value = state.from;
    $('to').value = state.to;
    $('tz-' + state.tz).checked = true;
    $('chart').value = state.chart;
    $('base-from').value = state.baseFrom;
    $('base-to').value = state.baseTo;
    $('serial').value = state.serial || '';
    for (const box of document.querySelectorAll('.rule')) box.checked = state.rules.includes(box.value);
  }

  function changed() {
    writeState();
    showControls();
    refresh();
  }

  function wire() {
    const read = () => {
      state.from = $('from').value || state.from;
      state.to = $('to').value || state.to;
      state.tz = $('tz-local').checked ? 'local' : 'utc';
      state.station = $('station').value;
      state.chart = $('chart').value;
      state.baseFrom = $('base-from').value || state.baseFrom;
      state.baseTo = $('base-to').value || state.baseTo;
      state.rules = [...document.querySelectorAll('.rule')].filter((b) => b.checked).map((b) => b.value).join('');
      changed();
    };
    for (const id of ['from', 'to', 'station', 'chart', 'base-from', 'base-to', 'tz-utc', 'tz-local']) {
      $(id).addEventListener('change', read);
    }
    for (const box of document.querySelectorAll('.rule')) box.addEventListener('change', read);
    $('window').addEventListener('submit', (e) => e.preventDefault());
    $('control-settings').addEventListener('submit', (e) => e.preventDefault());
    $('body-form').addEventListener('submit', (e) => {
      e.preventDefault();
      state.serial = $('serial').value.trim() || null;
      state.a = null;
      state.b = null;
      body = null;
      changed();
    });
    for (const button of document.querySelectorAll('[data-csv]')) {
      button.addEventListener('click', () => exportCsv(button.dataset.csv));
    }
    for (const button of document.querySelectorAll('[data-png]')) {
      button.addEventListener('click', () => exportPng(button.dataset.png));
    }
  }

  function live() {
    const events = new EventSource('/api/events');
    events.addEventListener('state', (event) => {
      const s = JSON.parse(event.data);
      $('live-state').textContent = s.up ? 'live' : 'plant unreachable';
      showDown(!s.up);
      if (s.up && s.generation !== liveGeneration) {
        liveGeneration = s.generation;
        if (retryTimer) { clearTimeout(retryTimer); retryTimer = null; }
        refresh();
      }
    });
    events.addEventListener('error', () => { $('live-state').textContent = 'reconnecting'; });
  }

  document.addEventListener('DOMContentLoaded', () => {
    showControls();
    wire();
    writeState();
    refresh();
    live();
  });
})();
