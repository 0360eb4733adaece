// Events over the bridge, seen through devhost.dropFiles (the one event a test can trigger
// without a service): fan-out to every client, order against answers, live-only delivery.
import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';
import { BridgeClient, startDevhost } from './harness.mjs';

const DROP = 'devhost.fileDrop';

describe('devhost events', () => {
  let devhost;
  const clients = [];
  const connect = async () => {
    const client = await BridgeClient.connect(devhost.bridgeURL());
    clients.push(client);
    return client;
  };
  before(async () => {
    devhost = await startDevhost();
  });
  after(async () => {
    for (const client of clients) client.close();
    await devhost?.stop();
  });

  test('a drop reaches every connected client, the caller included', async () => {
    const [a, b, c] = [await connect(), await connect(), await connect()];
    const paths = ['/tmp/one.txt', '/tmp/dir with space/two.bin'];
    assert.equal(await a.result('devhost.dropFiles', paths), null);
    for (const client of [a, b, c]) {
      assert.deepEqual(await client.nextEvent(), { event: DROP, payload: paths });
    }
  });

  test('the event is sent before the answer to the call that caused it', async () => {
    const a = await connect();
    const answer = await a.call('devhost.dropFiles', ['/tmp/x']);
    assert.equal(answer.result, null);
    assert.deepEqual(a.arrivals.slice(-2), [`event:${DROP}`, `answer:${answer.id}`]);
  });

  test('events keep their emission order', async () => {
    const a = await connect();
    const b = await connect();
    const drops = Array.from({ length: 50 }, (_, i) => [`/tmp/file-${i}`]);
    await Promise.all(drops.map((paths) => a.result('devhost.dropFiles', paths)));
    for (const paths of drops) assert.deepEqual((await b.nextEvent()).payload, paths);
    // Every frame is one event object or an array of them.
    for (const frame of b.frames) {
      for (const item of Array.isArray(frame) ? frame : [frame]) {
        assert.deepEqual(Object.keys(item), ['event', 'payload']);
      }
    }
  });

  test('a client gets only events emitted while it is connected', async () => {
    const a = await connect();
    await a.result('devhost.dropFiles', ['/tmp/before']);
    const late = await connect();
    await a.result('devhost.dropFiles', ['/tmp/after']);
    assert.deepEqual((await late.nextEvent()).payload, ['/tmp/after']);
  });

  test('a malformed dropFiles is refused and emits nothing', async () => {
    const a = await connect();
    const watcher = await connect();
    const cases = [[], ['/tmp/x'], [[1]], [['/tmp/x'], ['/tmp/y']], [null]];
    for (const args of cases) {
      const answer = await a.call('devhost.dropFiles', ...args);
      assert.equal(typeof answer.error, 'string', JSON.stringify(args));
    }
    await a.result('devhost.dropFiles', ['/tmp/valid']);
    // The first event the watcher sees is the valid drop: the refused ones emitted nothing.
    assert.deepEqual((await watcher.nextEvent()).payload, ['/tmp/valid']);
  });
});
