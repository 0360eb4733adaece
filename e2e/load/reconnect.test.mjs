// The realtime channel of a real tamrok-devhost when the service keeps dropping it, and when it
// refuses upgrades for a while: the client comes back with its back-off every time, and the
// messages sent while it is up reach the page once each, in order, with nothing in between.
import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';
import { control, nextOf, openConnections, signedInClient, startService, waitFor } from './kit.mjs';

// Sends `count` numbered relay-progress messages for `round` and then a marker, and resolves to
// the relay-progress payloads and ws-message payload seqs seen up to the marker.
async function sendRound(service, client, round, count) {
  const userId = client.account.user_id;
  for (let seq = 0; seq < count; seq++) {
    const message = { type: 'relay-progress', from: '', payload: { round, seq } };
    const { delivered } = await control(service, 'send', { user_id: userId, message });
    assert.equal(delivered, 1, `round ${round} seq ${seq}: one open connection`);
  }
  await control(service, 'send', { user_id: userId, message: { type: 'contact-accepted', from: `end-${round}` } });
  const progress = [];
  const generic = [];
  for (;;) {
    const event = await client.bridge.nextEvent();
    // The connection's own events must not show up between rounds.
    assert.ok(event.event !== 'ws-connected' && event.event !== 'ws-disconnected', `stray ${event.event}`);
    if (event.event === 'relay-progress') progress.push(event.payload);
    if (event.event === 'ws-message' && event.payload.type === 'relay-progress') generic.push(event.payload.payload);
    if (event.event === 'ws-message' && event.payload.from === `end-${round}`) return { progress, generic };
  }
}

const expected = (round, count) => Array.from({ length: count }, (_, seq) => ({ round, seq }));

// "ws reconnect failed" and "ws reconnected" lines of the devhost's log (its standard error).
function reconnectLog(devhost) {
  return devhost.stderr
    .split('\n')
    .filter((line) => /ws reconnect(ed| failed)/.test(line))
    .map((line) => (/ws reconnected/.test(line) ? 'reconnected' : `failed backoff=${/backoff=(\S+)/.exec(line)?.[1]}`));
}

describe('realtime reconnection under repeated faults', () => {
  let service;
  let client;

  before(async () => {
    service = await startService();
    client = await signedInClient(service, 'dropped');
    await nextOf(client.bridge, 'ws-connected'); // emitted by Login's first connection
  });

  after(async () => {
    await client?.stop();
    await service?.stop();
  });

  test('every connection dropped, round after round: back each time, nothing lost, doubled or reordered', async (t) => {
    const rounds = 5;
    const perRound = 25;
    const userId = client.account.user_id;
    const gaps = []; // drop to "ws-connected", for the record only
    for (let round = 0; round < rounds; round++) {
      const seen = await sendRound(service, client, round, perRound);
      assert.deepEqual(seen.progress, expected(round, perRound), `round ${round}: relay-progress events`);
      assert.deepEqual(seen.generic, expected(round, perRound), `round ${round}: ws-message events`);

      const dropped = Date.now();
      assert.deepEqual(await control(service, 'drop-connections', { user_id: userId }), { dropped: 1 });
      assert.equal((await client.bridge.nextEvent()).event, 'ws-disconnected');
      assert.equal((await client.bridge.nextEvent()).event, 'ws-connected');
      gaps.push(((Date.now() - dropped) / 1000).toFixed(1));
      await waitFor('the service to see the new connection', async () => (await openConnections(service, userId)) === 1);
      assert.match(await client.bridge.result('Greet', `round ${round}`), new RegExp(`round ${round}`), 'calls answered');
    }
    // After the last drop the channel still carries messages, and each came back at the first try.
    const last = await sendRound(service, client, rounds, perRound);
    assert.deepEqual(last.progress, expected(rounds, perRound));
    // "ws reconnected" is logged once the new connection is up, so it may trail its event.
    await waitFor('the reconnection log', () => reconnectLog(client.devhost).length >= rounds);
    assert.deepEqual(reconnectLog(client.devhost), Array(rounds).fill('reconnected'));
    t.diagnostic(`${rounds} drops, ${rounds + 1} x ${perRound} messages; back after ${gaps.join(', ')} s`);
  });

  test('upgrades refused for a while: the back-off grows, then the client connects', async (t) => {
    const refusals = 2; // the waits are 1 s, 2 s, then 4 s before the attempt that succeeds
    const userId = client.account.user_id;
    const logBefore = reconnectLog(client.devhost).length;
    await control(service, 'refuse-upgrades', { count: refusals });
    assert.deepEqual(await control(service, 'drop-connections', { user_id: userId }), { dropped: 1 });
    const dropped = Date.now();
    assert.equal((await client.bridge.nextEvent()).event, 'ws-disconnected');
    // Refused attempts raise no event: the next one is the successful connection.
    assert.equal((await client.bridge.nextEvent()).event, 'ws-connected');
    t.diagnostic(`${refusals} upgrades refused; back after ${((Date.now() - dropped) / 1000).toFixed(1)} s`);
    await waitFor('the service to see the new connection', async () => (await openConnections(service, userId)) === 1);

    await waitFor('the reconnection log', () => reconnectLog(client.devhost).length >= logBefore + refusals + 1);
    assert.deepEqual(reconnectLog(client.devhost).slice(logBefore), [
      'failed backoff=1s',
      'failed backoff=2s',
      'reconnected',
    ]);
    const refusedLine = client.devhost.stderr.split('\n').find((l) => /ws reconnect failed/.test(l));
    assert.match(refusedLine, /503/, 'the refusal status is in the error');
    assert.doesNotMatch(client.devhost.stderr, new RegExp(client.account.access_token), 'no token in the log');

    const seen = await sendRound(service, client, 'after-refusals', 10);
    assert.deepEqual(seen.progress, expected('after-refusals', 10));
  });
});
