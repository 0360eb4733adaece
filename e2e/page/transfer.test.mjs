// One file from one user to another through the page: a drop on the sender's send screen (the
// shell's drop report, via devhost.dropFiles), then Accept on the recipient's incoming screen
// with the save dialog answered through devhost.queueDialog. The bytes must arrive unchanged.
import assert from 'node:assert/strict';
import { randomBytes } from 'node:crypto';
import { readFile, rm, stat, writeFile } from 'node:fs/promises';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import { makeTempDir } from '../devhost/harness.mjs';
import {
  connect,
  hasOperation,
  launchBrowser,
  openPage,
  openScreen,
  patience,
  register,
  signIn,
  startClient,
  startService,
} from './screensHarness.mjs';

async function waitUntil(what, check) {
  const deadline = Date.now() + patience;
  for (;;) {
    if (await check()) return;
    if (Date.now() > deadline) throw new Error(`timed out waiting for ${what}`);
    await new Promise((r) => setTimeout(r, 100));
  }
}

describe('a file between two users through the page', () => {
  let service;
  let sender;
  let recipient;
  let browser;
  let files;
  let ready = false;

  before(async () => {
    service = await startService();
    sender = await startClient(service);
    recipient = await startClient(service);
    ready =
      (await hasOperation(sender, 'Login', 'nobody@tamrok.test', 'x')) &&
      (await hasOperation(sender, 'SendFile', 'nobody', '/nonexistent')) &&
      (await hasOperation(recipient, 'DownloadFile', 'nobody', '/nonexistent'));
    if (!ready) return;
    browser = await launchBrowser();
    files = await makeTempDir('tamrok-page-files-');
  });
  after(async () => {
    await browser?.close();
    await sender?.stop();
    await recipient?.stop();
    await service?.stop();
    if (files) await rm(files, { recursive: true, force: true });
  });

  test('drop, accept, save: the same bytes arrive', async (t) => {
    if (!ready) return t.skip('this devhost has no session or relay operations yet');
    const ann = await register(service, 'ann');
    const bob = await register(service, 'bob');
    await connect(service, ann, bob);

    const source = path.join(files, 'payload.bin');
    const bytes = randomBytes(300 * 1024 + 7);
    await writeFile(source, bytes);
    const saved = path.join(files, 'received.bin');

    const a = await openPage(browser, sender);
    const b = await openPage(browser, recipient);
    await signIn(a.page, ann);
    await signIn(b.page, bob);

    await openScreen(a.page, 'Contacts');
    await a.page.getByRole('button', { name: /^bob/ }).click();
    await a.page.getByText('Drop files or folders here').waitFor();
    await sender.control.result('devhost.dropFiles', [source]);
    // The card shows the file; once the service has stored it the card goes away again.
    await waitUntil('the upload to be stored', async () => {
      const state = await service.api('GET', '/__test/state');
      return state.transfers.some((x) => x.stored);
    });

    await openScreen(b.page, 'Incoming');
    const card = b.page.getByTestId('incoming-file').filter({ hasText: 'payload.bin' });
    await card.waitFor();
    await recipient.control.result('devhost.queueDialog', saved);
    await card.getByRole('button', { name: 'Accept' }).click();

    await waitUntil('the saved file', async () => {
      try {
        return (await stat(saved)).size === bytes.length;
      } catch {
        return false;
      }
    });
    assert.ok(Buffer.compare(await readFile(saved), bytes) === 0, 'the saved bytes differ from the sent ones');

    await openScreen(b.page, 'History');
    await b.page.getByTestId('history-row').filter({ hasText: 'payload.bin' }).waitFor();

    assert.deepEqual(a.errors, []);
    assert.deepEqual(b.errors, []);
  });
});
