// Staying signed in, and a session the service ends. The kept-session tests run each client on a
// private session bus of its own (dbus-run-session) whose password store is a gnome-keyring
// unlocked for the test, with HOME and the XDG folders in a temporary folder that outlives the
// client, so a second start finds what the first one kept. A bus with no activatable services
// stands for a desktop without a password store. The ended-session test revokes a user's tokens
// in the stand-in service while a download runs.
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { chmod, mkdir, readdir, readFile, rm, stat } from 'node:fs/promises';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import { BridgeClient, devhostBin, makeTempDir } from '../devhost/harness.mjs';
import { launchBrowser as launchChromium } from '../page/browser.mjs';
import { patience, startService } from '../page/screensHarness.mjs';
import { accountFor, openScreen, signInThroughPage, signOut, startWorld, toast, userId, waitUntil } from './steps.mjs';
import {
  makeContacts,
  openSendScreen,
  sha256File,
  startUploadGate,
  waitForState,
  writeRandomFile,
} from './transferSteps.mjs';

const READY = /^devhost listening on (http:\/\/127\.0\.0\.1:\d+\/\?token=\S+)$/m;
const endedText = 'Your session has ended. Please sign in again.';
const noStoreText = 'No password store is available on this desktop';

/**
 * One client on a private session bus. `profile` is the folder standing for the user's home (it
 * keeps the keyring between starts); `store: false` gives a bus where nothing can be started.
 */
async function startBusClient(service, profile, { store = true } = {}) {
  const runtimeDir = path.join(profile, 'run');
  const emptyData = path.join(profile, 'no-services');
  await mkdir(runtimeDir, { recursive: true });
  await chmod(runtimeDir, 0o700);
  await mkdir(emptyData, { recursive: true });
  const pidFile = path.join(runtimeDir, 'devhost.pid');
  const env = {
    PATH: process.env.PATH,
    HOME: profile,
    XDG_DATA_HOME: path.join(profile, 'data'),
    XDG_CONFIG_HOME: path.join(profile, 'config'),
    XDG_CACHE_HOME: path.join(profile, 'cache'),
    XDG_RUNTIME_DIR: runtimeDir,
    NEXT_PUBLIC_API_URL: service.url,
    NEXT_PUBLIC_WS_URL: `${service.url.replace('http:', 'ws:')}/ws`,
    TAMROK_DEVHOST_BIN: devhostBin,
    PID_FILE: pidFile,
  };
  // The bus can still start a password store from the system's own service files, but one with
  // no keyring in this home has nowhere to keep a session.
  if (!store) env.XDG_DATA_DIRS = emptyData;
  const keyring = store
    ? 'echo -n pw | gnome-keyring-daemon --unlock --components=secrets >/dev/null 2>&1; '
    : '';
  const script = `${keyring}echo $$ > "$PID_FILE"; exec "$TAMROK_DEVHOST_BIN"`;
  const child = spawn('dbus-run-session', ['--', 'sh', '-c', script], {
    cwd: profile,
    env,
    stdio: ['ignore', 'pipe', 'pipe'],
  });
  const exited = new Promise((resolve) => child.on('exit', (code, signal) => resolve({ code, signal })));
  let stdout = '';
  let stderr = '';
  child.stderr.setEncoding('utf8').on('data', (chunk) => (stderr += chunk));
  const url = await new Promise((resolve, reject) => {
    child.stdout.setEncoding('utf8').on('data', (chunk) => {
      stdout += chunk;
      const match = READY.exec(stdout);
      if (match) resolve(match[1]);
    });
    child.on('error', reject);
    exited.then(({ code }) => reject(new Error(`client exited (${code}) before ready:\n${stderr}`)));
  });
  const control = await BridgeClient.connect(url.replace('http:', 'ws:').replace('/?', '/bridge?'));
  return {
    url,
    control,
    get log() {
      return stderr;
    },
    async stop() {
      control.close();
      // The devhost ends on SIGTERM; the bus (and the keyring daemon on it) ends with it.
      const pid = Number(await readFile(pidFile, 'utf8'));
      try {
        process.kill(pid, 'SIGTERM');
      } catch {
        // already gone
      }
      return exited;
    },
  };
}

