// Calls over the bridge: answers, argument and frame errors, and who gets which answer.
import assert from 'node:assert/strict';
import { mkdir, writeFile } from 'node:fs/promises';
import net from 'node:net';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import { BridgeClient, makeTempDir, startDevhost } from './harness.mjs';

describe('devhost bridge calls', () => {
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

  test('a call answers with its id and result', async () => {
    const answer = await client.call('Greet', 'Ana');
    assert.deepEqual(Object.keys(answer).sort(), ['id', 'result']);
    assert.equal(typeof answer.result, 'string');
    assert.ok(answer.result.includes('Ana'));
  });

  test('GetConfig answers the settings record', async () => {
    const config = await client.result('GetConfig');
    assert.deepEqual(Object.keys(config), ['download_dir', 'theme']);
    assert.equal(typeof config.download_dir, 'string');
    assert.equal(config.theme, 'system');
  });

  test('IsDir tells folders from files and fails for a missing path', async () => {
    const dir = await makeTempDir();
    const file = path.join(dir, 'file.txt');
    await writeFile(file, 'x');
    await mkdir(path.join(dir, 'sub'));
    assert.equal(await client.result('IsDir', dir), true);
    assert.equal(await client.result('IsDir', path.join(dir, 'sub')), true);
    assert.equal(await client.result('IsDir', file), false);
    const missing = await client.call('IsDir', path.join(dir, 'missing'));
    assert.equal(typeof missing.error, 'string');
    assert.ok(missing.error.length > 0);
    assert.ok(!('result' in missing));
  });

  test('an unknown method or wrong arguments answer an error text', async () => {
    const cases = [
      // [method, args, exact error or null for any non-empty text]
      ['Nope', [], 'unknown method: Nope'],
      ['greet', ['Ana'], 'unknown method: greet'],
      ['devhost.nope', [], 'unknown method: devhost.nope'],
      ['Greet', [], null],
      ['Greet', ['a', 'b'], null],
      ['Greet', [1], null],
      ['Greet', [null], null],
      ['IsDir', [['/tmp']], null],
      ['GetConfig', ['extra'], null],
    ];
    for (const [method, args, error] of cases) {
      const answer = await client.call(method, ...args);
      assert.ok(!('result' in answer), `${method} answered a result`);
      assert.equal(typeof answer.error, 'string', method);
      if (error === null) assert.ok(answer.error.length > 0, method);
      else assert.equal(answer.error, error);
    }
  });

  test('a frame that is not a call is answered with an error and calls nothing', async () => {
    const cases = [
      // [frame text, id the error answer carries]
      ['not json', null],
      ['', null],
      ['[1,2]', null],
      ['"Greet"', null],
      ['{"method":"Greet","args":["a"]}', null],
      ['{"id":"8","method":"Greet","args":["a"]}', null],
      ['{"id":null,"method":"Greet","args":["a"]}', null],
      ['{"id":81}', 81],
      ['{"id":82,"method":5,"args":[]}', 82],
      ['{"id":83,"method":"Greet","args":"a"}', 83],
      ['{"id":84,"method":"Greet","args":{"0":"a"}}', 84],
    ];
    for (const [text, id] of cases) {
      const answer = await client.sendRaw(text, id);
      assert.deepEqual(Object.keys(answer).sort(), ['error', 'id'], text);
      assert.equal(answer.id, id, text);
      assert.equal(typeof answer.error, 'string', text);
    }
  });

  test('a call without "args" is a call without arguments', async () => {
    const answer = await client.sendRaw('{"id":90,"method":"GetConfig"}', 90);
    assert.equal(typeof answer.result?.download_dir, 'string');
    const greet = await client.sendRaw('{"id":91,"method":"Greet"}', 91);
    assert.equal(typeof greet.error, 'string');
  });

  test('the answer goes to the client that called, under its own id', async () => {
    const other = await BridgeClient.connect(devhost.bridgeURL());
    try {
      // Both clients use id 1 at once; each must get the answer to its own call.
      const [mine, theirs] = await Promise.all([
        client.sendRaw(JSON.stringify({ id: 1, method: 'Greet', args: ['mine'] }), 1),
        other.sendRaw(JSON.stringify({ id: 1, method: 'Greet', args: ['theirs'] }), 1),
      ]);
      assert.ok(mine.result.includes('mine') && !mine.result.includes('theirs'));
      assert.ok(theirs.result.includes('theirs') && !theirs.result.includes('mine'));
    } finally {
      other.close();
    }
  });
});

describe('devhost bridge concurrency', () => {
  // A stand-in service that accepts connections and never answers, so a call that reaches it
  // stays in flight until the test lets it go.
  let stuck;
  let sockets;
  let devhost;
  before(async () => {
    sockets = new Set();
    stuck = net.createServer((socket) => {
      sockets.add(socket);
      socket.on('error', () => {});
    });
    await new Promise((resolve) => stuck.listen(0, '127.0.0.1', resolve));
    const port = stuck.address().port;
    devhost = await startDevhost({
      env: {
        NEXT_PUBLIC_API_URL: `http://127.0.0.1:${port}`,
        NEXT_PUBLIC_WS_URL: `ws://127.0.0.1:${port}/ws`,
      },
    });
  });
  after(async () => {
    for (const socket of sockets) socket.destroy();
    await new Promise((resolve) => stuck.close(resolve));
    await devhost?.stop();
  });

  test('a call waiting on the service does not hold up other calls', async (t) => {
    const client = await BridgeClient.connect(devhost.bridgeURL());
    try {
      const probe = await client.call('Login', 1, 2);
      if (probe.error === 'unknown method: Login') {
        t.skip('Login is not bound in this build');
        return;
      }
      const reached = new Promise((resolve) => stuck.once('connection', resolve));
      const login = client.call('Login', 'a@b.c', 'pw');
      await reached;
      // Login is now blocked inside the service request; Greet must still be answered.
      const greet = await client.result('Greet', 'meanwhile');
      assert.ok(greet.includes('meanwhile'));
      for (const socket of sockets) socket.destroy();
      const answer = await login;
      assert.equal(typeof answer.error, 'string');
    } finally {
      client.close();
    }
  });
});
