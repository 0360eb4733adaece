// Measures the window against the familiar alternative, the same page in `chromium --app`, in one
// run on one private X server:
//   start-up: exec to the page's first painted frame after loading (warm: one discarded run
//             first), median of RUNS;
//   memory:   resident memory (VmRSS) of the whole process tree, SETTLE_MS after the first
//             frame, median of RUNS (tamrok: main, web and network processes; chromium: all);
//   events:   events per second delivered to the page through the bridge, in order.
// The window reports its first frame when TAMROK_BENCH_FIRST_FRAME=1; chromium's copy of the
// page reports it to the small server that serves it. Usage: node bench.mjs PAGE_DIR
import { spawn } from 'node:child_process';
import { readFile, readdir, rm } from 'node:fs/promises';
import http from 'node:http';
import path from 'node:path';
import {
  clientEnv,
  makeTempDir,
  sleep,
  startDrivenWindow,
  startXvfb,
  waitFor,
  windowBin,
} from '../../e2e/window/harness.mjs';

const RUNS = 5;
const SETTLE_MS = 2000;
const EVENTS = 200000;
const EVENT_RUNS = 3;

const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const mib = (kib) => kib / 1024;

// Sum of VmRSS (KiB) over `pid` and every descendant.
async function treeRssKiB(pid) {
  const children = new Map();
  for (const entry of await readdir('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    const stat = await readFile(`/proc/${entry}/stat`, 'utf8').catch(() => '');
    const ppid = Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]);
    if (!children.has(ppid)) children.set(ppid, []);
    children.get(ppid).push(Number(entry));
  }
  let total = 0;
  const pending = [pid];
  while (pending.length) {
    const p = pending.pop();
    const status = await readFile(`/proc/${p}/status`, 'utf8').catch(() => '');
    const m = /VmRSS:\s+(\d+) kB/.exec(status);
    if (m) total += Number(m[1]);
    pending.push(...(children.get(p) ?? []));
  }
  return total;
}

async function stopTree(child) {
  if (child.exitCode !== null || child.signalCode !== null) return;
  const exited = new Promise((resolve) => child.on('exit', resolve));
  child.kill('SIGTERM');
  const timer = setTimeout(() => child.kill('SIGKILL'), 10000);
  await exited;
  clearTimeout(timer);
}

// One start: spawns, waits for `firstFrame` (a promise the caller wires), settles, measures.
async function measureStart(spawnIt, firstFrame) {
  const t0 = performance.now();
  const child = spawnIt();
  try {
    await Promise.race([
      firstFrame(child),
      new Promise((_, reject) => child.on('exit', (c) => reject(new Error(`exited early (${c})`)))),
      sleep(60000).then(() => Promise.reject(new Error('no first frame within 60 s'))),
    ]);
    const startupMs = performance.now() - t0;
    await sleep(SETTLE_MS);
    return { startupMs, rssKiB: await treeRssKiB(child.pid) };
  } finally {
    await stopTree(child);
  }
}

async function benchWindow(display) {
  const home = await makeTempDir('tamrok-bench-window-');
  const env = clientEnv(home, { DISPLAY: display, WAYLAND_DISPLAY: undefined, TAMROK_BENCH_FIRST_FRAME: '1' });
  const spawnIt = () => spawn(windowBin, [], { cwd: home, env, stdio: ['ignore', 'ignore', 'pipe'] });
  const firstFrame = (child) =>
    new Promise((resolve) => {
      let text = '';
      child.stderr.setEncoding('utf8').on('data', (c) => {
        text += c;
        if (text.includes('first frame\n')) resolve();
      });
    });
  try {
    const runs = [];
    for (let i = 0; i <= RUNS; i++) {
      const r = await measureStart(spawnIt, firstFrame);
      if (i > 0) runs.push(r);
    }
    return runs;
  } finally {
    await rm(home, { recursive: true, force: true });
  }
}