/** Opens the client's page, noting whether the sign-in screen was ever painted. */
async function openWatchedPage(browser, client) {
  const page = await browser.context.newPage();
  await page.addInitScript(() => {
    window.sawSignIn = false;
    new MutationObserver(() => {
      // The sign-in screen's own heading (the dashboard greets with a longer text).
      const headings = [...document.querySelectorAll('h1, h2')];
      if (headings.some((h) => h.textContent.trim() === 'Welcome back')) window.sawSignIn = true;
    }).observe(document, { subtree: true, childList: true, characterData: true });
  });
  await page.goto(client.url);
  return page;
}

const keepBox = (page) => page.getByRole('checkbox', { name: 'Keep me signed in' });

describe('kept session', () => {
  let service;
  let browser;
  let profile;
  let ann;
  const running = [];

  before(async () => {
    service = await startService();
    browser = await launchChromium({ viewport: { width: 1200, height: 800 } });
    browser.context.setDefaultTimeout(patience);
    profile = await makeTempDir('tamrok-kept-session-');
    ann = accountFor('ann');
    const reply = await service.api('POST', '/api/v1/auth/register', { body: ann });
    ann.user_id = reply.user_id;
  });
  after(async () => {
    for (const client of running) await client.stop().catch(() => undefined);
    await browser?.close().catch(() => undefined);
    await service?.stop().catch(() => undefined);
    if (profile) await rm(profile, { recursive: true, force: true });
  });

  async function start(options) {
    const client = await startBusClient(service, profile, options);
    running.push(client);
    return client;
  }
  async function stop(client) {
    running.splice(running.indexOf(client), 1);
    const { code } = await client.stop();
    assert.equal(code, 0);
  }

  test('kept when ticked, restored at the next start without the sign-in screen, forgotten at sign-out', async () => {
    const first = await start();
    let page = await openWatchedPage(browser, first);
    await page.getByRole('heading', { name: 'Welcome back', exact: true }).waitFor();
    await waitUntil('the checkbox enabled', () => keepBox(page).isEnabled());
    assert.equal(await keepBox(page).isChecked(), false, 'off by default');
    await keepBox(page).check();
    await signInThroughPage({ page, account: ann });
    await waitUntil('the session kept', () => first.log.includes('session kept for the next start'));
    assert.ok(!first.log.includes(ann.password));
    await page.close();
    await stop(first);

    const second = await start();
    page = await openWatchedPage(browser, second);
    await page.getByRole('heading', { name: 'Dashboard', exact: true }).waitFor();
    assert.equal(await page.evaluate(() => window.sawSignIn), false, 'the sign-in screen was painted');
    await waitForState(service, 'the realtime channel up', (s) => (s.connections[ann.user_id] ?? 0) >= 1);
    // The restored session is a working one: the profile came from the service.
    assert.equal((await second.control.result('GetCurrentUser')).username, 'ann');
    assert.match(second.log, /kept session restored.*confirmed=yes/);
    for (const line of second.log.split('\n')) assert.ok(!/access_token|Bearer/.test(line), line);

    await signOut({ page });
    await page.close();
    await stop(second);

    const third = await start();
    page = await openWatchedPage(browser, third);
    await page.getByRole('heading', { name: 'Welcome back', exact: true }).waitFor();
    assert.equal(await third.control.result('RestoreSession'), null);
    await page.close();
    await stop(third);
  });

  test('an unticked sign-in forgets a session kept earlier', async () => {
    const first = await start();
    const page = await openWatchedPage(browser, first);
    await page.getByRole('heading', { name: 'Welcome back', exact: true }).waitFor();
    // Something kept meanwhile: a sign-in of this process, kept through the bridge.
    await first.control.result('Login', ann.email, ann.password);
    await first.control.result('KeepSession', true);
    await waitUntil('the checkbox enabled', () => keepBox(page).isEnabled());
    await signInThroughPage({ page, account: ann });
    await waitUntil('the kept session forgotten', () => first.log.includes('kept session forgotten'));
    await page.close();
    await stop(first);

    const second = await start();
    assert.equal(await second.control.result('RestoreSession'), null);
    await stop(second);
  });

  test('without a password store the checkbox is disabled with the reason, and sign-in still works', async () => {
    // A home of its own: the keyring the tests above made would otherwise be found there.
    const bare = await makeTempDir('tamrok-no-store-');
    const client = await startBusClient(service, bare, { store: false });
    running.push(client);
    assert.equal(await client.control.result('SessionStoreAvailable'), false);
    const page = await openWatchedPage(browser, client);
    await page.getByRole('heading', { name: 'Welcome back', exact: true }).waitFor();
    await page.getByText(noStoreText).waitFor();
    assert.equal(await keepBox(page).isDisabled(), true);
    await page.getByRole('button', { name: 'Sign up' }).click();
    await page.getByText(noStoreText).waitFor();
    assert.equal(await keepBox(page).isDisabled(), true);
    await page.getByRole('button', { name: 'Sign in' }).click();
    await signInThroughPage({ page, account: ann });
    await page.close();
    await stop(client);
    await rm(bare, { recursive: true, force: true });
  });
});

