import assert from 'node:assert/strict';
import { randomBytes } from 'node:crypto';
import { readdirSync } from 'node:fs';
import { request } from 'node:http';
import { test } from 'node:test';
import { startService } from '../testing/kit.mjs';

const newTransferId = () => randomBytes(16).toString('hex');

async function twoUsers(t, options) {
  const svc = await startService(t, options);
  const ann = await svc.register('Ann');
  const bob = await svc.register('Bob');
  return { svc, ann, bob };
}

test('a file goes from sender to recipient: upload, ready, accept, download, complete', async (t) => {
  const { svc, ann, bob } = await twoUsers(t);
  const annLive = svc.connect(ann.token);
  const bobLive = svc.connect(bob.token);
  await Promise.all([annLive.opened, bobLive.opened]);
  const id = newTransferId();
  const content = randomBytes(100_000);

  const up = await svc.upload(ann.token, bob.id, { transferId: id, filename: 'report.pdf', content });
  assert.equal(up.status, 201);
  assert.deepEqual(up.json, { transfer_id: id, filename: 'report.pdf', size: content.length });

  const ready = await bobLive.next('relay-ready');
  assert.equal(ready.from, ann.id);
  assert.equal(ready.to, bob.id);
  assert.deepEqual(
    { transfer_id: ready.payload.transfer_id, filename: ready.payload.filename, size: ready.payload.size },
    { transfer_id: id, filename: 'report.pdf', size: content.length },
  );
  const received = await bobLive.next('notification');
  assert.equal(received.payload.type, 'transfer_received');
  assert.equal(received.payload.ref_id, id);

  const incoming = (await svc.api('GET', '/api/v1/transfers/incoming', { token: bob.token })).json;
  assert.equal(incoming.length, 1);
  assert.deepEqual(
    Object.keys(incoming[0]),
    ['id', 'sender_id', 'recipient_id', 'filename', 'file_size', 'mime_type', 'status', 'checksum', 'created_at'],
  );
  assert.equal(incoming[0].id, id);
  assert.equal(incoming[0].sender_id, ann.id);
  assert.equal(incoming[0].recipient_id, bob.id);
  assert.equal(incoming[0].file_size, content.length);
  assert.equal(incoming[0].status, 'pending');
  assert.deepEqual((await svc.api('GET', '/api/v1/transfers/incoming', { token: ann.token })).json, []);

  const accept = await svc.api('POST', `/api/v1/transfers/${id}/accept`, { token: bob.token });
  assert.equal(accept.status, 200);
  assert.equal(accept.json.status, 'in_progress');
  assert.equal((await svc.api('GET', '/api/v1/transfers/incoming', { token: bob.token })).json[0].status, 'in_progress');

  const got = await svc.download(bob.token, id);
  assert.equal(got.status, 200);
  assert.equal(got.headers['content-length'], String(content.length));
  assert.ok(got.complete);
  assert.ok(got.body.equals(content));

  const complete = await annLive.next('relay-complete');
  assert.equal(complete.from, bob.id);
  assert.equal(complete.payload.transfer_id, id);
  assert.equal(complete.payload.filename, 'report.pdf');
  assert.equal((await annLive.next('notification')).payload.type, 'transfer_completed');

  assert.deepEqual((await svc.api('GET', '/api/v1/transfers/incoming', { token: bob.token })).json, []);
  for (const who of [ann, bob]) {
    const [record] = (await svc.api('GET', '/api/v1/transfers', { token: who.token })).json;
    assert.equal(record.id, id);
    assert.equal(record.status, 'completed');
    assert.ok(!Number.isNaN(Date.parse(record.completed_at)));
  }
});

test('file names arrive as the sender wrote them', async (t) => {
  const { svc, ann, bob } = await twoUsers(t);
  const cases = [
    ['photos/2024/beach.jpg', 'photos/2024/beach.jpg'], // a folder file keeps its relative path
    ['a\\b"c.txt', 'a\\b"c.txt'], // backslash-escaped in the part header
    ['résumé – ünïcödé.txt', 'résumé – ünïcödé.txt'],
    ['x%0Dy.txt', 'x%0Dy.txt'],
  ];
  for (const [filename, expected] of cases) {
    const up = await svc.upload(ann.token, bob.id, { filename, content: 'x' });
    assert.equal(up.status, 201, filename);
    assert.equal(up.json.filename, expected);
    const [latest] = (await svc.api('GET', '/api/v1/transfers/incoming', { token: bob.token })).json;
    assert.equal(latest.filename, expected);
  }
});

test('an upload without X-Transfer-Id gets an identifier of its own', async (t) => {
  const { svc, ann, bob } = await twoUsers(t);
  const up = await svc.upload(ann.token, bob.id, {});
  assert.equal(up.status, 201);
  assert.match(up.json.transfer_id, /^[0-9a-f]{32}$/);
});

