import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { mkdtempSync, readdirSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { test } from 'node:test';
import { fileURLToPath } from 'node:url';
import { api, registerUser, upload } from '../testing/kit.mjs';

const serverPath = fileURLToPath(new URL('../server.mjs', import.meta.url));

// Runs server.mjs as a process and resolves once it has printed its line.
function runService(env) {
  const child = spawn(process.execPath, [serverPath], {
    env: { ...process.env, DEVSERVICE_PORT: '0', ...env },
    stdio: ['ignore', 'pipe', 'pipe'],
  });
  let out = '';
  let err = '';
  child.stderr.on('data', (d) => (err += d));
  const exited = new Promise((resolve) => child.on('exit', (code) => resolve({ code, out, err })));
  const ready = new Promise((resolve, reject) => {
    child.stdout.on('data', (d) => {
      out += d;
      if (out.includes('\n')) resolve(out);
    });
    child.on('exit', () => reject(new Error(`exited early: ${err}`)));
  });
  return { child, ready, exited };
}

test('run as a program: one ready line, serves on 127.0.0.1, removes its relay folder on exit', async (t) => {
  const scratch = mkdtempSync(join(tmpdir(), 'devservice-test-'));
  t.after(() => rmSync(scratch, { recursive: true, force: true }));
  const service = runService({ TMPDIR: scratch, DEVSERVICE_TEST: '' });
  t.after(() => service.child.kill('SIGKILL'));

  const line = await service.ready;
  const match = /^devservice listening on http:\/\/127\.0\.0\.1:(\d+)\n$/.exec(line);
  assert.ok(match, JSON.stringify(line));
  const port = Number(match[1]);
  assert.ok(port > 0);

  const ann = await registerUser(port, 'Ann');
  const bob = await registerUser(port, 'Bob');
  assert.equal((await upload(port, ann.token, bob.id, { content: 'kept until exit' })).status, 201);
  assert.equal(readdirSync(scratch).length, 1, 'one relay folder of its own');
  assert.equal((await api(port, 'GET', '/__test/state')).status, 404, 'not in test mode');

  service.child.kill('SIGTERM');
  const { code, out } = await service.exited;
  assert.equal(code, 0);
  assert.equal(out, line, 'nothing else on standard output');
  assert.deepEqual(readdirSync(scratch), []);
});

test('DEVSERVICE_DATA names a folder that is made if missing and kept with its files', async (t) => {
  const scratch = mkdtempSync(join(tmpdir(), 'devservice-test-'));
  t.after(() => rmSync(scratch, { recursive: true, force: true }));
  const data = join(scratch, 'relay');
  const service = runService({ DEVSERVICE_DATA: data });
  t.after(() => service.child.kill('SIGKILL'));
  const port = Number(/:(\d+)\n/.exec(await service.ready)[1]);
  const ann = await registerUser(port, 'Ann');
  const bob = await registerUser(port, 'Bob');
  const { transfer_id: id } = (await upload(port, ann.token, bob.id, { content: 'keep me' })).json;

  service.child.kill('SIGINT');
  assert.equal((await service.exited).code, 0);
  assert.equal(readFileSync(join(data, `${id}.bin`), 'utf8'), 'keep me');
});

test('a bad DEVSERVICE_PORT stops the program with a message', async () => {
  const service = runService({ DEVSERVICE_PORT: 'eighty' });
  service.ready.catch(() => {});
  const { code, err } = await service.exited;
  assert.equal(code, 1);
  assert.match(err, /DEVSERVICE_PORT/);
});