describe('a session the service ends', () => {
  let world;
  let gate;
  let ann;
  let bob;
  let scratch;

  before(async () => {
    world = await startWorld();
    gate = await startUploadGate(world.service.url);
    ann = await world.addUser('ann', { register: true });
    bob = await world.addUser('bob', { register: true, apiURL: gate.url });
    await makeContacts(world.service, ann, bob);
    await signInThroughPage(ann);
    await signInThroughPage(bob);
    scratch = await makeTempDir('tamrok-session-ended-');
  });
  after(async () => {
    await world?.stop();
    await gate?.close();
    if (scratch) await rm(scratch, { recursive: true, force: true });
  });

  test('a revoked token brings the sign-in screen with the reason; the running download pauses and resumes after sign-in', async () => {
    const name = 'survey-scans.tar';
    const size = 4 * 1024 * 1024;
    const file = path.join(scratch, name);
    const hash = await writeRandomFile(file, size);
    await openSendScreen(ann, 'bob');
    await ann.client.control.result('devhost.dropFiles', [file]);
    await toast(ann.page, `Sent ${name} to bob`).waitFor();
    const transferId = (await waitForState(world.service, 'the stored transfer', (s) => s.transfers[0]?.stored))
      .transfers[0].id;

    gate.slowDownloads(256 * 1024);
    await openScreen(bob.page, 'Incoming');
    const card = bob.page.getByTestId('incoming-file').filter({ hasText: name });
    const saved = path.join(scratch, 'saved', name);
    await mkdir(path.dirname(saved), { recursive: true });
    await bob.client.control.result('devhost.queueDialog', saved);
    await card.getByRole('button', { name: 'Accept' }).click();
    const bar = card.getByRole('progressbar', { name });
    await waitUntil('the download under way', async () => Number(await bar.getAttribute('aria-valuenow')) >= 30);

    const bobId = await userId(world.service, 'bob');
    const endedBefore = bob.events.seen.filter((e) => e.event === 'session-ended').length;
    await world.service.api('POST', '/__test/revoke-tokens', { body: { user_id: bobId } });
    // Any call of bob's now meets the refusal.
    await openScreen(bob.page, 'Contacts');
    await bob.page.getByRole('heading', { name: 'Welcome back', exact: true }).waitFor();
    await bob.page.getByRole('alert').filter({ hasText: endedText }).waitFor();
    await waitForState(world.service, "bob's realtime channel closed", (s) => !s.connections[bobId]);

    // Paused, not failed: the partial file is kept and nothing more arrives.
    const leftovers = (await readdir(path.dirname(saved))).filter((f) => f.endsWith('.part'));
    assert.equal(leftovers.length, 1, `one partial file: ${leftovers}`);
    const partial = path.join(path.dirname(saved), leftovers[0]);
    const kept = (await stat(partial)).size;
    assert.ok(kept > 0 && kept < size, `partial of ${kept} bytes`);
    const servedAtEnd = (await waitForState(world.service, 'state', () => true)).download_bytes_served;
    // once, and no request loop: the bridge saw one event, and the service sees no more requests
    const ended = bob.events.seen.filter((e) => e.event === 'session-ended');
    assert.equal(ended.length - endedBefore, 1);
    assert.equal('payload' in ended.at(-1), false);

    gate.slowDownloads(Infinity);
    await signInThroughPage(bob);
    await bob.client.control.result('DownloadFile', transferId, saved);
    assert.equal(await sha256File(saved), hash);
    const served = (await waitForState(world.service, 'state', () => true)).download_bytes_served;
    // Resumed from the partial file: well under a whole file went out again.
    assert.ok(served - servedAtEnd < size - kept / 2, `served ${served - servedAtEnd} after the end, ${kept} kept`);
    assert.deepEqual(ann.errors, []);
  });
});
