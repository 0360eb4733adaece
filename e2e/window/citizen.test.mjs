// The window as a desktop citizen, on a private session bus with stand-in services
// (desktop_services.py --session-manager) and the stand-in service: `tamrok a.txt dir/` while a
// window runs hands both to it (the send screen asks for the recipient, a missing path is named
// in a toast); while the upload runs, suspend and logout are inhibited through the session
// manager and the launcher entry shows the progress, both released when it ends; closing the
// window then asks first ("Keep running" keeps it open, "Quit" pauses the running download, kept
// to resume, and closes it); and a start with paths while the closed window still ends its calls
// opens the window again in that process.
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { mkdir, readFile, rm, writeFile } from 'node:fs/promises';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import { onPrivateBus, startDesktopServices } from './desktop_bus.mjs';
import { patience, register, connect, startService } from '../page/screensHarness.mjs';
import {
  clientEnv,
  closeWindow,
  findWindow,
  makeTempDir,
  startDrivenWindow,
  startXvfb,
  typeKeys,
  waitFor,
  windowBin,
  windowProcessId,
  windowsOfProcess,
} from './harness.mjs';

const lit = (text) => (text.includes("'") ? `"${text}"` : `'${text}'`);
const buttonNamed = (name) => `//button[normalize-space(.)=${lit(name)} or @aria-label=${lit(name)}]`;
const QUESTION = 'Quit Tamrok?';

