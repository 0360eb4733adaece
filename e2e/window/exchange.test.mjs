// One file each way between a user in the real window (build/tamrok under a private X server,
// driven through WebKitWebDriver) and a user of the page in Chromium (through tamrok-devhost),
// both against the stand-in service. The window's side goes through its own shell: the file to
// send is dragged onto the send screen from another X client, and the save location is typed
// into the window's native save dialog through the keyboard. The Chromium side uses the devhost's
// drop and dialog controls. Every step waits for what the user sees; bytes are compared both ways.
import assert from 'node:assert/strict';
import { randomBytes } from 'node:crypto';
import { readFile, rm, stat, writeFile } from 'node:fs/promises';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import {
  connect,
  launchBrowser,
  openPage,
  openScreen,
  patience,
  register,
  signIn,
  startClient,
  startService,
} from '../page/screensHarness.mjs';
import { dragFilesTo, findWindow, makeTempDir, startDrivenWindow, startXvfb, typeKeys, waitFor } from './harness.mjs';

// XPath of a text literal (the texts here have no quotes of both kinds).
const lit = (text) => (text.includes("'") ? `"${text}"` : `'${text}'`);
const buttonNamed = (name) => `//button[normalize-space(.)=${lit(name)} or @aria-label=${lit(name)}]`;
const sidebarEntry = (label) => `//nav[@aria-label='Main']//button[starts-with(normalize-space(.), ${lit(label)})]`;

// How many uploads the service has stored so far.
async function storedCount(service) {
  const state = await service.api('GET', '/__test/state');
  return state.transfers.filter((t) => t.stored).length;
}

async function fileWithSize(file, size) {
  return waitFor(`${path.basename(file)} with ${size} bytes`, async () => (await stat(file)).size === size, patience);
}

