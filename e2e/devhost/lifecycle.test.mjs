// Start-up and end of the devhost process: the ready line, its settings, signals, and a port
// it cannot have.
import assert from 'node:assert/strict';
import net from 'node:net';
import { describe, test } from 'node:test';
import { startServer } from '../../devservice/server.mjs';
import { BridgeClient, startDevhost } from './harness.mjs';

// The end of the process after a signal is bounded by 1 s plus the 3 s grace for running calls;
// the checks allow for a loaded machine while staying far below the 45 s realtime dial limit.
const EXIT_LIMIT_MS = 15_000;

describe('devhost lifecycle', () => {
  test('without a token setting the ready line carries 32 random hex characters', async () => {
    const first = await startDevhost({ env: { TAMROK_DEVHOST_TOKEN: undefined } });
    const second = await startDevhost({ env: { TAMROK_DEVHOST_TOKEN: undefined } });
    try {
      for (const devhost of [first, second]) {
        assert.match(devhost.token, /^[0-9a-f]{32}$/);
        assert.equal(devhost.line, `devhost listening on http://127.0.0.1:${devhost.port}/?token=${devhost.token}`);
      }
      assert.notEqual(first.token, second.token);
    } finally {
      await first.stop();
      await second.stop();
    }
  });

  test('the ready line is the only line on standard output', async () => {
    const fixed = 'fixed-token-1-fixed-token-1-fixed-token-1';
    const devhost = await startDevhost({ env: { TAMROK_DEVHOST_TOKEN: fixed } });
    assert.equal(devhost.token, fixed);
    const client = await BridgeClient.connect(devhost.bridgeURL());
    await client.result('Greet', 'x');
    client.close();
    await devhost.stop();
    assert.equal(devhost.stdout, `${devhost.line}\n`);
  });

  test('SIGTERM and SIGINT end the process with status 0, clients connected or not', async () => {
    for (const signal of ['SIGTERM', 'SIGINT']) {
      for (const withClient of [false, true]) {
        const devhost = await startDevhost();
        let client;
        if (withClient) {
          client = await BridgeClient.connect(devhost.bridgeURL());
          await client.result('GetConfig');
        }
        const closed = client && new Promise((resolve) => client.ws.once('close', resolve));
        assert.deepEqual(await devhost.stop(signal), { code: 0, signal: null }, `${signal} ${withClient}`);
        await closed;
      }
    }
  });

  test('SIGTERM while a sign-in waits on a realtime dial that never answers ends promptly with 0', async (t) => {
    const service = await startServer({ port: 0, test: true });
    // Accepts TCP connections and never answers the upgrade.
    const sockets = new Set();
    const silent = net.createServer((socket) => {
      sockets.add(socket);
      socket.on('error', () => {});
    });
    await new Promise((resolve) => silent.listen(0, '127.0.0.1', resolve));
    try {
      const devhost = await startDevhost({
        env: {
          NEXT_PUBLIC_API_URL: service.url,
          NEXT_PUBLIC_WS_URL: `ws://127.0.0.1:${silent.address().port}/ws`,
        },
      });
      const client = await BridgeClient.connect(devhost.bridgeURL());
      client.ws.on('error', () => {});
      const registering = client.call('Register', 'dialer', 'dialer@tamrok.test', 'secret-123');
      const deadline = Date.now() + 30_000;
      while (sockets.size === 0 && Date.now() < deadline) await new Promise((r) => setTimeout(r, 20));
      assert.equal(sockets.size, 1, 'the realtime dial reached the silent listener');

      const sent = Date.now();
      const status = await devhost.stop('SIGTERM');
      const ms = Date.now() - sent;
      t.diagnostic(`exit ${JSON.stringify(status)} ${ms} ms after SIGTERM`);
      assert.deepEqual(status, { code: 0, signal: null });
      assert.ok(ms < EXIT_LIMIT_MS, `ended ${ms} ms after the signal`);
      registering.catch(() => {});
    } finally {
      for (const socket of sockets) socket.destroy();
      await new Promise((resolve) => silent.close(resolve));
      await service.close();
    }
  });

  test('a port that is taken fails start-up with status 1 and no ready line', async () => {
    const blocker = net.createServer();
    await new Promise((resolve) => blocker.listen(0, '127.0.0.1', resolve));
    try {
      const port = String(blocker.address().port);
      await assert.rejects(startDevhost({ env: { TAMROK_DEVHOST_PORT: port } }), /code 1\b/);
    } finally {
      await new Promise((resolve) => blocker.close(resolve));
    }
  });

  test('a token shorter than 32 characters stops the start with status 2; 32 are enough', async () => {
    for (const token of ['1', 'x'.repeat(31), 'é'.repeat(16)]) {
      await assert.rejects(
        startDevhost({ env: { TAMROK_DEVHOST_TOKEN: token } }),
        (err) => {
          assert.match(err.message, /\(code 2, signal null\)/, token);
          assert.match(err.message, /Error: TAMROK_DEVHOST_TOKEN must be at least 32 characters\n/, token);
          assert.ok(!err.message.includes(`token=${token}`), 'the token reached the output');
          return true;
        },
        token,
      );
    }
    const devhost = await startDevhost({ env: { TAMROK_DEVHOST_TOKEN: 'y'.repeat(32) } });
    assert.equal(devhost.token, 'y'.repeat(32));
    await devhost.stop();
  });
});
