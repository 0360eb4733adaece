// Native dialogs in the devhost answer from a queue that tests fill with devhost.queueDialog.
import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';
import { BridgeClient, startDevhost } from './harness.mjs';

describe('devhost dialogs', () => {
  let devhost;
  let client;
  before(async () => {
    devhost = await startDevhost();
    client = await BridgeClient.connect(devhost.bridgeURL());
  });
  after(async () => {
    client?.close();
    await devhost?.stop();
  });

  test('each dialog takes the next queued answer, fitted to its kind', async () => {
    const cases = [
      // [queued answer, method, args, expected result]
      ['/tmp/a.txt', 'PickFile', [], '/tmp/a.txt'],
      ['/tmp/dir', 'PickDirectory', [], '/tmp/dir'],
      ['/tmp/out.bin', 'PickSaveLocation', ['suggested.bin'], '/tmp/out.bin'],
      [['/tmp/a', '/tmp/b'], 'PickMultipleFiles', [], ['/tmp/a', '/tmp/b']],
      ['/tmp/only', 'PickMultipleFiles', [], ['/tmp/only']],
      [['/tmp/first', '/tmp/second'], 'PickFile', [], '/tmp/first'],
      [['/tmp/d1', '/tmp/d2'], 'PickDirectory', [], '/tmp/d1'],
      ['/tmp/name with spaces/ünï.txt', 'PickFile', [], '/tmp/name with spaces/ünï.txt'],
      // cancelled
      [null, 'PickFile', [], ''],
      ['', 'PickDirectory', [], ''],
      [null, 'PickSaveLocation', ['x.bin'], ''],
      [[], 'PickFile', [], ''],
      [null, 'PickMultipleFiles', [], null],
      ['', 'PickMultipleFiles', [], null],
      [[], 'PickMultipleFiles', [], null],
    ];
    for (const [queued, method, args, expected] of cases) {
      const control = await client.call('devhost.queueDialog', queued);
      assert.deepEqual(control, { id: control.id, result: null });
      assert.deepEqual(await client.result(method, ...args), expected, `${JSON.stringify(queued)} -> ${method}`);
    }
  });

  test('with nothing queued a dialog answers cancelled', async () => {
    assert.equal(await client.result('PickFile'), '');
    assert.equal(await client.result('PickDirectory'), '');
    assert.equal(await client.result('PickSaveLocation', 'a.txt'), '');
    assert.equal(await client.result('PickMultipleFiles'), null);
  });

  test('answers are taken oldest first, one per dialog', async () => {
    await client.result('devhost.queueDialog', '/tmp/1');
    await client.result('devhost.queueDialog', ['/tmp/2a', '/tmp/2b']);
    await client.result('devhost.queueDialog', '/tmp/3');
    assert.equal(await client.result('PickFile'), '/tmp/1');
    assert.deepEqual(await client.result('PickMultipleFiles'), ['/tmp/2a', '/tmp/2b']);
    assert.equal(await client.result('PickDirectory'), '/tmp/3');
    assert.equal(await client.result('PickFile'), '');
  });

  test('a malformed queueDialog is refused and queues nothing', async () => {
    const cases = [[], ['a', 'b'], [1], [true], [{ path: '/tmp/x' }], [['/tmp/x', 2]], [[null]]];
    for (const args of cases) {
      const answer = await client.call('devhost.queueDialog', ...args);
      assert.equal(typeof answer.error, 'string', JSON.stringify(args));
      assert.ok(!('result' in answer));
    }
    assert.equal(await client.result('PickFile'), '');
  });

  test('a queued answer is shared by all clients', async () => {
    const other = await BridgeClient.connect(devhost.bridgeURL());
    try {
      await client.result('devhost.queueDialog', '/tmp/from-first');
      assert.equal(await other.result('PickFile'), '/tmp/from-first');
    } finally {
      other.close();
    }
  });
});
