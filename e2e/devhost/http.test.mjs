// The HTTP side of the devhost: which requests get the page, the page's files, or a refusal.
import assert from 'node:assert/strict';
import http from 'node:http';
import WebSocket from 'ws';
import { after, before, describe, test } from 'node:test';
import { refusedUpgradeStatus, startDevhost } from './harness.mjs';

// A GET with a Host header of our choosing (fetch always sends the address it was given).
function statusWithHost(port, target, host) {
  return new Promise((resolve, reject) => {
    const req = http.get({ host: '127.0.0.1', port, path: target, headers: { Host: host } }, (res) => {
      res.resume();
      res.on('end', () => resolve(res.statusCode));
    });
    req.on('error', reject);
  });
}

describe('devhost http', () => {
  let devhost;
  before(async () => {
    devhost = await startDevhost({ env: { TAMROK_DEVHOST_TOKEN: 'AbCdEf0123456789AbCdEf0123456789' } });
  });
  after(async () => {
    await devhost?.stop();
  });

  test('the token guards the page and the bridge; other paths need none', async () => {
    const { token } = devhost;
    const cases = [
      // [target, status]
      ['/', 403],
      ['/?token=', 403],
      ['/?token=wrong', 403],
      [`/?token=${token.slice(0, -1)}`, 403],
      [`/?token=${token}x`, 403],
      [`/?token=${token.toLowerCase()}`, 403],
      [`/?other=${token}`, 403],
      ['/index.html', 403],
      [`/index.html?token=wrong`, 403],
      ['/bridge', 403],
      ['/bridge?token=wrong', 403],
      [`/?token=${token}`, 200],
      [`/?x=1&token=${token}`, 200],
      [`/index.html?token=${token}`, 200],
      ['/no-such-file.js', 404],
      ['/assets/no-such-file.js', 404],
    ];
    for (const [target, status] of cases) {
      const res = await fetch(devhost.base + target);
      await res.arrayBuffer();
      assert.equal(res.status, status, target);
    }
  });

  test('a bridge handshake without the right token is refused with 403', async () => {
    const cases = [
      `ws://127.0.0.1:${devhost.port}/bridge`,
      devhost.bridgeURL('wrong'),
      devhost.bridgeURL(devhost.token.slice(1)),
    ];
    for (const url of cases) assert.equal(await refusedUpgradeStatus(url), 403, url);
  });

  test('the page comes with the runtime as the first element of <head>', async () => {
    const res = await fetch(`${devhost.base}/?token=${devhost.token}`);
    assert.equal(res.status, 200);
    assert.match(res.headers.get('content-type'), /^text\/html/);
    const html = await res.text();
    const injected = /<head[^>]*>\s*<script>([\s\S]*?)<\/script>/i.exec(html);
    assert.ok(injected, 'no inline script right after <head>');
    assert.match(injected[1], /window\.tamrok\s*=/);
    assert.ok(injected[1].includes(JSON.stringify(devhost.token)), 'runtime lacks the token');
    // The page's own module script is still there, after the runtime.
    const moduleAt = html.search(/<script[^>]*type="module"/);
    assert.ok(moduleAt > injected.index, 'module script missing or before the runtime');
  });

  test("the page's script is served without the token", async () => {
    const html = await (await fetch(`${devhost.base}/?token=${devhost.token}`)).text();
    const src = /<script[^>]*type="module"[^>]*src="([^"]+)"/.exec(html)?.[1];
    assert.ok(src, 'page has no module script');
    const res = await fetch(new URL(src, `${devhost.base}/`));
    assert.equal(res.status, 200);
    assert.match(res.headers.get('content-type'), /javascript/);
    assert.ok((await res.text()).length > 0);
  });

  test('a Host other than 127.0.0.1:PORT or localhost:PORT gets 403 on every path', async () => {
    const { port, token } = devhost;
    const cases = [
      // [Host, target, status]
      [`127.0.0.1:${port}`, `/?token=${token}`, 200],
      [`localhost:${port}`, `/?token=${token}`, 200],
      [`localhost:${port}`, '/no-such-file.js', 404],
      [`evil.example:${port}`, `/?token=${token}`, 403],
      [`evil.example:${port}`, '/no-such-file.js', 403],
      [`127.0.0.1:${port + 1}`, `/?token=${token}`, 403],
      ['127.0.0.1', `/?token=${token}`, 403],
      [`127.0.0.1.evil.example:${port}`, `/?token=${token}`, 403],
    ];
    for (const [host, target, status] of cases) {
      assert.equal(await statusWithHost(port, target, host), status, `${host} ${target}`);
    }
    const url = devhost.bridgeURL();
    assert.equal(await refusedUpgradeStatus(url, { headers: { Host: `evil.example:${port}` } }), 403);
  });

  test('a bridge handshake whose Origin is another site gets 403; our own page and no Origin open', async () => {
    const { port } = devhost;
    const url = devhost.bridgeURL();
    for (const origin of ['http://evil.example', `http://127.0.0.1:${port + 1}`, `https://127.0.0.1:${port}`, 'null']) {
      assert.equal(await refusedUpgradeStatus(url, { origin }), 403, origin);
    }
    for (const options of [{}, { origin: `http://127.0.0.1:${port}` }, { origin: `http://localhost:${port}` }]) {
      const ws = new WebSocket(url, options);
      await new Promise((resolve, reject) => {
        ws.once('open', resolve);
        ws.once('unexpected-response', (_req, res) => reject(new Error(`${options.origin}: ${res.statusCode}`)));
        ws.once('error', reject);
      });
      ws.close();
    }
  });
});
