// Transfers measured the way a user runs the client: two signed-in clients, each a
// tamrok-devhost with a page attached (a bridge client that reads and parses every frame, as
// the page's runtime does) and its realtime channel up, against the stand-in service in its own
// process; beside curl against the same service. 64 MiB and 1 GiB, interleaved rounds (ours and
// curl alternate within each round), medians. Loopback only; stops by itself.
//
// Usage: node bench/devhost/bench.mjs   (TAMROK_DEVHOST_BIN names the devhost)
// Prints a table, then "bench: NAME VALUE TARGET ok|short" lines.
import { execFile, spawn } from 'node:child_process';
import { randomBytes } from 'node:crypto';
import { createWriteStream } from 'node:fs';
import { rm, stat } from 'node:fs/promises';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { BridgeClient, makeTempDir, startDevhost } from '../../e2e/devhost/harness.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const root = path.resolve(here, '..', '..');
const MiB = 1024 * 1024;
// BENCH_SIZES (e.g. "1GiB") and BENCH_ROUNDS narrow a run down, for profiling one size.
const SIZES = [
  { label: '64MiB', bytes: 64 * MiB, rounds: 5 },
  { label: '1GiB', bytes: 1024 * MiB, rounds: 5 },
]
  .filter((s) => !process.env.BENCH_SIZES || process.env.BENCH_SIZES.split(',').includes(s.label))
  .map((s) => ({ ...s, rounds: Number(process.env.BENCH_ROUNDS) || s.rounds }));
const TARGET = 0.9;

function median(values) {
  const sorted = [...values].sort((a, b) => a - b);
  const mid = Math.floor(sorted.length / 2);
  return sorted.length % 2 ? sorted[mid] : (sorted[mid - 1] + sorted[mid]) / 2;
}

// The stand-in in a process of its own, so the page clients here do not share its event loop.
async function startService() {
  const child = spawn(process.execPath, [path.join(root, 'devservice', 'server.mjs')], {
    env: { ...process.env, DEVSERVICE_PORT: '0', DEVSERVICE_TEST: '', DEVSERVICE_LOG: '' },
    stdio: ['ignore', 'pipe', 'inherit'],
  });
  const url = await new Promise((resolve, reject) => {
    let out = '';
    child.stdout.setEncoding('utf8').on('data', (chunk) => {
      out += chunk;
      const match = /devservice listening on (http:\/\/127\.0\.0\.1:\d+)/.exec(out);
      if (match) resolve(match[1]);
    });
    child.on('exit', (code) => reject(new Error(`devservice exited (${code}) before it listened`)));
  });
  const exited = new Promise((resolve) => child.on('exit', resolve));
  return {
    url,
    pid: child.pid,
    async stop() {
      if (child.exitCode === null) child.kill('SIGTERM');
      await exited;
    },
  };
}

async function postJson(url, body) {
  const response = await fetch(url, {
    method: 'POST',
    headers: { 'Content-Type': 'application/json' },
    body: JSON.stringify(body),
  });
  if (!response.ok) throw new Error(`${url}: ${response.status} ${await response.text()}`);
  return response.json();
}

// A page on one devhost: every frame is parsed; events are counted by name.
class Page {
  static async open(devhost) {
    const page = new Page(await BridgeClient.connect(devhost.bridgeURL()));
    return page;
  }
  constructor(client) {
    this.client = client;
    this.counts = new Map();
    this.waiters = [];
    // Drain the harness's event queue as it fills, so memory stays flat over a GiB of events.
    const pump = async () => {
      for (;;) {
        const event = await client.nextEvent();
        this.counts.set(event.event, (this.counts.get(event.event) ?? 0) + 1);
        this.waiters = this.waiters.filter((w) => !w(event));
      }
    };
    pump();
    // The harness keeps every frame for its own checks; a bench must not.
    client.ws.on('message', () => {
      client.frames.length = 0;
      client.arrivals.length = 0;
    });
  }
  // Resolves with the first event (from now on) for which `match` is true.
  waitFor(match) {
    return new Promise((resolve) => this.waiters.push((e) => (match(e) ? (resolve(e), true) : false)));
  }
  result(method, ...args) {
    return this.client.result(method, ...args);
  }
  close() {
    this.client.close();
  }
}

async function signedInClient(service, email) {
  const devhost = await startDevhost({
    env: { NEXT_PUBLIC_API_URL: service.url, NEXT_PUBLIC_WS_URL: service.url.replace('http', 'ws') + '/ws' },
  });
  const page = await Page.open(devhost);
  const connected = page.waitFor((e) => e.event === 'ws-connected');
  const session = await page.result('Login', email, 'bench-secret-1');
  await connected;
  return { devhost, page, session };
}

function run(command, args) {
  return new Promise((resolve, reject) => {
    execFile(command, args, { maxBuffer: 1 << 20 }, (err, stdout, stderr) =>
      err ? reject(new Error(`${command}: ${stderr || err.message}`)) : resolve(stdout),
    );
  });
}

