// Measures the window against the familiar alternative, the same page in `chromium --app`, in one
// run on one private X server:
//   start-up: exec to the page's first painted frame after loading, median of RUNS warm runs
//             (one discarded run of each first); the sides take turns within every round;
//   memory:   proportional set size (Pss, shared pages divided among the processes that map
//             them) of the whole process tree, SETTLE_MS after the first frame, median of RUNS
//             (tamrok: main, web and network processes; chromium: all of its processes);
//             beside it, for information, the tree's resident pages each counted once (which,
//             unlike PSS, does not fall when other programs map the same libraries);
//   events:   events per second delivered to the page through the bridge, in order.
// The window is measured with each hardware acceleration policy of the web view, to show what
// the default (never) saves over WebKit's own (on-demand).
// The window reports its first frame when TAMROK_BENCH_FIRST_FRAME=1 (and its start-up steps,
// milliseconds since main() began, with TAMROK_BENCH_TIMELINE=1: their medians are printed to
// show where the start-up goes); chromium's copy of the page reports it to the small server
// that serves it. Usage: node bench.mjs PAGE_DIR
import { spawn } from 'node:child_process';
import { open, readFile, readdir, rm } from 'node:fs/promises';
import http from 'node:http';
import os from 'node:os';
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

// `pid` and every descendant.
async function treePids(pid) {
  const children = new Map();
  for (const entry of await readdir('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    const stat = await readFile(`/proc/${entry}/stat`, 'utf8').catch(() => '');
    const ppid = Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]);
    if (!children.has(ppid)) children.set(ppid, []);
    children.get(ppid).push(Number(entry));
  }
  const tree = [];
  const pending = [pid];
  while (pending.length) {
    const p = pending.pop();
    tree.push(p);
    pending.push(...(children.get(p) ?? []));
  }
  return tree;
}

// Sum of Pss (KiB) over the tree: pages shared between processes of the tree (libraries, the
// browser's shared memory) are counted once in all, not once per process. Pages shared with
// processes outside the tree count only in part, so this figure falls when other programs map
// the same libraries (other WebKit or Chromium processes on the machine).
async function treePssKiB(pid) {
  let total = 0;
  for (const p of await treePids(pid)) {
    const rollup = await readFile(`/proc/${p}/smaps_rollup`, 'utf8').catch(() => '');
    const m = /^Pss:\s+(\d+) kB/m.exec(rollup);
    if (m) total += Number(m[1]);
  }
  return total;
}

// Resident pages of the tree (KiB), each physical page counted once however many processes of
// the tree map it, and in full even when processes outside the tree map it too: what the tree
// holds in memory whatever else runs. Read from /proc/PID/pagemap, whose page frame numbers
// only root can see; null otherwise.
async function treeUniqueKiB(pid) {
  const PAGE = 4096;
  const BATCH = 65536; // pagemap entries (8 bytes each) per read
  const frames = new Set();
  const buf = Buffer.alloc(8 * BATCH);
  for (const p of await treePids(pid)) {
    const ranges = [];
    let range = null;
    for (const line of (await readFile(`/proc/${p}/smaps`, 'utf8').catch(() => '')).split('\n')) {
      const head = /^([0-9a-f]+)-([0-9a-f]+) /.exec(line);
      if (head) range = [parseInt(head[1], 16) / PAGE, parseInt(head[2], 16) / PAGE];
      else if (range && /^Rss:\s+[1-9]/.test(line)) ranges.push(range);
    }
    const pagemap = await open(`/proc/${p}/pagemap`, 'r').catch(() => null);
    if (!pagemap) continue;
    try {
      for (const [first, end] of ranges) {
        for (let page = first; page < end; page += BATCH) {
          const { bytesRead } = await pagemap.read(buf, 0, Math.min(BATCH, end - page) * 8, page * 8);
          for (let i = 0; i < bytesRead; i += 8) {
            const high = buf.readUInt32LE(i + 4);
            if (!(high & 0x80000000)) continue; // not present
            const frame = (high & 0x7fffff) * 2 ** 32 + buf.readUInt32LE(i);
            if (frame) frames.add(frame);
          }
        }
      }
    } finally {
      await pagemap.close();
    }
  }
  return frames.size ? (frames.size * PAGE) / 1024 : null;
}

async function stopTree(child) {
  if (child.exitCode !== null || child.signalCode !== null) return;
  const exited = new Promise((resolve) => child.on('exit', resolve));
  child.kill('SIGTERM');
  const timer = setTimeout(() => child.kill('SIGKILL'), 10000);
  await exited;
  clearTimeout(timer);
}

// One start: spawns, waits for `firstFrame` (a promise the caller wires, which may resolve to
// the start-up steps the side reported), settles, measures.
async function measureStart(spawnIt, firstFrame) {
  const t0 = performance.now();
  const child = spawnIt();
  try {
    const timeline = await Promise.race([
      firstFrame(child),
      new Promise((_, reject) => child.on('exit', (c) => reject(new Error(`exited early (${c})`)))),
      sleep(60000).then(() => Promise.reject(new Error('no first frame within 60 s'))),
    ]);
    const startupMs = performance.now() - t0;
    await sleep(SETTLE_MS);
    const pssKiB = await treePssKiB(child.pid);
    return { startupMs, pssKiB, uniqueKiB: await treeUniqueKiB(child.pid), timeline };
  } finally {
    await stopTree(child);
  }
}

