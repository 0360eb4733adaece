// What the process resolves at start-up, seen from outside: the "desktop app started" log line
// (standard error for the devhost) after the environment file and tamrok.env have been read.
import assert from 'node:assert/strict';
import { describe, test } from 'node:test';
import { startDevhost } from './harness.mjs';

const unset = { NEXT_PUBLIC_API_URL: undefined, NEXT_PUBLIC_WS_URL: undefined };

async function startedLine(options) {
  const devhost = await startDevhost(options);
  await devhost.stop();
  const line = devhost.stderr.split('\n').find((l) => l.includes('desktop app started'));
  assert.ok(line, `no start-up line in:\n${devhost.stderr}`);
  return line;
}

describe('devhost start-up', () => {
  const cases = [
    {
      name: 'environment addresses',
      options: { env: { NEXT_PUBLIC_API_URL: 'http://127.0.0.1:7///', NEXT_PUBLIC_WS_URL: 'ws://127.0.0.1:7/ws' } },
      api: 'http://127.0.0.1:7',
      ws: 'ws://127.0.0.1:7/ws',
    },
    {
      name: 'API address derived from the realtime address',
      options: { env: { ...unset, WS_URL: 'ws://127.0.0.1:7/ws' } },
      api: 'http://127.0.0.1:7',
      ws: 'ws://127.0.0.1:7/ws',
    },
    {
      name: 'tamrok.env in the working folder',
      options: {
        env: unset,
        files: { 'tamrok.env': 'NEXT_PUBLIC_API_URL=http://127.0.0.1:6/\r\nNEXT_PUBLIC_WS_URL=ws://127.0.0.1:6/ws\r\n' },
      },
      api: 'http://127.0.0.1:6',
      ws: 'ws://127.0.0.1:6/ws',
    },
    {
      name: '.env fills what the environment lacks',
      options: { env: unset, files: { '.env': 'API_URL=http://127.0.0.1:5\nWS_URL="ws://127.0.0.1:5/ws"\n' } },
      api: 'http://127.0.0.1:5',
      ws: 'ws://127.0.0.1:5/ws',
    },
    {
      name: '.env never overrides the environment',
      options: {
        env: { NEXT_PUBLIC_API_URL: 'http://127.0.0.1:4', NEXT_PUBLIC_WS_URL: 'ws://127.0.0.1:4/ws' },
        files: { '.env': 'NEXT_PUBLIC_API_URL=http://127.0.0.1:3\n' },
      },
      api: 'http://127.0.0.1:4',
      ws: 'ws://127.0.0.1:4/ws',
    },
  ];
  for (const c of cases) {
    test(c.name, async () => {
      const line = await startedLine(c.options);
      assert.match(line, / info desktop app started /);
      assert.ok(line.includes(` api_url=${c.api} `), line);
      assert.ok(line.endsWith(` ws_url=${c.ws}`), line);
    });
  }

  test('.env gives the service addresses only: other names are logged by name and never set', async () => {
    const devhost = await startDevhost({
      env: { ...unset, TAMROK_DEVHOST_TOKEN: undefined },
      files: {
        '.env': [
          'LD_PRELOAD=/nonexistent/preload-from-env-file.so',
          'GTK_MODULES=module-from-env-file',
          'TAMROK_AUTOMATION=1',
          'TAMROK_DEVHOST_TOKEN=short-from-env-file',
          'API_URL=http://127.0.0.1:5',
          'WS_URL=ws://127.0.0.1:5/ws',
          '',
        ].join('\n'),
      },
    });
    await devhost.stop();
    // The token was not taken from the file (a short one would have stopped the start).
    assert.match(devhost.token, /^[0-9a-f]{32}$/);
    const started = devhost.stderr.split('\n').find((l) => l.includes('desktop app started'));
    assert.ok(started?.includes(' api_url=http://127.0.0.1:5 '), devhost.stderr);
    const ignored = devhost.stderr.split('\n').find((l) => l.includes('ignored'));
    assert.ok(ignored, `no line naming the ignored variables in:\n${devhost.stderr}`);
    assert.match(ignored, / warning /);
    assert.ok(ignored.includes('names=LD_PRELOAD,GTK_MODULES,TAMROK_AUTOMATION,TAMROK_DEVHOST_TOKEN'), ignored);
    for (const value of ['preload-from-env-file', 'module-from-env-file', 'short-from-env-file']) {
      assert.ok(!devhost.stderr.includes(value), `${value} reached the log`);
    }
  });
});
