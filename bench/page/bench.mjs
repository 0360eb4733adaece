// The page under load, in the headless Chromium the page tests use, served by tamrok-devhost with
// the transfer operations canned in the page (as e2e/page does): the time to render the incoming
// screen with 2,000 ledger entries and the history with 10,000 rows, each from the click on the
// sidebar to the first frame showing them; and how long the page takes to answer a click while
// a received folder of 10,000 files streams "transfer-updated" events at the most the process
// sends (one an entry every 100 ms). Loopback only; stops by itself.
//
// Usage: node bench/page/bench.mjs   (TAMROK_DEVHOST_BIN names the devhost; TAMROK_BENCH_PAGE_DIR,
// when set, serves that built page's scripts instead of the embedded one, to compare two builds)
// Prints a table, then "bench: NAME VALUE TARGET ok|short" lines.
import { existsSync } from 'node:fs';
import { readFile, writeFile } from 'node:fs/promises';
import path from 'node:path';
import { startDevhost } from '../../e2e/devhost/harness.mjs';
import { launchBrowser } from '../../e2e/page/browser.mjs';
import { installCannedRuntime } from '../../e2e/page/cannedRuntime.mjs';
import { ledgerEntry, signedInAnswers } from '../../e2e/page/ledgerEntry.mjs';

const ROUNDS = Number(process.env.BENCH_ROUNDS) || 3;
const CLICKS = 8;
const RENDER_TARGET_MS = 1000;
const CLICK_TARGET_MS = 100;
const NO_ANSWER_MS = 30_000;
// "transfer-updated" at most once an entry every 100 ms; a 10,000-file folder went through in
// about 3 s in bench/transfer's ledger run, so each event carries about a thirtieth of its files.
const EVENT_INTERVAL_MS = 100;
const FILES_PER_EVENT = 334;

const now = new Date().toISOString();
// Received files of a megabyte unless said otherwise.
const entry = (id, fields = {}) => ledgerEntry(id, { size: 1_000_000, ...fields });

const incoming2000 = Array.from({ length: 2000 }, (_, i) =>
  i % 2
    ? entry(`r${i}`, { name: `file-${i}.bin` })
    : entry(`r${i}`, {
        name: `file-${i}.bin`,
        state: 'downloading',
        accepted: true,
        done: 400_000,
        speed: 2_000_000,
        path: `/home/ann/in/file-${i}.bin`,
      }),
);

const history10000 = Array.from({ length: 10_000 }, (_, i) => ({
  id: `h${i}`,
  sender_id: i % 3 ? 'bob' : 'me',
  recipient_id: i % 3 ? 'me' : 'bob',
  filename: `report-${i}.pdf`,
  file_size: 1000 + i,
  status: 'completed',
  created_at: now,
}));

const folderFiles = Array.from({ length: 10_000 }, (_, i) =>
  entry(`f${i}`, { name: `photos/img-${i}.jpg`, size: 1024, accepted: true, path: `/home/ann/in/photos/img-${i}.jpg` }),
);
const bigFolder = entry('F', {
  name: 'photos',
  kind: 'folder',
  size: 10_000 * 1024,
  state: 'downloading',
  accepted: true,
  path: '/home/ann/in/photos',
  files: folderFiles,
});

const canned = (extra) =>
  signedInAnswers({
    PauseDownload: null,
    ResumeDownload: { hold: true },
    DownloadFolder: { hold: true },
    ...extra,
  });

function median(values) {
  const sorted = [...values].sort((a, b) => a - b);
  const mid = Math.floor(sorted.length / 2);
  return sorted.length % 2 ? sorted[mid] : (sorted[mid - 1] + sorted[mid]) / 2;
}

/**
 * Serves another build's scripts and styles in place of the embedded ones: the devhost's own
 * index.html (with its runtime) gets the other build's asset names.
 */