// One warm-up or measured start of the window with the given acceleration policy.
function windowStarter(display, home, acceleration) {
  const env = clientEnv(home, {
    DISPLAY: display,
    WAYLAND_DISPLAY: undefined,
    TAMROK_BENCH_FIRST_FRAME: '1',
    TAMROK_BENCH_TIMELINE: '1',
    TAMROK_WEBVIEW_ACCELERATION: acceleration,
  });
  const spawnIt = () => spawn(windowBin, [], { cwd: home, env, stdio: ['ignore', 'ignore', 'pipe'] });
  const firstFrame = (child) =>
    new Promise((resolve) => {
      let text = '';
      child.stderr.setEncoding('utf8').on('data', (c) => {
        text += c;
        if (!text.includes('\nfirst frame\n') && !text.startsWith('first frame\n')) return;
        const steps = {};
        for (const [, step, ms] of text.matchAll(/^timeline: (.+) ([\d.]+)$/gm)) steps[step] = Number(ms);
        resolve(steps);
      });
    });
  return () => measureStart(spawnIt, firstFrame);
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

function chromiumStarter(display, page, profile) {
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
  return () => measureStart(spawnIt, () => page.nextFirstFrame());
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
const home = await makeTempDir('tamrok-bench-window-');
const profile = await makeTempDir('tamrok-bench-chromium-');
const page = await servePage(pageDir);
try {
  console.log(`window bench: page ${pageDir}, ${RUNS} warm runs each, display ${xvfb.display}, load ${os.loadavg()[0].toFixed(1)}`);
  const sides = {
    tamrok: windowStarter(xvfb.display, home, 'never'),
    'tamrok (on-demand)': windowStarter(xvfb.display, home, 'on-demand'),
    chromium: chromiumStarter(xvfb.display, page, profile),
  };
  const runs = Object.fromEntries(Object.keys(sides).map((k) => [k, []]));
  for (let i = 0; i <= RUNS; i++) {
    // Round 0 warms every side up and is left out; later rounds rotate who goes first.
    const names = Object.keys(sides);
    const order = names.slice(i % names.length).concat(names.slice(0, i % names.length));
    for (const name of order) {
      const r = await sides[name]();
      if (i > 0) runs[name].push(r);
    }
  }
  const rate = await benchEvents(xvfb.display);

  const stat = {};
  for (const [name, list] of Object.entries(runs)) {
    const unique = list.every((r) => r.uniqueKiB !== null) ? median(list.map((r) => r.uniqueKiB)) : null;
    stat[name] = { start: median(list.map((r) => r.startupMs)), pss: median(list.map((r) => r.pssKiB)), unique };
    console.log(
      `${(name + ':').padEnd(20)} start-up ${stat[name].start.toFixed(0)} ms, PSS ${mib(stat[name].pss).toFixed(0)} MiB` +
        (unique === null ? '' : `, resident pages ${mib(unique).toFixed(0)} MiB`) +
        ` (start-up runs: ${list.map((r) => r.startupMs.toFixed(0)).join(' ')} ms; PSS runs: ${list.map((r) => mib(r.pssKiB).toFixed(0)).join(' ')} MiB)`,
    );
  }
  // Where the window's start-up goes: the median of each step over the measured runs, in
  // milliseconds since main() began (the rest of the start-up above is exec, loading the
  // libraries and reading the report).
  const steps = [...new Set(runs.tamrok.flatMap((r) => Object.keys(r.timeline ?? {})))];
  const stepMedian = (step) => median(runs.tamrok.map((r) => r.timeline?.[step]).filter((v) => v !== undefined));
  steps.sort((a, b) => stepMedian(a) - stepMedian(b));
  console.log(`tamrok start-up steps (median ms since main): ${steps.map((s) => `${s} ${stepMedian(s).toFixed(0)}`).join(', ')}`);
  console.log(`events:   ${rate.toFixed(0)} events/s (${EVENTS} per run, median of ${EVENT_RUNS})`);
  const ratio = (a, b) => Number((a / b).toFixed(2));
  console.log(
    `on-demand acceleration against never: start-up ${ratio(stat['tamrok (on-demand)'].start, stat.tamrok.start)}x, ` +
      `PSS ${ratio(stat['tamrok (on-demand)'].pss, stat.tamrok.pss)}x`,
  );

  const line = (name, value, target, better) => {
    const ok = better === 'max' ? value <= target : value >= target;
    console.log(`bench: ${name} ${value} ${target} ${ok ? 'ok' : 'short'}`);
  };
  if (stat.tamrok.unique !== null && stat.chromium.unique !== null) {
    console.log(
      `resident pages of the tree, each counted once, against chromium: ${ratio(stat.tamrok.unique, stat.chromium.unique)}x ` +
        '(unlike PSS, the same whatever else on the machine maps the same libraries)',
    );
  }
  line('window_startup_vs_chromium', ratio(stat.tamrok.start, stat.chromium.start), 0.6, 'max');
  line('window_pss_vs_chromium', ratio(stat.tamrok.pss, stat.chromium.pss), 0.5, 'max');
  line('window_events_per_second', Math.round(rate), 100000, 'min');
} finally {
  await page.close();
  await rm(home, { recursive: true, force: true });
  await rm(profile, { recursive: true, force: true });
  await xvfb.stop();
}
