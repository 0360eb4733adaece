// Paths handed to the client from outside: the devhost's own arguments (staged at start, taken
// once with TakeStagedPaths) and the test control devhost.sendPaths (a later start's handover:
// staged, then "send-paths" to every page). Relative paths resolve against the devhost's
// working folder; paths that do not exist are reported apart and never staged to send.
import assert from 'node:assert/strict';
import { mkdir, realpath, rm } from 'node:fs/promises';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import { BridgeClient, makeTempDir, startDevhost } from './harness.mjs';

const EMPTY = { paths: [], missing: [] };

describe('paths handed over to send', () => {
  let devhost;
  let home;
  let folder;
  const clients = [];
  const connect = async () => {
    const client = await BridgeClient.connect(devhost.bridgeURL());
    clients.push(client);
    return client;
  };

  before(async () => {
    folder = await makeTempDir('tamrok-send-paths-');
    await mkdir(path.join(folder, 'dir'));
    devhost = await startDevhost({
      files: { 'a.txt': 'a', 'b c.txt': 'b' },
      args: ['a.txt', '--', `${folder}/dir/`, 'gone.txt', 'b c.txt', '-x'],
    });
    home = await realpath(devhost.home);
  });

  after(async () => {
    for (const client of clients) client.close();
    await devhost?.stop();
    if (folder) await rm(folder, { recursive: true, force: true });
  });

  test('the arguments are staged at start and taken once', async () => {
    const a = await connect();
    assert.deepEqual(await a.result('TakeStagedPaths'), {
      paths: [path.join(home, 'a.txt'), path.join(folder, 'dir'), path.join(home, 'b c.txt')],
      missing: [path.join(home, 'gone.txt'), path.join(home, '-x')],
    });
    assert.deepEqual(await a.result('TakeStagedPaths'), EMPTY);
    assert.match(devhost.stderr, /paths to send do not exist, left out/);
  });

  test('devhost.sendPaths hands paths over like a second start: staged, and "send-paths" to every page first', async () => {
    const [a, b] = [await connect(), await connect()];
    const handover = { paths: [path.join(home, 'a.txt'), folder], missing: ['/nonexistent/x'] };
    const answer = await a.call('devhost.sendPaths', ['./a.txt', `${folder}/./dir/..`, '/nonexistent/x']);
    assert.equal(answer.result, null);
    assert.deepEqual(a.arrivals.slice(-2), ['event:send-paths', `answer:${answer.id}`]);
    for (const client of [a, b]) assert.deepEqual(await client.nextEvent(), { event: 'send-paths', payload: handover });

    // Two handovers before the page takes them: one list, without repeats.
    await a.result('devhost.sendPaths', ['b c.txt', 'a.txt']);
    assert.deepEqual(await b.result('TakeStagedPaths'), {
      paths: [...handover.paths, path.join(home, 'b c.txt')],
      missing: handover.missing,
    });
    assert.deepEqual(await a.result('TakeStagedPaths'), EMPTY);
  });

  test('devhost.sendPaths checks its argument and stages nothing on a refusal', async () => {
    const a = await connect();
    const cases = [
      [[], 'devhost.sendPaths: expected 1 argument, got 0'],
      [[['a.txt'], ['b']], 'devhost.sendPaths: expected 1 argument, got 2'],
      [['a.txt'], 'devhost.sendPaths: argument 1 must be an array of strings'],
      [[['a.txt', 7]], 'devhost.sendPaths: argument 1 must be an array of strings'],
      [[null], 'devhost.sendPaths: argument 1 must be an array of strings'],
    ];
    for (const [args, error] of cases) {
      assert.deepEqual(await a.call('devhost.sendPaths', ...args), { id: a.nextId - 1, error }, JSON.stringify(args));
    }
    assert.deepEqual(await a.result('TakeStagedPaths'), EMPTY);
    assert.ok(!a.arrivals.includes('event:send-paths'));
  });
});
