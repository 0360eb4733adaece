// Refusals with a 100 MiB body, through a real tamrok-devhost: an API call, a download and an
// upload each keep the first 64 KiB for the error text and stop reading there, so the process's
// peak resident size stays put; the operation works again afterwards.
import assert from 'node:assert/strict';
import { randomBytes } from 'node:crypto';
import { readFile, rm, writeFile } from 'node:fs/promises';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import { makeTempDir } from '../devhost/harness.mjs';
import {
  control,
  listDir,
  memoryKiB,
  MiB,
  register,
  resetPeak,
  sendThroughService,
  signedInDevhost,
  startService,
} from './kit.mjs';

const BODY_BYTES = 100 << 20;
const KEPT = 64 * 1024;
const MARK = ' [truncated]';
const FILLER = 'generated error body. ';

describe('a 100 MiB error reply', () => {
  let service;
  let client;
  let user;
  let peer;
  let work;
  let transferId;
  const content = randomBytes(100_000);

  before(async () => {
    service = await startService();
    user = await register(service, 'big-error-user');
    peer = await register(service, 'big-error-peer');
    client = await signedInDevhost(service, user);
    work = await makeTempDir('tamrok-faults-body-');
    ({ transfer_id: transferId } = await sendThroughService(service, peer, user.user_id, content));
    await writeFile(path.join(work, 'source.bin'), content);
  });

  after(async () => {
    await client?.stop();
    await service?.stop();
    if (work) await rm(work, { recursive: true, force: true });
  });

  test('keeps the first 64 KiB for the text, stops reading, and memory stays bounded', async (t) => {
    const dest = path.join(work, 'got.bin');
    const source = path.join(work, 'source.bin');
    const cases = [
      {
        label: 'API call (sign-in)',
        rule: { path: '/api/v1/auth/login', status: 500 },
        prefix: 'API error 500: ',
        call: () => client.bridge.call('Login', user.email, user.password),
      },
      {
        label: 'download',
        rule: { path: `/api/v1/relay/download/${transferId}`, status: 502 },
        prefix: 'download error 502: ',
        call: () => client.bridge.call('DownloadFile', transferId, dest),
      },
      {
        label: 'upload',
        rule: { path: `/api/v1/relay/upload/${peer.user_id}`, status: 413 },
        prefix: 'upload error 413: ',
        call: () => client.bridge.call('SendFile', peer.user_id, source),
      },
    ];
    const pid = client.devhost.child.pid;
    for (const c of cases) {
      const peakReset = await resetPeak(pid);
      const before = await memoryKiB(pid);
      await control(service, 'faults', { ...c.rule, body_bytes: BODY_BYTES });
      const started = Date.now();
      const answer = await c.call();
      const seconds = ((Date.now() - started) / 1000).toFixed(2);
      const after = await memoryKiB(pid);
      const growth = after.hwm - before.hwm;
      t.diagnostic(
        `${c.label}: VmHWM ${MiB(before.hwm)} MiB before, ${MiB(after.hwm)} MiB after` +
          ` (+${MiB(growth)} MiB${peakReset ? '' : ', peak not resettable'}); answered in ${seconds} s;` +
          ` error text ${answer.error?.length} bytes`,
      );
      assert.ok('error' in answer, `${c.label}: must fail`);
      const body = FILLER.repeat(Math.ceil(KEPT / FILLER.length)).slice(0, KEPT);
      assert.equal(answer.error, c.prefix + body + MARK, `${c.label}: the first 64 KiB, marked`);
      assert.ok(growth < 64 * 1024, `${c.label}: peak grew ${MiB(growth)} MiB`);
    }
    assert.deepEqual(await listDir(work), ['source.bin'], 'the refused download left nothing');

    // Each operation works again.
    await client.bridge.result('Login', user.email, user.password);
    assert.equal(await client.bridge.result('DownloadFile', transferId, dest), null);
    assert.ok((await readFile(dest)).equals(content));
    assert.equal((await client.bridge.result('SendFile', peer.user_id, source)).file_size, content.length);
  });
});
