// 1,000 bound calls sent at once over one bridge WebSocket of a real tamrok-devhost: every call
// is answered exactly once with its own result, and the threads that ran them all end.
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';
import { BridgeClient, startDevhost } from '../devhost/harness.mjs';
import { settled, threadCount, waitFor } from './kit.mjs';

let devhost;
let bridge;

before(async () => {
  devhost = await startDevhost(); // no service needed: these operations stay in the process
  bridge = await BridgeClient.connect(devhost.bridgeURL());
});

after(async () => {
  bridge?.close();
  await devhost?.stop();
});

test('1,000 calls at once: all answered, each id once, none lost, no thread left behind', async (t) => {
  const pid = devhost.child.pid;
  assert.equal(await bridge.result('Greet', 'warm-up'), 'Hello warm-up! You are logged in as ');
  const before = await settled('the thread count before', () => threadCount(pid));

  const total = 1000;
  const calls = [];
  for (let i = 0; i < total; i++) {
    // Every frame goes out now; none waits for an earlier answer.
    calls.push(i % 2 === 0 ? bridge.call('Greet', `caller-${i}`) : bridge.call('GetConfig'));
  }
  let peak = before;
  let sampling = true;
  const sampler = (async () => {
    while (sampling) {
      peak = Math.max(peak, await threadCount(pid).catch(() => 0));
      await new Promise((resolve) => setImmediate(resolve));
    }
  })();
  const answers = await Promise.all(calls);
  sampling = false;
  await sampler;

  const config = await bridge.result('GetConfig');
  answers.forEach((answer, i) => {
    assert.equal('error' in answer, false, `call ${i}: ${answer.error}`);
    if (i % 2 === 0) assert.equal(answer.result, `Hello caller-${i}! You are logged in as `, `call ${i}`);
    else assert.deepEqual(answer.result, config, `call ${i}`);
  });

  // Each id answered once: a late duplicate would have arrived before this last call's answer
  // only by luck, so count every answer seen so far, the last call's included.
  await bridge.result('Greet', 'last');
  const counts = new Map();
  for (const arrival of bridge.arrivals) {
    if (arrival.startsWith('answer:')) counts.set(arrival, (counts.get(arrival) ?? 0) + 1);
  }
  const firstId = 2; // the warm-up call had id 1
  for (let id = firstId; id < firstId + total; id++) assert.equal(counts.get(`answer:${id}`), 1, `id ${id}`);
  assert.equal(counts.size, total + 3, 'no answer with an id that was not sent');

  const afterCount = await waitFor('the call threads to end', async () => {
    const n = await threadCount(pid);
    return n <= before ? n : null;
  });
  t.diagnostic(`threads: ${before} before, peak seen ${peak}, ${afterCount} after`);
});