async function writeRandomFile(file, bytes) {
  const out = createWriteStream(file);
  const block = randomBytes(4 * MiB);
  for (let done = 0; done < bytes; done += block.length) {
    if (!out.write(block.subarray(0, Math.min(block.length, bytes - done)))) {
      await new Promise((resolve) => out.once('drain', resolve));
    }
  }
  await new Promise((resolve, reject) => out.end((err) => (err ? reject(err) : resolve())));
}

// "name: user% sys%" of a process over a stretch, from /proc (clock ticks).
async function cpuTicks(pid) {
  try {
    const { readFile } = await import('node:fs/promises');
    const fields = (await readFile(`/proc/${pid}/stat`, 'utf8')).split(') ')[1].split(' ');
    return Number(fields[11]) + Number(fields[12]);
  } catch {
    return 0;
  }
}

async function main() {
  const work = await makeTempDir('tamrok-bench-devhost-');
  const service = await startService();
  const clients = [];
  try {
    const sam = await postJson(`${service.url}/api/v1/auth/register`, {
      email: 'sam@bench.test', password: 'bench-secret-1', username: 'Sam',
    });
    const rita = await postJson(`${service.url}/api/v1/auth/register`, {
      email: 'rita@bench.test', password: 'bench-secret-1', username: 'Rita',
    });
    const sender = await signedInClient(service, 'sam@bench.test');
    clients.push(sender);
    const recipient = await signedInClient(service, 'rita@bench.test');
    clients.push(recipient);
    // curl signs in on its own, as another device of the same two people.
    const curlSender = await postJson(`${service.url}/api/v1/auth/login`, { email: 'sam@bench.test', password: 'bench-secret-1' });
    const curlRecipient = await postJson(`${service.url}/api/v1/auth/login`, { email: 'rita@bench.test', password: 'bench-secret-1' });
    const auth = (s) => `Authorization: Bearer ${s.access_token}`;

    const oursUp = async (file) => {
      const t0 = performance.now();
      const transfer = await sender.page.result('SendFile', rita.user_id, file);
      const seconds = (performance.now() - t0) / 1000;
      return { seconds, id: transfer.id ?? transfer.transfer_id ?? transfer.ID };
    };
    const curlUp = async (file) => {
      // BENCH_CURL_CHUNKED=1: curl sends its body chunked too, as the client does (for a profile).
      const chunked = process.env.BENCH_CURL_CHUNKED === '1' ? ['-H', 'Transfer-Encoding: chunked'] : [];
      const out = await run('curl', ['-sS', '-f', ...chunked, '-H', auth(curlSender), '-H', 'Expect:', '-F',
        `file=@${file};type=application/octet-stream`, '-w', '\\n%{time_total}',
        `${service.url}/api/v1/relay/upload/${rita.user_id}`]);
      const lines = out.trim().split('\n');
      return { seconds: Number(lines.at(-1)), id: JSON.parse(lines.slice(0, -1).join('\n')).transfer_id };
    };
    const oursDown = async (id, file) => {
      const t0 = performance.now();
      await recipient.page.result('DownloadFile', id, file);
      return (performance.now() - t0) / 1000;
    };
    // DownloadFile makes the file durable before it takes its name; curl's -o does not. The time
    // curl's file then takes to reach the disk (`sync -d`) is kept beside it, for the like-for-like
    // comparison.
    const curlDown = async (id, file) => {
      const out = await run('curl', ['-sS', '-f', '-H', auth(curlRecipient), '-o', file, '-w', '%{time_total}',
        `${service.url}/api/v1/relay/download/${id}`]);
      const t0 = performance.now();
      await run('sync', ['-d', file]);
      return { seconds: Number(out.trim()), sync: (performance.now() - t0) / 1000 };
    };
    const forget = async (id) => {
      await fetch(`${service.url}/api/v1/relay/${id}`, { method: 'DELETE', headers: { Authorization: `Bearer ${curlSender.access_token}` } }).catch(() => {});
    };

    const rows = [];
    const cpu0 = { service: await cpuTicks(service.pid), sender: await cpuTicks(sender.devhost.child.pid), recipient: await cpuTicks(recipient.devhost.child.pid) };
    const loads = [];
    for (const size of SIZES) {
      const source = path.join(work, `file-${size.label}`);
      await writeRandomFile(source, size.bytes);
      const t = { up: [], cup: [], down: [], cdown: [], cdownSynced: [] };
      const svc = {};
      for (let round = 0; round < size.rounds; round++) {
        loads.push(os.loadavg()[0]);
        // Alternate which side goes first, so neither always meets a warmer cache.
        const first = round % 2 === 0;
        // The service's CPU time during each transfer: what the two clients' requests cost it.
        const serviceCpu = async (key, fn) => {
          // The stand-in shares this machine's disk: what it stored or wrote back for the
          // transfers before goes to disk first, so no timed transfer meets another's
          // writeback (a relay elsewhere never dirties the user's disk). Each side then pays
          // only for its own bytes: ours for the sync that makes a download durable.
          await run('sync', []);
          const before = await cpuTicks(service.pid);
          const result = await fn();
          (svc[key] ??= []).push((await cpuTicks(service.pid)) - before);
          return result;
        };
        const up = async () => t.up.push(await serviceCpu('up', () => oursUp(source)));
        const cup = async () => t.cup.push(await serviceCpu('cup', () => curlUp(source)));
        if (first) { await up(); await cup(); } else { await cup(); await up(); }
        const ours = t.up.at(-1);
        const theirs = t.cup.at(-1);
        const down = async () => {
          const dest = path.join(work, 'ours-down');
          t.down.push(await serviceCpu('down', () => oursDown(ours.id, dest)));
          if ((await stat(dest)).size !== size.bytes) throw new Error('our download has the wrong size');
          await rm(dest, { force: true });
        };
        const cdown = async () => {
          const dest = path.join(work, 'curl-down');
          const got = await serviceCpu('cdown', () => curlDown(theirs.id, dest));
          t.cdown.push(got.seconds);
          t.cdownSynced.push(got.seconds + got.sync);
          await rm(dest, { force: true });
        };
        if (first) { await down(); await cdown(); } else { await cdown(); await down(); }
        await forget(ours.id);
        await forget(theirs.id);
      }
      await rm(source, { force: true });
      const secs = (list) => list.map((x) => (typeof x === 'number' ? x : x.seconds));
      rows.push({ label: size.label, mib: size.bytes / MiB, up: median(secs(t.up)), cup: median(secs(t.cup)),
        down: median(secs(t.down)), cdown: median(secs(t.cdown)), cdownSynced: median(t.cdownSynced), rounds: size.rounds,
        all: Object.fromEntries(Object.entries(t).map(([k, v]) => [k, secs(v).map((x) => x.toFixed(3)).join(' ')])),
        svc: Object.fromEntries(Object.entries(svc).map(([k, v]) => [k, median(v) / 100])) });
    }
    const ticks = 100;
    const cpu = {
      service: (await cpuTicks(service.pid) - cpu0.service) / ticks,
      sender: (await cpuTicks(sender.devhost.child.pid) - cpu0.sender) / ticks,
      recipient: (await cpuTicks(recipient.devhost.child.pid) - cpu0.recipient) / ticks,
    };
    console.log(`load average (1 min) at the rounds: ${loads.map((l) => l.toFixed(1)).join(' ')} on ${os.cpus().length} cores`);
    console.log(`page events seen: sender ${JSON.stringify(Object.fromEntries(sender.page.counts))}`);
    console.log(`page events seen: recipient ${JSON.stringify(Object.fromEntries(recipient.page.counts))}`);
    console.log(`CPU seconds over all rounds: service ${cpu.service.toFixed(1)}, sender devhost ${cpu.sender.toFixed(1)}, recipient devhost ${cpu.recipient.toFixed(1)}`);
    console.log(`${'size'.padEnd(8)} ${'direction'.padEnd(9)} ${'ours_s'.padStart(8)} ${'curl_s'.padStart(8)} ${'ours_MiB/s'.padStart(10)} ${'ratio'.padStart(6)} ${'svc_cpu_ours_s'.padStart(14)} ${'svc_cpu_curl_s'.padStart(14)}  (medians)`);
    for (const r of rows) {
      for (const [dir, o, c, so, sc] of [['upload', r.up, r.cup, r.svc.up, r.svc.cup], ['download', r.down, r.cdown, r.svc.down, r.svc.cdown]]) {
        console.log(`${r.label.padEnd(8)} ${dir.padEnd(9)} ${o.toFixed(3).padStart(8)} ${c.toFixed(3).padStart(8)} ${(r.mib / o).toFixed(1).padStart(10)} ${(c / o).toFixed(3).padStart(6)} ${so.toFixed(2).padStart(14)} ${sc.toFixed(2).padStart(14)}`);
      }
    }
    for (const r of rows) {
      console.log(`${r.label}: every round (s): ${Object.entries(r.all).map(([k, v]) => `${k} ${v}`).join('; ')}`);
      console.log(`${r.label}: download, curl then sync -d of its file: ${r.cdownSynced.toFixed(3)} s (ratio ${(r.cdownSynced / r.down).toFixed(3)})`);
    }
    for (const r of rows) {
      console.log(`bench: devhost_download_vs_synced_curl_${r.label} ${(r.cdownSynced / r.down).toFixed(3)} ${TARGET} ${r.cdownSynced / r.down >= TARGET ? 'ok' : 'short'}`);
      for (const [dir, o, c] of [['upload', r.up, r.cup], ['download', r.down, r.cdown]]) {
        const ratio = c / o;
        console.log(`bench: devhost_${dir}_vs_curl_${r.label} ${ratio.toFixed(3)} ${TARGET} ${ratio >= TARGET ? 'ok' : 'short'}`);
      }
    }
  } finally {
    for (const c of clients) {
      c.page.close();
      await c.devhost.stop();
    }
    await service.stop();
    await rm(work, { recursive: true, force: true });
  }
}

main().then(
  () => process.exit(0),
  (err) => {
    console.error(`devhost bench: ${err.stack ?? err}`);
    process.exit(1);
  },
);
