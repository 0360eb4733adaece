// A folder tree from one person to another: picked with "Select Folder" on the send screen,
// announced to the recipient, and fetched whole with "Download All" into a folder the recipient
// picks. The files arrive with their places in the tree and their bytes unchanged.
import assert from 'node:assert/strict';
import { mkdir, rm, writeFile } from 'node:fs/promises';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import { makeTempDir } from '../devhost/harness.mjs';
import { openScreen, toast, waitUntil } from './steps.mjs';
import {
  fileTree,
  folderCard,
  folderList,
  openSendScreen,
  serviceState,
  startAnnAndBob,
  waitForState,
  writeRandomFile,
} from './transferSteps.mjs';

const folderName = 'Field Notes';
// Files two and three levels down, a hidden file, a name with spaces, an empty file, and
// empty folders at the top and further down.
const files = {
  'README.txt': 'Field notes of the spring survey.\n',
  'Meeting notes.txt': 'Agenda:\n- routes\n- budget\n',
  'photos/.index': '',
  'photos/site-a.jpg': 180_000,
  'photos/2026/march/plan.pdf': 310_000,
  'photos/2026/summary.md': '# Summary\n\nThree sites, two routes.\n',
  'data/raw/readings.csv': 'site,depth\nA,3.2\nB,4.1\n',
};
const emptyFolders = ['empty', 'data/raw/unused'];

describe('a folder tree between two people', () => {
  let world;
  let ann;
  let bob;
  let scratch;
  let source;

  before(async () => {
    ({ world, ann, bob } = await startAnnAndBob());
    scratch = await makeTempDir('tamrok-transfers-folder-');
    source = path.join(scratch, 'sent', folderName);
    for (const [rel, content] of Object.entries(files)) {
      const file = path.join(source, ...rel.split('/'));
      if (typeof content === 'number') await writeRandomFile(file, content);
      else {
        await mkdir(path.dirname(file), { recursive: true });
        await writeFile(file, content);
      }
    }
    for (const rel of emptyFolders) await mkdir(path.join(source, ...rel.split('/')), { recursive: true });
  });
  after(async () => {
    await world?.stop();
    if (scratch) await rm(scratch, { recursive: true, force: true });
  });

  test('"Select Folder" sends every file of the tree; the sender sees it complete', async () => {
    const { page } = ann;
    await openSendScreen(ann, 'bob');
    await ann.client.control.result('devhost.queueDialog', source);
    await page.getByRole('button', { name: 'Select Folder' }).click();

    const card = folderCard(page, folderName);
    const n = Object.keys(files).length;
    await card.getByText('to bob', { exact: true }).waitFor();
    await card.getByText('Complete', { exact: true }).waitFor();
    await card.getByText(new RegExp(`^Sending · ${n}/${n} files · `)).waitFor();
    await card.getByText('100%', { exact: true }).waitFor();
    // The folder's own send is over: the zone takes drops again, and no "Cancel All" is offered.
    await page.getByText('Sending folder...').waitFor({ state: 'detached' });
    assert.equal(await card.getByRole('button', { name: 'Cancel All' }).count(), 0);

    // One row per file, in the order of the walk (names in byte order, a folder's files where
    // its name falls), each complete.
    await card.getByRole('button', { name: 'Show files' }).click();
    const rows = card.locator('li');
    await waitUntil('a row per file', async () => (await rows.count()) === n);
    const shown = [];
    for (const row of await rows.all()) {
      const [rel] = (await row.innerText()).split('\n');
      shown.push(rel.trim());
      await row.getByText('Complete', { exact: true }).waitFor();
    }
    assert.deepEqual(shown, [
      'Meeting notes.txt',
      'README.txt',
      'data/raw/readings.csv',
      'photos/.index',
      'photos/2026/march/plan.pdf',
      'photos/2026/summary.md',
      'photos/site-a.jpg',
    ]);

    const stored = (s) => s.transfers.filter((t) => t.stored).length === n;
    const state = await waitForState(world.service, `${n} files stored`, stored);
    assert.ok(state.transfers.every((t) => t.status === 'pending'));
  });

  test('"Download All" rebuilds the tree of files in the chosen folder', async () => {
    const { page } = bob;
    await toast(page, `Incoming folder: ${folderName}`).first().waitFor();
    await openScreen(page, 'Incoming');
    const card = folderCard(page, folderName);
    const n = Object.keys(files).length;
    await card.getByText(`0/${n} files`, { exact: true }).waitFor();

    const target = path.join(scratch, 'received');
    await mkdir(target);
    await bob.client.control.result('devhost.queueDialog', target);
    await page.getByRole('button', { name: 'Download All' }).click();
    await card.getByText('Complete', { exact: true }).waitFor();
    await card.getByText(new RegExp(`^Receiving · ${n}/${n} files · `)).waitFor();
    // Nothing is left to fetch, so nothing is offered.
    await page.getByRole('button', { name: /Download All|Resume/ }).waitFor({ state: 'detached' });

    // The files land in a folder of the folder's name inside the chosen one, every byte equal.
    const arrived = path.join(target, folderName);
    assert.deepEqual(await fileTree(arrived), await fileTree(source));
    // The manifest lists files only, so the empty folders are not made on this side; the
    // folders that hold files are.
    assert.deepEqual(await folderList(arrived), ['data', 'data/raw', 'photos', 'photos/2026', 'photos/2026/march']);
    assert.ok((await folderList(source)).includes('empty'));

    const state = await serviceState(world.service);
    assert.deepEqual(
      state.transfers.map((t) => t.status),
      Array(n).fill('completed'),
    );
    // Fetched, the files no longer wait in the incoming list.
    await openScreen(page, 'Dashboard');
    await openScreen(page, 'Incoming');
    await card.waitFor();
    await waitUntil('no single files left in the incoming list', async () =>
      (await page.getByTestId('incoming-file').count()) === 0,
    );

    assert.deepEqual(ann.errors, []);
    assert.deepEqual(bob.errors, []);
  });
});