async function servePageFrom(page, dir) {
  const index = await readFile(path.join(dir, 'index.html'), 'utf8');
  const assets = [...index.matchAll(/assets\/[^"]+\.(js|css)/g)].map((m) => m[0]);
  await page.route('**/*', async (route) => {
    const url = new URL(route.request().url());
    if (url.pathname === '/' || url.pathname === '/index.html') {
      const res = await route.fetch();
      let html = await res.text();
      for (const asset of assets) {
        const ext = asset.slice(asset.lastIndexOf('.'));
        html = html.replace(new RegExp(`assets/[^"]+\\${ext}`), asset);
      }
      return route.fulfill({ response: res, body: html });
    }
    const file = path.join(dir, url.pathname);
    if (url.pathname.startsWith('/assets/') && existsSync(file)) {
      const type = file.endsWith('.js') ? 'text/javascript' : file.endsWith('.css') ? 'text/css' : undefined;
      return route.fulfill({ body: await readFile(file), contentType: type });
    }
    return route.continue();
  });
}

async function signedIn(browser, devhost, answers) {
  const page = await browser.context.newPage();
  if (process.env.TAMROK_BENCH_PAGE_DIR) await servePageFrom(page, process.env.TAMROK_BENCH_PAGE_DIR);
  await page.addInitScript(installCannedRuntime, canned(answers));
  await page.goto(`${devhost.base}/?token=${devhost.token}`);
  await page.getByLabel('Email').fill('ann@tamrok.test');
  await page.getByLabel('Password').fill('secret');
  await page.getByLabel('Password').press('Enter');
  await page.getByRole('heading', { name: 'Dashboard' }).waitFor({ timeout: 60_000 });
  return page;
}

/**
 * Arms the page to time the next click: from the click event's time stamp to the frame after the
 * first animation frame in which `doneSource` (a function's source, called with no arguments)
 * holds. Resolves in the page; the returned handle's `result()` reads it.
 */
async function armClickTimer(page, doneSource) {
  await page.evaluate((source) => {
    const done = (0, eval)(`(${source})`);
    window.__clickTime = new Promise((resolve) => {
      const onClick = (e) => {
        document.removeEventListener('click', onClick, true);
        const start = e.timeStamp;
        const look = () => {
          if (done()) setTimeout(() => resolve(performance.now() - start), 0);
          else requestAnimationFrame(look);
        };
        requestAnimationFrame(look);
      };
      document.addEventListener('click', onClick, true);
    });
  }, doneSource);
  return { result: () => page.evaluate(() => window.__clickTime) };
}

async function openScreenTimed(page, label, doneSource) {
  const timer = await armClickTimer(page, doneSource);
  await page
    .locator('nav')
    .first()
    .getByRole('button', { name: new RegExp(`^${label}(,|$)`) })
    .click({ timeout: 60_000 });
  return timer.result();
}

async function renderIncoming(browser, devhost) {
  const page = await signedIn(browser, devhost, { ListTransfers: incoming2000 });
  const ms = await openScreenTimed(page, 'Incoming', `() => document.querySelector('[data-testid="incoming-file"]')`);
  const cards = await page.locator('[data-testid="incoming-file"]').count();
  await page.close();
  return { ms, cards };
}

async function renderHistory(browser, devhost) {
  const page = await signedIn(browser, devhost, { GetTransferHistory: history10000 });
  const ms = await openScreenTimed(page, 'History', `() => document.querySelector('[data-testid="history-row"]')`);
  const rows = await page.locator('[data-testid="history-row"]').count();
  await page.close();
  return { ms, rows };
}

/** Clicks on the folder's card while its updates stream in: opening and closing its files, Pause. */
async function clicksDuringFolder(browser, devhost) {
  const page = await signedIn(browser, devhost, { ListTransfers: [bigFolder] });
  await page.locator('nav').first().getByRole('button', { name: /^Incoming(,|$)/ }).click();
  const card = page.getByTestId('folder-card').filter({ hasText: 'photos' });
  await card.waitFor({ timeout: 60_000 });

  // The updates as the runtime hands them over: parsed from the text of each message.
  await page.evaluate(
    ({ folder, perEvent, interval }) => {
      let next = 0;
      let done = 0;
      window.__events = 0;
      window.__stream = setInterval(() => {
        const files = [];
        for (let k = 0; k < perEvent; k++, next = (next + 1) % folder.files.length) {
          const f = folder.files[next];
          files.push({ ...f, state: 'done', done: f.size });
          done += f.size;
        }
        const text = JSON.stringify({ ...folder, done: done % folder.size, speed: 3_000_000, files });
        window.__canned.emit('transfer-updated', JSON.parse(text));
        window.__events += 1;
      }, interval);
    },
    { folder: bigFolder, perEvent: FILES_PER_EVENT, interval: EVENT_INTERVAL_MS },
  );

  // Long tasks on the page's thread while the updates stream (what a click has to wait behind).
  await page.evaluate(() => {
    window.__longTasks = [];
    new PerformanceObserver((list) => {
      for (const t of list.getEntries()) window.__longTasks.push(t.duration);
    }).observe({ type: 'longtask' });
  });

  // BENCH_PROFILE=FILE.cpuprofile records the page's script meanwhile (open it in Chromium's
  // developer tools), to find what a click waits behind.
  const profiler = process.env.BENCH_PROFILE ? await page.context().newCDPSession(page) : null;
  if (profiler) {
    await profiler.send('Profiler.enable');
    await profiler.send('Profiler.start');
  }

  const times = [];
  const toggle = card.getByRole('button', { name: /files of photos$/ });
  // A page too busy to take a click in this long is past measuring: the figure says so.
  const click = async (target, doneSource) => {
    const timer = await armClickTimer(page, doneSource);
    try {
      await target.click({ timeout: NO_ANSWER_MS });
      times.push(await Promise.race([timer.result(), page.waitForTimeout(NO_ANSWER_MS).then(() => NO_ANSWER_MS)]));
    } catch {
      times.push(NO_ANSWER_MS);
    }
    return times.at(-1) < NO_ANSWER_MS;
  };
  for (let i = 0; i < CLICKS; i++) {
    await page.waitForTimeout(300);
    const opening = (await toggle.getAttribute('aria-expanded', { timeout: NO_ANSWER_MS })) !== 'true';
    const answered = await click(
      toggle,
      opening ? `() => document.querySelector('[data-file-id]')` : `() => !document.querySelector('[data-file-id]')`,
    );
    if (!answered) break;
  }
  if (times.at(-1) < NO_ANSWER_MS) {
    await page.waitForTimeout(300);
    await click(card.locator('xpath=..').getByRole('button', { name: /^Pause/ }), '() => true');
  }

  if (profiler) {
    const { profile } = await profiler.send('Profiler.stop');
    await writeFile(process.env.BENCH_PROFILE, JSON.stringify(profile));
  }
  const { events, longTasks } = await page.evaluate(() => {
    clearInterval(window.__stream);
    return { events: window.__events, longTasks: window.__longTasks };
  });
  await page.close();
  return { times, events, longTasks };
}

const round = (x) => Math.round(x);

async function main() {
  const devhost = await startDevhost();
  const browser = await launchBrowser({ viewport: { width: 1280, height: 900 } });
  try {
    const incoming = [];
    const history = [];
    for (let r = 0; r < ROUNDS; r++) {
      incoming.push(await renderIncoming(browser, devhost));
      history.push(await renderHistory(browser, devhost));
    }
    const clicks = await clicksDuringFolder(browser, devhost);

    const tasks = clicks.longTasks;
    console.log(
      `  long tasks meanwhile: ${tasks.length}, median ${round(median(tasks.length ? tasks : [0]))} ms, longest ${round(Math.max(0, ...tasks))} ms`,
    );
    const incomingMs = round(median(incoming.map((x) => x.ms)));
    const historyMs = round(median(history.map((x) => x.ms)));
    const clickWorst = round(Math.max(...clicks.times));
    console.log(`page bench (${ROUNDS} rounds, medians; ${process.env.TAMROK_BENCH_PAGE_DIR || 'embedded page'})`);
    console.log(`  incoming, 2,000 entries: ${incoming.map((x) => round(x.ms)).join(' / ')} ms, ${incoming[0].cards} cards in the page`);
    console.log(`  history, 10,000 rows:    ${history.map((x) => round(x.ms)).join(' / ')} ms, ${history[0].rows} rows in the page`);
    console.log(
      `  clicks during a 10,000-file folder (${clicks.events} updates): ${clicks.times.map(round).join(' / ')} ms, median ${round(median(clicks.times))}`,
    );
    const line = (name, value, target) =>
      console.log(`bench: ${name} ${value} ${target} ${value <= target ? 'ok' : 'short'}`);
    line('page_incoming_2000_render_ms', incomingMs, RENDER_TARGET_MS);
    line('page_history_10000_render_ms', historyMs, RENDER_TARGET_MS);
    line('page_click_during_folder_ms', clickWorst, CLICK_TARGET_MS);
  } finally {
    await browser.close();
    await devhost.stop();
  }
}

await main();
