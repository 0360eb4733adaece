// ShowInFolder through the devhost: an absolute path of something that exists reaches the test
// control event "devhost.showInFolder" (nothing is opened); other paths are refused before any
// shell sees them.
import assert from 'node:assert/strict';
import { mkdir, rm, writeFile } from 'node:fs/promises';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import { BridgeClient, makeTempDir, startDevhost } from './harness.mjs';

describe('devhost ShowInFolder', () => {
  let devhost;
  let client;
  let dir;
  before(async () => {
    dir = await makeTempDir('tamrok-show-');
    devhost = await startDevhost();
    client = await BridgeClient.connect(devhost.bridgeURL());
  });
  after(async () => {
    client?.close();
    await devhost?.stop();
    if (dir) await rm(dir, { recursive: true, force: true });
  });

  test('shows files and folders that exist, refuses the rest', async () => {
    const file = path.join(dir, 'a file.txt');
    const folder = path.join(dir, 'sub');
    await writeFile(file, 'x');
    await mkdir(folder);
    for (const item of [file, folder]) {
      assert.deepEqual(await client.result('ShowInFolder', item), null);
      let event;
      while (!event) {
        const next = await client.nextEvent();
        if (next.event === 'devhost.showInFolder') event = next;
      }
      assert.equal(event.payload, item);
    }
    const refused = [
      ['relative/a.txt', 'not an absolute path: relative/a.txt'],
      ['', 'not an absolute path: '],
      [path.join(dir, 'gone.txt'), `stat ${path.join(dir, 'gone.txt')}: no such file or directory`],
    ];
    for (const [item, error] of refused) {
      const answer = await client.call('ShowInFolder', item);
      assert.equal(answer.error, error);
    }
  });
});