// Serves the page with a stand-in bridge (so the page renders as it does in the window) and a
// first-frame report that ends at this server.
async function servePage(pageDir) {
  let onFirstFrame = () => {};
  const probe = `<script>
window.tamrok = { call: () => Promise.reject("no process"), on: () => () => {}, onFileDrop: () => () => {} };
addEventListener("load", () => requestAnimationFrame(() => setTimeout(() => fetch("/__first-frame"), 0)));
</script>`;
  const types = { '.html': 'text/html', '.js': 'text/javascript', '.css': 'text/css', '.svg': 'image/svg+xml', '.png': 'image/png' };
  const server = http.createServer(async (req, res) => {
    const url = new URL(req.url, 'http://x');
    if (url.pathname === '/__first-frame') {
      res.end();
      onFirstFrame();
      return;
    }
    const rel = url.pathname === '/' ? 'index.html' : path.normalize(url.pathname).replace(/^\/+/, '');
    if (rel.startsWith('..')) return res.writeHead(404).end();
    try {
      let body = await readFile(path.join(pageDir, rel));
      if (rel === 'index.html') body = body.toString().replace(/<head[^>]*>/i, (m) => m + probe);
      res.writeHead(200, { 'content-type': types[path.extname(rel)] ?? 'application/octet-stream' });
      res.end(body);
    } catch {
      res.writeHead(404).end();
    }
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  return {
    url: `http://127.0.0.1:${server.address().port}/`,
    nextFirstFrame: () => new Promise((resolve) => (onFirstFrame = resolve)),
    close: () => new Promise((resolve) => server.close(resolve)),
  };
}

async function benchChromium(display, pageDir) {
  const page = await servePage(pageDir);
  const profile = await makeTempDir('tamrok-bench-chromium-');
  const args = [
    `--app=${page.url}`,
    `--user-data-dir=${profile}`,
    '--no-first-run',
    '--no-default-browser-check',
    '--disable-background-networking',
    '--disable-component-update',
    '--disable-sync',
    '--password-store=basic',
    // Anything but the loopback page goes to a closed local port.
    '--proxy-server=http://127.0.0.1:9',
  ];
  if (process.getuid?.() === 0) args.push('--no-sandbox');
  const env = { ...process.env, DISPLAY: display, HOME: profile };
  delete env.WAYLAND_DISPLAY;
  const spawnIt = () => spawn('chromium', args, { env, stdio: 'ignore' });
  try {
    const runs = [];
    for (let i = 0; i <= RUNS; i++) {
      const r = await measureStart(spawnIt, () => page.nextFirstFrame());
      if (i > 0) runs.push(r);
    }
    return runs;
  } finally {
    await page.close();
    await rm(profile, { recursive: true, force: true });
  }
}

async function benchEvents(display) {
  const client = await startDrivenWindow(display);
  try {
    await waitFor('the page', async () => (await client.session.execute('return document.readyState')) === 'complete');
    const rates = [];
    for (let i = 0; i < EVENT_RUNS; i++) {
      const r = await client.session.executeAsync(
        `const [count, done] = arguments;
         let next = 0, inOrder = true;
         const off = window.tamrok.on('bench-event', (p) => { if (p.seq !== next) inOrder = false; next++; });
         const t0 = performance.now();
         window.tamrok.call('automation.emitEvents', 'bench-event', count).then(() => {
           const ms = performance.now() - t0;
           off();
           done({ received: next, inOrder, ms });
         }, (e) => done({ error: String(e) }));`,
        [EVENTS],
      );
      if (r.error || r.received !== EVENTS || !r.inOrder) throw new Error(`event run failed: ${JSON.stringify(r)}`);
      rates.push(EVENTS / (r.ms / 1000));
    }
    return median(rates);
  } finally {
    await client.session.closeWindow().catch(() => {});
    await client.stop();
  }
}

const pageDir = path.resolve(process.argv[2] ?? 'src/shell/placeholder');
const xvfb = await startXvfb();
try {
  console.log(`window bench: page ${pageDir}, ${RUNS} warm runs each, display ${xvfb.display}`);
  const win = await benchWindow(xvfb.display);
  const chr = await benchChromium(xvfb.display, pageDir);
  const rate = await benchEvents(xvfb.display);

  const wStart = median(win.map((r) => r.startupMs));
  const cStart = median(chr.map((r) => r.startupMs));
  const wMem = median(win.map((r) => r.rssKiB));
  const cMem = median(chr.map((r) => r.rssKiB));
  console.log(`tamrok:   start-up ${wStart.toFixed(0)} ms, memory ${mib(wMem).toFixed(0)} MiB (runs: ${win.map((r) => r.startupMs.toFixed(0)).join(' ')} ms)`);
  console.log(`chromium: start-up ${cStart.toFixed(0)} ms, memory ${mib(cMem).toFixed(0)} MiB (runs: ${chr.map((r) => r.startupMs.toFixed(0)).join(' ')} ms)`);
  console.log(`events:   ${rate.toFixed(0)} events/s (${EVENTS} per run, median of ${EVENT_RUNS})`);

  const line = (name, value, target, better) => {
    const ok = better === 'max' ? value <= target : value >= target;
    console.log(`bench: ${name} ${value} ${target} ${ok ? 'ok' : 'short'}`);
  };
  line('window_startup_vs_chromium', Number((wStart / cStart).toFixed(2)), 0.8, 'max');
  line('window_memory_vs_chromium', Number((wMem / cMem).toFixed(2)), 0.6, 'max');
  line('window_events_per_second', Math.round(rate), 100000, 'min');
} finally {
  await xvfb.stop();
}
