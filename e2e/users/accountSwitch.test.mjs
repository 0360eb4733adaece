// Two people on one client, one after the other: what the first saw (cards of files on their
// way, a folder, a failed send, files sent to them) is gone when the second signs in, and only
// the second's own things are shown.
import assert from 'node:assert/strict';
import { rm } from 'node:fs/promises';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import { makeTempDir } from '../devhost/harness.mjs';
import { openScreen, signOut, toast } from './steps.mjs';
import { folderCard, openSendScreen, startAnnAndBob, transferCard, writeRandomFile } from './transferSteps.mjs';

describe('signing out and in as someone else', () => {
  let world;
  let ann;
  let bob;
  let scratch;

  before(async () => {
    ({ world, ann, bob } = await startAnnAndBob());
    scratch = await makeTempDir('tamrok-account-switch-');
  });
  after(async () => {
    await world?.stop();
    if (scratch) await rm(scratch, { recursive: true, force: true });
  });

  test('the second account sees none of the first account\'s cards', async () => {
    // Bob sends ann a file: on ann's incoming screen, from bob.
    const forAnn = 'for-ann-only.pdf';
    await writeRandomFile(path.join(scratch, forAnn), 20_000);
    await openSendScreen(bob, 'ann');
    await bob.client.control.result('devhost.dropFiles', [path.join(scratch, forAnn)]);
    await toast(bob.page, `Sent ${forAnn} to ann`).waitFor();
    await openScreen(ann.page, 'Incoming');
    await ann.page.getByTestId('incoming-file').filter({ hasText: forAnn }).waitFor();

    // Ann's send screen: a folder card, and a failed send.
    const folder = path.join(scratch, 'Ann Drafts');
    await writeRandomFile(path.join(folder, 'one.txt'), 1000);
    const missing = path.join(scratch, 'gone-before-read.txt');
    await openSendScreen(ann, 'bob');
    await ann.client.control.result('devhost.dropFiles', [folder, missing]);
    await folderCard(ann.page, 'Ann Drafts').getByText('Complete', { exact: true }).waitFor();
    await transferCard(ann.page, 'gone-before-read.txt').getByText('Failed', { exact: true }).waitFor();

    // On the same client, bob's account after ann's.
    await signOut(ann);
    await ann.page.getByLabel('Email').fill(bob.account.email);
    await ann.page.getByLabel('Password').fill(bob.account.password);
    await ann.page.getByRole('button', { name: 'Sign in', exact: true }).click();
    await ann.page.getByRole('heading', { name: 'Dashboard', exact: true }).waitFor();

    await openScreen(ann.page, 'Incoming');
    await ann.page.getByRole('heading', { name: 'Incoming', exact: true }).waitFor();
    // Bob's own incoming: the file of ann's folder, from ann; nothing that was sent to ann.
    await ann.page.getByTestId('incoming-file').filter({ hasText: 'one.txt' }).waitFor();
    assert.equal(await ann.page.getByTestId('incoming-file').filter({ hasText: forAnn }).count(), 0);
    assert.equal(await ann.page.getByTestId('folder-card').count(), 0);

    await openSendScreen(ann, 'ann');
    await ann.page.getByText('Drag and drop files above to start a transfer').waitFor();
    assert.equal(await ann.page.getByTestId('transfer-card').count(), 0);
    assert.equal(await ann.page.getByTestId('folder-card').count(), 0);

    assert.deepEqual(ann.errors, []);
    assert.deepEqual(bob.errors, []);
  });
});
