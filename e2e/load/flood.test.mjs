// A flood of 100,000 realtime messages from the service to one signed-in tamrok-devhost: every
// message reaches the bridge client as its two events, in order, once; calls are answered while
// it lasts; and the process's memory stays bounded, also when the page stops reading for a while.
import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';
import { LeanBridge, MiB, control, memoryKiB, resetPeak, settled, signedInClient, startService, waitFor } from './kit.mjs';

const FLOOD = 100_000;
const LONG = 300_000; // a flood through a loaded machine; every wait is for a condition
// Growth of the peak resident size allowed over a flood. The devhost holds at most 2 MiB of
// events back for the page; without that bound a stalled page cost 14 MiB per 100,000 messages
// (72 MiB per 400,000), growing with the flood.
const GROWTH_KIB = 8 * 1024;

// Checks the events of a flood as they arrive: relay-progress N, then ws-message carrying N,
// for N = 0, 1, ... and nothing else in between. Keeps only counters and the first fault.
class FloodChecker {
  constructor() {
    this.seq = 0; // the next message expected
    this.half = 'relay-progress'; // which of its two events comes next
    this.fault = null;
  }

  get done() {
    return this.seq === FLOOD;
  }

  take(event) {
    if (this.fault) return;
    let seq;
    if (event.event === 'relay-progress') seq = event.payload?.seq;
    else if (event.event === 'ws-message' && event.payload?.type === 'relay-progress') seq = event.payload.payload?.seq;
    if (event.event !== this.half || seq !== this.seq) {
      this.fault = `expected ${this.half} ${this.seq}, got ${JSON.stringify(event)}`;
      return;
    }
    if (this.half === 'relay-progress') {
      this.half = 'ws-message';
    } else {
      this.half = 'relay-progress';
      this.seq++;
    }
  }
}

describe('a realtime flood of 100,000 messages', () => {
  let service;
  let client;
  let pid;

  before(async () => {
    service = await startService();
    client = await signedInClient(service, 'flooded', { bridge: (url) => LeanBridge.connect(url) });
    pid = client.devhost.child.pid;
    await waitFor('the realtime connection', async () => {
      const state = await (await fetch(`${service.url}/__test/state`)).json();
      return state.connections[client.account.user_id] === 1;
    });
  });

  after(async () => {
    await client?.stop();
    await service?.stop();
  });

  test('every message arrives once and in order while calls keep being answered', { timeout: LONG }, async (t) => {
    const checker = new FloodChecker();
    client.bridge.onEvent = (event) => checker.take(event);
    await resetPeak(pid);
    const start = await memoryKiB(pid);

    const flooding = control(service, 'flood', { user_id: client.account.user_id, count: FLOOD });
    let calls = 0;
    let answeredMidFlood = 0;
    while (!checker.done && !checker.fault) {
      const name = `during-${calls++}`;
      const answer = await client.bridge.call('Greet', name);
      assert.match(answer.result, new RegExp(`^Hello ${name}!`));
      if (checker.seq > 0 && !checker.done) answeredMidFlood++;
      await new Promise((resolve) => setTimeout(resolve, 10));
    }
    assert.deepEqual(await flooding, { delivered: FLOOD });
    assert.equal(checker.fault, null);
    assert.ok(answeredMidFlood > 0, 'a call was answered between the first and the last message');

    const end = await memoryKiB(pid);
    assert.ok(end.hwm - start.rss < GROWTH_KIB, `peak ${end.hwm} KiB from ${start.rss} KiB`);
    t.diagnostic(
      `reader keeping up: rss ${MiB(start.rss)} MiB before, peak ${MiB(end.hwm)} MiB; ` +
        `${calls} calls, ${answeredMidFlood} answered mid-flood`,
    );
  });

  test('a page that stops reading holds the flood back, and gets all of it when it reads again', { timeout: LONG }, async (t) => {
    const checker = new FloodChecker();
    client.bridge.onEvent = (event) => checker.take(event);
    const peakReset = await resetPeak(pid);
    const start = await memoryKiB(pid);

    client.bridge.pause();
    // Answered once the service has handed every frame to its socket, read or not.
    assert.deepEqual(await control(service, 'flood', { user_id: client.account.user_id, count: FLOOD }), {
      delivered: FLOOD,
    });
    // Until the process has taken all it will take while nobody reads.
    const stalled = await settled('the stalled process to stop growing', () => memoryKiB(pid).then((m) => m.rss), {
      times: 15,
      interval: 200,
      timeout: LONG,
      same: (a, b) => Math.abs(a - b) < 256,
    });
    const held = await memoryKiB(pid);
    client.bridge.resume();

    await waitFor('the whole flood', () => checker.done || checker.fault, { timeout: LONG });
    assert.equal(checker.fault, null);
    assert.equal(await client.bridge.result('Greet', 'after'), `Hello after! You are logged in as ${client.account.user_id}`);

    const end = await memoryKiB(pid);
    const peak = Math.max(held.hwm, end.hwm);
    assert.ok(peak - start.rss < GROWTH_KIB, `peak ${peak} KiB from ${start.rss} KiB`);
    t.diagnostic(
      `reader stalled: rss ${MiB(start.rss)} MiB before, ${MiB(stalled)} MiB while stalled, ` +
        `peak ${MiB(peak)} MiB${peakReset ? '' : ' (peak since start)'}`,
    );
  });
});