describe('the window as a desktop citizen', () => {
  let xvfb;
  let bus;
  let service;
  let win;
  let files;
  let wendy;
  let ann;
  let pid;

  const view = {
    text: () => win.session.visibleText(),
    async shows(text) {
      await waitFor(`the window to show "${text}"`, async () => (await view.text()).includes(text), patience);
    },
    async click(xpath) {
      const element = await waitFor(`${xpath} in the window`, () => win.session.findElement(xpath), patience);
      await win.session.click(element);
    },
    async type(xpath, text) {
      const element = await waitFor(`${xpath} in the window`, () => win.session.findElement(xpath), patience);
      await win.session.sendKeys(element, text);
    },
  };

  // A second start of the window in `cwd` with `args`, on the same display and bus.
  async function secondStart(cwd, args) {
    const home = await makeTempDir('tamrok-second-');
    const child = spawn(windowBin, args, {
      cwd,
      env: clientEnv(home, { DISPLAY: xvfb.display, ...onPrivateBus(bus.address) }),
      stdio: ['ignore', 'pipe', 'pipe'],
    });
    let out = '';
    child.stdout.setEncoding('utf8').on('data', (c) => (out += c));
    child.stderr.setEncoding('utf8').on('data', (c) => (out += c));
    const status = await new Promise((resolve) => child.on('exit', (code, signal) => resolve({ code, signal })));
    await rm(home, { recursive: true, force: true });
    return { status, out };
  }

  const records = (service_, call) => bus.records.filter((r) => r.service === service_ && (!call || r.call === call));
  const launcherUpdates = () => records('LauncherEntry');
  const storedCount = async () => (await service.api('GET', '/__test/state')).transfers.filter((t) => t.stored).length;
  // Holds the next upload's request at the service for `ms`: a transfer that runs that long.
  const holdNextUpload = (ms) =>
    service.api('POST', '/__test/faults', { body: { path: '/api/v1/relay/upload/*', method: 'POST', delay_ms: ms, count: 1 } });
  // The process's windows titled "Tamrok": the window, and GTK's hidden group leader.
  const mainWindows = () => windowsOfProcess(xvfb.display, pid);
  // As a user closes the window (the group leader ignores it).
  const closeAll = async (ids) => {
    for (const id of ids) await closeWindow(xvfb.display, id, files);
  };

  before(async () => {
    xvfb = await startXvfb();
    bus = await startDesktopServices(['--session-manager']);
    service = await startService();
    wendy = await register(service, 'wendy');
    ann = await register(service, 'ann');
    await connect(service, wendy, ann);
    files = await makeTempDir('tamrok-citizen-');
    await writeFile(path.join(files, 'a.txt'), 'a'.repeat(1000));
    await mkdir(path.join(files, 'dir'));
    await writeFile(path.join(files, 'dir', 'inner.txt'), 'inner');
    await writeFile(path.join(files, 'b.txt'), 'b'.repeat(1000));
    win = await startDrivenWindow(xvfb.display, {
      env: {
        ...onPrivateBus(bus.address),
        NEXT_PUBLIC_API_URL: service.url,
        NEXT_PUBLIC_WS_URL: `${service.url.replace('http:', 'ws:')}/ws`,
      },
    });
    pid = await waitFor('the client process', () => windowProcessId(win.home));
  });

  after(async () => {
    await win?.stop();
    await service?.stop();
    await bus?.stop();
    await xvfb?.stop();
    if (files) await rm(files, { recursive: true, force: true });
  });

  test('tamrok --help names the paths to send and exits 0 without starting anything', async () => {
    const { status, out } = await secondStart(files, ['a.txt', '--help']);
    assert.deepEqual(status, { code: 0, signal: null });
    assert.match(out, /^Usage: tamrok \[--version \| --help\] \[PATH\.\.\.\]\n/);
    assert.match(out, /files and folders to send/);
    assert.doesNotMatch(out, /already running|paths to send/);
  });

  test('tamrok a.txt dir/ hands both to the running window, which asks whom to send them to', async () => {
    await view.shows('Welcome back');
    await view.type(`//input[@id=//label[normalize-space(.)='Email']/@for]`, wendy.email);
    await view.type(`//input[@id=//label[normalize-space(.)='Password']/@for]`, wendy.password);
    await view.click(buttonNamed('Sign in'));
    await view.shows('Dashboard');

    const second = await secondStart(files, ['a.txt', 'dir/', 'gone.txt']);
    assert.deepEqual(second.status, { code: 0, signal: null }, second.out);
    assert.match(second.out, /already running/);
    await view.shows('2 items to send');
    const text = await view.text();
    assert.match(text, /a\.txt/);
    assert.match(text, /\bdir\b/);
    assert.match(text, /Choose whom to send them to/);
    assert.ok(text.includes(`Not found, left out: ${path.join(files, 'gone.txt')}`), text);
    assert.match(await win.stdout(), /paths to send do not exist, left out/);
  });

  test('while the upload runs, suspend is inhibited and the launcher shows it; both end with it', async () => {
    await view.click(buttonNamed('Contacts'));
    await view.click(`//li[@data-testid='contact']//button[.//*[normalize-space(.)='ann']]`);
    await view.shows('Send to ann');
    // Long enough for the checks and the question below, on a loaded machine too.
    await holdNextUpload(20000);
    await view.click(buttonNamed('Send to ann'));

    const [inhibit] = await waitFor('the inhibitor', () => {
      const found = records('SessionManager', 'Inhibit');
      return found.length > 0 ? found : undefined;
    }, patience);
    assert.equal(inhibit.reason, 'Transferring files');
    assert.equal(inhibit.app_id, 'app.tamrok.Tamrok');
    assert.equal(inhibit.flags & 5, 5, 'logout (1) and suspend (4)');
    const running = await waitFor('a launcher update', () =>
      launcherUpdates().find((u) => u.properties['progress-visible'] === true && u.properties.count >= 1),
    );
    assert.equal(running.app_uri, 'application://tamrok.desktop');
    assert.equal(running.path, '/app/tamrok/Tamrok');
    assert.ok(running.properties.progress >= 0 && running.properties.progress <= 1);
    assert.equal(running.properties['count-visible'], true);

    // Closing now asks first; Enter takes the default, "Keep running", and the window stays.
    const shown = (await mainWindows()).sort();
    await closeAll(shown);
    const question = await waitFor('the question', () => findWindow(xvfb.display, QUESTION), patience);
    await typeKeys(xvfb.display, question.id, ['=Return'], files);
    await waitFor('the question to go', async () => !(await findWindow(xvfb.display, QUESTION)), patience);
    assert.deepEqual((await mainWindows()).sort(), shown);
    assert.match(await win.stdout(), /kept running/);

    // The file and the folder's file are stored; the inhibitor goes, and the launcher is cleared.
    await waitFor('both uploads stored', async () => (await storedCount()) === 2, patience);
    await waitFor('the inhibitor released', () =>
      records('SessionManager', 'Uninhibit').some((u) => u.cookie === inhibit.cookie),
    patience);
    // The launcher hears of it right after the session manager.
    const last = await waitFor('the launcher cleared', () => {
      const update = launcherUpdates().at(-1);
      return update?.properties['progress-visible'] === false ? update : undefined;
    }, patience);
    assert.equal(last.properties.count, 0);
    assert.equal(last.properties['count-visible'], false);
    assert.equal(records('SessionManager', 'Inhibit').length, 1, 'one inhibitor for the whole run');
  });

  test('"Quit" pauses the download and closes with the upload running; a start with paths in the grace opens it again', async () => {
    // A file from ann whose download the service holds back: a download that runs.
    const form = new FormData();
    form.append('file', new Blob([Buffer.alloc(4096, 7)]), 'for-wendy.bin');
    const sent = await fetch(`${service.url}/api/v1/relay/upload/${wendy.user_id}`, {
      method: 'POST',
      headers: { Authorization: `Bearer ${ann.access_token}` },
      body: form,
    });
    assert.equal(sent.status, 201);
    const { transfer_id: incoming } = await sent.json();
    await service.api('POST', '/__test/faults', {
      body: { path: `/api/v1/relay/download/${incoming}`, method: 'GET', delay_ms: 60000, count: 1 },
    });
    await win.session.execute(
      `window.tamrok.call('DownloadFile', arguments[0], arguments[1]).catch(() => {}); return null`,
      [incoming, path.join(files, 'for-wendy.bin')],
    );
    await holdNextUpload(15000);
    await win.session.execute(
      `window.tamrok.call('SendFile', arguments[0], arguments[1]).catch(() => {}); return null`,
      [ann.user_id, path.join(files, 'b.txt')],
    );
    await waitFor('a second inhibitor', () => records('SessionManager', 'Inhibit').length === 2, patience);
    await waitFor('both counted by the launcher', () => launcherUpdates().at(-1)?.properties.count === 2, patience);
    const shown = await mainWindows();
    await closeAll(shown);
    const question = await waitFor('the question', () => findWindow(xvfb.display, QUESTION), patience);
    // "Quit" is the button before the default one.
    await typeKeys(xvfb.display, question.id, ['=Left', '=Return'], files);
    await waitFor('the window to close', async () => /window closed with calls running/.test(await win.stdout()), patience);
    assert.match(await win.stdout(), /quit with transfers running/);
    // What is left is GTK's hidden group leader, titled like the window.
    const left = await mainWindows();
    assert.equal(left.length, shown.length - 1, 'the window has gone');

    const second = await secondStart(files, ['a.txt']);
    assert.deepEqual(second.status, { code: 0, signal: null }, second.out);
    const reopened = await waitFor('the window to open again', async () => {
      const ids = (await mainWindows()).filter((id) => !left.includes(id));
      return ids.length > 0 ? ids : undefined;
    }, patience, 100);
    const log = await win.stdout();
    assert.match(log, /started again: opening the window/);
    assert.equal(log.match(/paths to send handed over/g)?.length, 2, 'both handovers reached this process');

    // Once the held upload is stored nothing runs: the window closes without a question.
    await waitFor('the upload stored', async () => (await storedCount()) === 3, patience);
    await waitFor('the inhibitor released', () => records('SessionManager', 'Uninhibit').length === 2, patience);
    await closeAll(reopened);
    assert.equal(await win.exitStatus(60000), 0);
    assert.equal(await findWindow(xvfb.display, QUESTION), undefined);

    // The download was paused, not dropped: the user's kept ledger has it, to resume.
    const kept = JSON.parse(await readFile(path.join(win.home, '.local/share/tamrok/ledger', `${wendy.user_id}.json`), 'utf8'));
    const entry = kept.entries.find((e) => e.id === incoming);
    assert.equal(entry?.state, 'paused', JSON.stringify(kept));
    assert.equal(entry.path, path.join(files, 'for-wendy.bin'));
  });
});