test('an empty file is a transfer of size 0', async (t) => {
  const { svc, ann, bob } = await twoUsers(t);
  const id = newTransferId();
  const up = await svc.upload(ann.token, bob.id, { transferId: id, content: '' });
  assert.deepEqual(up.json, { transfer_id: id, filename: 'hello.txt', size: 0 });
  const got = await svc.download(bob.token, id);
  assert.equal(got.headers['content-length'], '0');
  assert.equal(got.body.length, 0);
  const [record] = (await svc.api('GET', '/api/v1/transfers', { token: bob.token })).json;
  assert.equal(record.status, 'completed');
});

test('uploads that cannot be stored are refused and leave nothing behind', async (t) => {
  const { svc, ann, bob } = await twoUsers(t);
  const taken = newTransferId();
  await svc.upload(ann.token, bob.id, { transferId: taken });

  const cases = [
    ['unknown recipient', () => svc.upload(ann.token, 'nobody', {}), 404],
    ['to oneself', () => svc.upload(ann.token, ann.id, {}), 400],
    ['identifier with a slash', () => svc.upload(ann.token, bob.id, { transferId: '../x' }), 400],
    ['identifier in use', () => svc.upload(ann.token, bob.id, { transferId: taken }), 409],
    ['no part named file', () => svc.upload(ann.token, bob.id, { partName: 'other' }), 400],
    [
      'not multipart',
      () => svc.api('POST', `/api/v1/relay/upload/${bob.id}`, { token: ann.token, json: { file: 'x' } }),
      400,
    ],
  ];
  for (const [what, send, status] of cases) {
    const res = await send();
    assert.equal(res.status, status, what);
    assert.ok(res.text.length > 0, what);
  }
  const state = (await svc.api('GET', '/__test/state')).json;
  assert.equal(state.transfers.length, 1);
  assert.equal(state.uploads_in_flight, 0);
  assert.deepEqual(readdirSync(svc.dataDir), [`${taken}.bin`]);
});

test('only the recipient downloads, and only while the bytes are held', async (t) => {
  const { svc, ann, bob } = await twoUsers(t);
  const cat = await svc.register('Cat');
  const id = newTransferId();
  await svc.upload(ann.token, bob.id, { transferId: id, content: 'abc' });

  for (const who of [ann, cat]) assert.equal((await svc.download(who.token, id)).status, 404, who.username);
  assert.equal((await svc.download(bob.token, 'unknown')).status, 404);
  assert.equal((await svc.download(undefined, id)).status, 401);

  // Fetching again after completion works (a repeated folder download).
  assert.equal((await svc.download(bob.token, id)).body.toString(), 'abc');
  assert.equal((await svc.download(bob.token, id)).body.toString(), 'abc');
});

test('decline: the sender is told, the transfer leaves the incoming list and its bytes go', async (t) => {
  const { svc, ann, bob } = await twoUsers(t);
  const annLive = svc.connect(ann.token);
  await annLive.opened;
  const id = newTransferId();
  await svc.upload(ann.token, bob.id, { transferId: id });

  assert.equal((await svc.api('POST', `/api/v1/transfers/${id}/decline`, { token: ann.token })).status, 404);
  const declined = await svc.api('POST', `/api/v1/transfers/${id}/decline`, { token: bob.token });
  assert.equal(declined.status, 200);
  assert.equal(declined.json.status, 'declined');

  const note = await annLive.next('notification');
  assert.equal(note.payload.type, 'transfer_declined');
  assert.equal(note.payload.ref_id, id);
  assert.deepEqual((await svc.api('GET', '/api/v1/transfers/incoming', { token: bob.token })).json, []);
  assert.equal((await svc.download(bob.token, id)).status, 410);
  assert.deepEqual(readdirSync(svc.dataDir), []);
  for (const action of ['accept', 'decline']) {
    assert.equal((await svc.api('POST', `/api/v1/transfers/${id}/${action}`, { token: bob.token })).status, 409);
  }
});

test('cancel: the other side is told and the bytes are removed', async (t) => {
  const { svc, ann, bob } = await twoUsers(t);
  const cat = await svc.register('Cat');
  const bobLive = svc.connect(bob.token);
  await bobLive.opened;
  const id = newTransferId();
  await svc.upload(ann.token, bob.id, { transferId: id, filename: 'big.iso' });
  await bobLive.next('relay-ready');

  assert.equal((await svc.api('DELETE', `/api/v1/relay/${id}`, { token: cat.token })).status, 404);
  assert.equal((await svc.api('DELETE', `/api/v1/relay/${id}`, { token: ann.token })).status, 204);

  const cancelled = await bobLive.next('relay-cancelled');
  assert.equal(cancelled.from, ann.id);
  assert.equal(cancelled.payload.transfer_id, id);
  assert.equal(cancelled.payload.filename, 'big.iso');
  const notes = [await bobLive.next('notification'), await bobLive.next('notification')];
  assert.deepEqual(notes.map((n) => n.payload.type), ['transfer_received', 'transfer_cancelled']);

  const state = (await svc.api('GET', '/__test/state')).json;
  assert.deepEqual(state.transfers, [{ id, status: 'cancelled', stored: false }]);
  assert.deepEqual(readdirSync(svc.dataDir), []);
  assert.equal((await svc.download(bob.token, id)).status, 410);
  assert.equal((await svc.api('DELETE', `/api/v1/relay/${id}`, { token: ann.token })).status, 409);
});

