// SIGINT and SIGTERM while a transfer is in flight. A TCP gate between the devhost and the
// stand-in service holds the transfer part-way (the bytes wait in the sockets), the signal is
// sent, and then: the process ends with status 0; a download's destination is absent or still
// holds what was there before, with only its hidden partial file beside it, from which the
// next process finishes the download; an upload leaves no transfer on the service once the gate
// lets the broken connection through.
import assert from 'node:assert/strict';
import { randomBytes } from 'node:crypto';
import { readFile, readdir, rm, writeFile } from 'node:fs/promises';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import { makeTempDir } from '../devhost/harness.mjs';
import {
  listDir,
  register,
  sendThroughService,
  serviceState,
  signedInDevhost,
  startGate,
  startService,
  waitFor,
  waitForState,
} from './kit.mjs';

const DOWNLOAD_SIZE = 16 << 20;
const UPLOAD_SIZE = 64 << 20; // more than the loopback sockets buffer, so the upload stays open
const HOLD_AFTER = 1 << 20;

describe('termination signals during transfers', () => {
  let service;
  let gate;
  let user;
  let peer;
  let work;

  before(async () => {
    service = await startService();
    gate = await startGate(Number(new URL(service.url).port));
    user = await register(service, 'sig-user');
    peer = await register(service, 'sig-peer');
    work = await makeTempDir('tamrok-faults-sig-');
  });

  after(async () => {
    await gate?.stop();
    await service?.stop();
    if (work) await rm(work, { recursive: true, force: true });
  });

  // Runs `start` on a new signed-in devhost behind the gate, which holds `direction` after
  // HOLD_AFTER bytes; waits for `inFlight`, sends `signal`, and resolves to the exit status and
  // what was seen while the transfer was in flight.
  async function interrupt(signal, direction, start, inFlight) {
    const client = await signedInDevhost(service, user, { apiURL: gate.url });
    try {
      gate.holdAfter(direction, HOLD_AFTER);
      start(client);
      const seen = await waitFor('the transfer to be in flight', () => inFlight(client));
      client.devhost.child.kill(signal);
      const status = await client.devhost.exited;
      return { status, seen, stderr: client.devhost.stderr };
    } finally {
      gate.release();
      await client.stop();
    }
  }

  for (const signal of ['SIGINT', 'SIGTERM']) {
    for (const existing of [false, true]) {
      test(`${signal} during a download${existing ? ' over an existing file' : ''}`, async (t) => {
        const folder = await makeTempDir('tamrok-faults-sig-dl-');
        try {
          const content = randomBytes(DOWNLOAD_SIZE);
          const { transfer_id: id } = await sendThroughService(service, peer, user.user_id, content);
          const dest = path.join(folder, 'movie.bin');
          const previous = Buffer.from('kept through the signal\n');
          if (existing) await writeFile(dest, previous);

          const { status, seen } = await interrupt(
            signal,
            'down',
            (client) => client.bridge.call('DownloadFile', id, dest),
            // Held, and the partial file exists beside the destination.
            async () => {
              if (!gate.holding('down')) return null;
              const part = (await readdir(folder)).find((name) => name.endsWith('.part'));
              return part ? { part } : null;
            },
          );
          assert.deepEqual(status, { code: 0, signal: null });
          t.diagnostic(`in flight: ${seen.part} beside the destination; exit ${JSON.stringify(status)}`);
          // The resume point stays: the partial file (and the validator beside it), hidden.
          const left = await listDir(folder);
          const part = left.find((name) => name.endsWith('.part'));
          assert.ok(part?.startsWith('.'), `a hidden partial file is kept: ${left}`);
          const kept = await readFile(path.join(folder, part));
          assert.ok(kept.equals(content.subarray(0, kept.length)), 'it holds the first bytes of the file');
          if (existing) {
            assert.ok((await readFile(dest)).equals(previous), 'the existing file is untouched');
          }
          assert.deepEqual(left.filter((name) => !name.startsWith('.')), existing ? ['movie.bin'] : []);
          await waitFor('the gate to close the connections', () => gate.connections() === 0);
          const transfer = (await serviceState(service)).transfers.find((x) => x.id === id);
          assert.equal(transfer.status, 'pending', 'not delivered');

          // The next process goes on from the partial file and asks only for the rest.
          const servedBefore = (await serviceState(service)).download_bytes_served;
          const next = await signedInDevhost(service, user);
          try {
            assert.equal(await next.bridge.result('DownloadFile', id, dest), null);
          } finally {
            await next.stop();
          }
          const served = (await serviceState(service)).download_bytes_served - servedBefore;
          t.diagnostic(`resumed from ${kept.length} bytes: ${served} bytes fetched`);
          assert.ok((await readFile(dest)).equals(content), 'the whole file, byte for byte');
          assert.equal(served, DOWNLOAD_SIZE - kept.length, 'only the rest was fetched');
          assert.deepEqual(await listDir(folder), ['movie.bin']);
        } finally {
          await rm(folder, { recursive: true, force: true });
        }
      });
    }

    test(`${signal} during an upload`, async (t) => {
      const source = path.join(work, `up-${signal}.bin`);
      await writeFile(source, randomBytes(UPLOAD_SIZE));
      const before = (await serviceState(service)).transfers.length;

      const { status } = await interrupt(
        signal,
        'up',
        (client) => client.bridge.call('SendFile', peer.user_id, source),
        async () => gate.holding('up') && (await serviceState(service)).uploads_in_flight === 1,
      );
      assert.deepEqual(status, { code: 0, signal: null });
      t.diagnostic(`exit ${JSON.stringify(status)}`);
      const state = await waitForState(service, 'the service to drop the upload', (s) => s.uploads_in_flight === 0);
      assert.equal(state.transfers.length, before, 'no transfer kept');
    });
  }
});