describe('one file each way between the window and the page in Chromium', () => {
  let xvfb;
  let service;
  let win; // the driven window
  let peer; // the devhost behind Chromium
  let browser;
  let files;
  let winUser;
  let annUser;
  let ann; // {page, errors}

  // The window's page, as the user sees and uses it.
  const view = {
    text: () => win.session.visibleText(),
    // Waits until the page shows `text`.
    async shows(text) {
      await waitFor(`the window to show "${text}"`, async () => (await view.text()).includes(text), patience);
    },
    // Waits until the element at `xpath` is there and its text includes `text`.
    async element(xpath, text = '') {
      return waitFor(
        `${xpath} in the window${text ? ` showing "${text}"` : ''}`,
        async () => {
          const element = await win.session.findElement(xpath);
          const shown = await win.session.execute('return arguments[0].innerText', [element]);
          return shown.includes(text) ? element : undefined;
        },
        patience,
      );
    },
    async click(xpath) {
      const element = await waitFor(`${xpath} in the window`, () => win.session.findElement(xpath), patience);
      await win.session.click(element);
    },
    async type(xpath, text) {
      const element = await waitFor(`${xpath} in the window`, () => win.session.findElement(xpath), patience);
      await win.session.sendKeys(element, text);
    },
    // The element's box in screen coordinates: the window has no frame under Xvfb's bare server.
    async screenCentre(xpath) {
      const element = await waitFor(`${xpath} in the window`, () => win.session.findElement(xpath), patience);
      const box = await win.session.execute(
        'const r = arguments[0].getBoundingClientRect(); return {x: r.left + r.width / 2, y: r.top + r.height / 2};',
        [element],
      );
      const frame = await waitFor('the window', () => findWindow(xvfb.display));
      return { x: Math.round(frame.x + box.x), y: Math.round(frame.y + box.y) };
    },
  };

  before(async () => {
    xvfb = await startXvfb();
    service = await startService();
    winUser = await register(service, 'wendy');
    annUser = await register(service, 'ann');
    await connect(service, winUser, annUser);
    files = await makeTempDir('tamrok-exchange-');
    win = await startDrivenWindow(xvfb.display, {
      env: { NEXT_PUBLIC_API_URL: service.url, NEXT_PUBLIC_WS_URL: `${service.url.replace('http:', 'ws:')}/ws` },
    });
    peer = await startClient(service);
    browser = await launchBrowser();
    ann = await openPage(browser, peer);
  });

  after(async () => {
    await browser?.close();
    await peer?.stop();
    await win?.stop();
    await service?.stop();
    await xvfb?.stop();
    if (files) await rm(files, { recursive: true, force: true });
  });

  test('both users sign in through their pages', async () => {
    await view.shows('Welcome back');
    await view.type(`//input[@id=//label[normalize-space(.)='Email']/@for]`, winUser.email);
    await view.type(`//input[@id=//label[normalize-space(.)='Password']/@for]`, winUser.password);
    await view.click(buttonNamed('Sign in'));
    await view.element(`//h1[normalize-space(.)='Dashboard']`);
    await signIn(ann.page, annUser);
  });

  test('a file dragged onto the window reaches the user in Chromium unchanged', async () => {
    const source = path.join(files, 'from-window.bin');
    const bytes = randomBytes(2 * 1024 * 1024 + 3);
    await writeFile(source, bytes);
    const saved = path.join(files, 'saved-by-ann.bin');

    await view.click(sidebarEntry('Contacts'));
    await view.click(`//li[@data-testid='contact']//button[.//*[normalize-space(.)='ann']]`);
    await view.shows('Send File');
    await view.shows('Drag and drop files above to start a transfer');
    const storedBefore = await storedCount(service);
    const target = await view.screenCentre(`//*[@data-drop-target]`);
    await dragFilesTo(xvfb.display, target.x, target.y, [source], files);
    await waitFor('the upload to be stored', async () => (await storedCount(service)) > storedBefore, patience);

    await openScreen(ann.page, 'Incoming');
    const card = ann.page.getByTestId('incoming-file').filter({ hasText: 'from-window.bin' });
    await card.waitFor();
    await card.getByText('pending').waitFor();
    await peer.control.result('devhost.queueDialog', saved);
    await card.getByRole('button', { name: 'Accept' }).click();
    await fileWithSize(saved, bytes.length);
    assert.ok(Buffer.compare(await readFile(saved), bytes) === 0, 'the bytes saved in Chromium differ');

    await openScreen(ann.page, 'History');
    const row = ann.page.getByTestId('history-row').filter({ hasText: 'from-window.bin' });
    await row.getByText('completed').waitFor();
    // Once stored, the sender's card has gone and the send screen is back to its prompt; the
    // toast that said the file was sent leaves a few seconds later.
    await view.shows('Drag and drop files above to start a transfer');
    await waitFor(
      'the finished upload gone from the send screen',
      async () => !(await view.text()).includes('from-window.bin'),
      patience,
    );
  });

  test('a file from Chromium is saved by the window through its own save dialog, unchanged', async () => {
    const source = path.join(files, 'from-ann.bin');
    const bytes = randomBytes(1024 * 1024 + 5);
    await writeFile(source, bytes);
    const saved = path.join(files, 'saved-by-window.bin');

    await openScreen(ann.page, 'Contacts');
    await ann.page.getByRole('button', { name: /^wendy/ }).click();
    await ann.page.getByText('Drop files or folders here').waitFor();
    const storedBefore = await storedCount(service);
    await peer.control.result('devhost.dropFiles', [source]);
    await waitFor('the upload to be stored', async () => (await storedCount(service)) > storedBefore, patience);

    await view.click(sidebarEntry('Incoming'));
    await view.shows('Files being sent to you.');
    const card = `//*[@data-testid='incoming-file'][.//*[normalize-space(.)='from-ann.bin']]`;
    await view.element(card, 'pending');
    await view.click(`${card}${buttonNamed('Accept')}`);

    // The window's native save dialog: the user types where the file goes and presses Enter.
    const dialog = await waitFor('the save dialog', () => findWindow(xvfb.display, 'Save file'), patience);
    await typeKeys(xvfb.display, dialog.id, ['=ctrl+a', saved, '=Return'], files);
    await fileWithSize(saved, bytes.length);
    assert.ok(Buffer.compare(await readFile(saved), bytes) === 0, 'the bytes saved by the window differ');
    await waitFor('the dialog to close', async () => !(await findWindow(xvfb.display, 'Save file')), patience);

    // Both files are in the window's history, each downloaded by its recipient.
    await view.click(sidebarEntry('History'));
    for (const name of ['from-window.bin', 'from-ann.bin']) {
      await view.element(`//*[@data-testid='history-row'][.//*[normalize-space(.)=${lit(name)}]]`, 'completed');
    }
    assert.deepEqual(ann.errors, []);
  });
});