test('cancelling an upload that is still arriving ends it without a transfer', async (t) => {
  const { svc, ann, bob } = await twoUsers(t);
  const bobLive = svc.connect(bob.token);
  await bobLive.opened;
  const id = newTransferId();

  // Half an upload: the body never ends on its own.
  const boundary = 'halfway';
  const reply = new Promise((resolve) => {
    const req = request(
      {
        host: '127.0.0.1',
        port: svc.port,
        method: 'POST',
        path: `/api/v1/relay/upload/${bob.id}`,
        headers: {
          Authorization: `Bearer ${ann.token}`,
          'Content-Type': `multipart/form-data; boundary=${boundary}`,
          'X-Transfer-Id': id,
        },
      },
      (res) => resolve(res.statusCode),
    );
    req.on('error', () => resolve('connection closed'));
    req.write(`--${boundary}\r\nContent-Disposition: form-data; name="file"; filename="slow.bin"\r\n\r\n`);
    req.write(randomBytes(1000));
  });
  while ((await svc.api('GET', '/__test/state')).json.uploads_in_flight === 0) {
    await new Promise((resolve) => setImmediate(resolve));
  }

  assert.equal((await svc.api('DELETE', `/api/v1/relay/${id}`, { token: ann.token })).status, 204);
  assert.ok([409, 'connection closed'].includes(await reply));
  assert.equal((await bobLive.next('relay-cancelled')).payload.transfer_id, id);
  const state = (await svc.api('GET', '/__test/state')).json;
  assert.deepEqual(state.transfers, []);
  assert.equal(state.uploads_in_flight, 0);
  assert.deepEqual(readdirSync(svc.dataDir), [], 'the partial file is removed');
});

test('a recipient who was away is told on connecting that files wait', async (t) => {
  const { svc, ann, bob } = await twoUsers(t);
  await svc.upload(ann.token, bob.id, {});

  const bobLive = svc.connect(bob.token);
  const first = JSON.parse(await bobLive.nextRaw('offline-delivery-ready'));
  assert.equal(first.from, '');
  assert.equal(first.to, bob.id);

  // A second connection is greeted alone; the first one hears nothing more.
  const bobAgain = svc.connect(bob.token);
  await bobAgain.next('offline-delivery-ready');
  await svc.api('POST', '/__test/send', { json: { user_id: bob.id, message: { type: 'marker', from: '' } } });
  await bobLive.next('marker');
  assert.deepEqual(bobLive.pending(), []);

  // Nothing waits for Ann: the first frame she sees is one sent afterwards.
  const annLive = svc.connect(ann.token);
  await annLive.opened;
  await svc.api('POST', '/__test/send', { json: { user_id: ann.id, message: { type: 'marker', from: '' } } });
  await annLive.next('marker');
  assert.deepEqual(annLive.pending(), []);
});

test('a folder: manifest forwarded over realtime, one transfer per file, fetched by manifest IDs', async (t) => {
  const { svc, ann, bob } = await twoUsers(t);
  const annLive = svc.connect(ann.token);
  const bobLive = svc.connect(bob.token);
  await Promise.all([annLive.opened, bobLive.opened]);
  const files = [
    { relativePath: 'A.txt', content: 'first' },
    { relativePath: 'a/c.txt', content: 'second file' },
    { relativePath: 'b.txt', content: '' },
  ].map((f) => ({ ...f, transferId: newTransferId(), fileSize: Buffer.byteLength(f.content) }));
  const manifest = {
    folderId: newTransferId(),
    folderName: 'Photos',
    files: files.map(({ transferId, relativePath, fileSize }) => ({ transferId, relativePath, fileSize })),
  };

  annLive.send({ type: 'folder-transfer', from: ann.id, to: bob.id, payload: manifest });
  const announced = await bobLive.next('folder-transfer');
  assert.equal(announced.from, ann.id);
  assert.deepEqual(announced.payload, manifest);

  for (const f of files) {
    const up = await svc.upload(ann.token, bob.id, { transferId: f.transferId, filename: f.relativePath, content: f.content });
    assert.equal(up.status, 201);
  }
  // Folder files are fetched without an accept.
  for (const entry of announced.payload.files) {
    const got = await svc.download(bob.token, entry.transferId);
    assert.equal(got.status, 200, entry.relativePath);
    assert.equal(got.body.toString(), files.find((f) => f.transferId === entry.transferId).content);
  }
  const done = [];
  for (const _ of files) done.push((await annLive.next('relay-complete')).payload.transfer_id);
  assert.deepEqual(done.sort(), files.map((f) => f.transferId).sort());
  const history = (await svc.api('GET', '/api/v1/transfers', { token: bob.token })).json;
  assert.deepEqual(history.map((r) => r.filename), ['b.txt', 'a/c.txt', 'A.txt'], 'newest first');
  assert.ok(history.every((r) => r.status === 'completed'));
});
