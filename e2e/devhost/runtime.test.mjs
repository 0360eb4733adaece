// The runtime script the devhost injects into the page, run outside a browser: the script is
// taken from the served page and evaluated in a fresh context whose WebSocket is the `ws`
// client, so it talks to the real devhost.
import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';
import vm from 'node:vm';
import WebSocket from 'ws';
import { BridgeClient, startDevhost } from './harness.mjs';

// Values made in the page's context have that context's prototypes; compare them as JSON.
const plain = (value) => JSON.parse(JSON.stringify(value));

// The `ws` client raises an error event that, unlike a browser's, throws when unheard; the
// runtime relies on the close event that follows it.
class PageWebSocket extends WebSocket {
  constructor(...args) {
    super(...args);
    this.on('error', () => {});
    PageWebSocket.opened.push(this);
  }
  static opened = [];
}

describe('devhost page runtime', () => {
  let devhost;
  let script;
  // A page: its own global scope holding window.tamrok, connected to the devhost.
  const loadPage = () => {
    const reported = [];
    const context = vm.createContext({
      location: { protocol: 'http:', host: `127.0.0.1:${devhost.port}` },
      WebSocket: PageWebSocket,
      console,
      setTimeout,
      reportError: (err) => reported.push(err),
    });
    context.window = context;
    vm.runInContext(script, context);
    return { tamrok: context.tamrok, reported };
  };
  // Resolves with the arguments of the next call of the returned handler.
  const nextCall = () => {
    let resolve;
    const called = new Promise((r) => (resolve = r));
    const handler = (...args) => resolve(args);
    return { handler, called };
  };

  before(async () => {
    devhost = await startDevhost();
    const html = await (await fetch(`${devhost.base}/?token=${devhost.token}`)).text();
    script = /<head[^>]*>\s*<script>([\s\S]*?)<\/script>/i.exec(html)[1];
  });
  after(async () => {
    for (const socket of PageWebSocket.opened) socket.terminate();
    await devhost?.stop();
  });

  test('calls made before the socket opens are sent once it does', async () => {
    const { tamrok } = loadPage();
    const results = await Promise.all([tamrok.call('Greet', 'early'), tamrok.call('GetConfig')]);
    assert.ok(results[0].includes('early'));
    assert.equal(typeof results[1].download_dir, 'string');
  });

  test('a failed call rejects with the error text as a string', async () => {
    const { tamrok } = loadPage();
    const cases = [
      [['Nope'], 'unknown method: Nope'],
      [['Greet'], null],
      [['Greet', 1], null],
    ];
    for (const [[method, ...args], error] of cases) {
      const rejection = await tamrok.call(method, ...args).then(
        () => assert.fail(`${method} resolved`),
        (reason) => reason,
      );
      assert.equal(typeof rejection, 'string', method);
      if (error !== null) assert.equal(rejection, error);
    }
  });

  test('a call without a value resolves with null', async () => {
    const { tamrok } = loadPage();
    assert.equal(await tamrok.call('devhost.queueDialog', null), null);
  });

  test('a drop reaches onFileDrop handlers of every page, never on() handlers', async () => {
    const pages = [loadPage(), loadPage()];
    const drops = pages.map(() => nextCall());
    const misrouted = [];
    pages.forEach(({ tamrok }, i) => {
      tamrok.onFileDrop(drops[i].handler);
      tamrok.on('devhost.fileDrop', (p) => misrouted.push(p));
    });
    // Any call opens the socket; then a drop from an outside client.
    await Promise.all(pages.map(({ tamrok }) => tamrok.call('GetConfig')));
    const outside = await BridgeClient.connect(devhost.bridgeURL());
    try {
      await outside.result('devhost.dropFiles', ['/tmp/a.txt', '/tmp/b.txt']);
    } finally {
      outside.close();
    }
    for (const drop of drops) {
      assert.deepEqual(plain(await drop.called), [['/tmp/a.txt', '/tmp/b.txt']]);
    }
    // on() handlers would have run in the same dispatch as onFileDrop ones.
    assert.deepEqual(misrouted, []);
  });

  test('unsubscribing stops a handler; a throwing handler does not stop the others', async () => {
    const { tamrok, reported } = loadPage();
    const removed = [];
    const unsubscribe = tamrok.onFileDrop((paths) => removed.push(paths));
    tamrok.onFileDrop(() => {
      throw new Error('handler failed');
    });
    const last = nextCall();
    tamrok.onFileDrop(last.handler);
    unsubscribe();
    await tamrok.call('devhost.dropFiles', ['/tmp/c']);
    assert.deepEqual(plain(await last.called), [['/tmp/c']]);
    assert.deepEqual(removed, []);
    assert.equal(reported.length, 1);
    assert.equal(reported[0].message, 'handler failed');
  });

  test('each subscription of the same handler counts and ends on its own', async () => {
    const { tamrok } = loadPage();
    const seen = [];
    const handler = (paths) => seen.push(paths[0]);
    const first = tamrok.onFileDrop(handler);
    tamrok.onFileDrop(handler);
    const drop = async (file) => {
      const done = nextCall();
      const stop = tamrok.onFileDrop(done.handler);
      await tamrok.call('devhost.dropFiles', [file]);
      await done.called;
      stop();
    };
    await drop('/tmp/both');
    first();
    await drop('/tmp/one');
    assert.deepEqual(seen, ['/tmp/both', '/tmp/both', '/tmp/one']);
  });

  test('a call after the devhost has gone rejects instead of hanging', async () => {
    const own = await startDevhost();
    try {
      const html = await (await fetch(`${own.base}/?token=${own.token}`)).text();
      const ownScript = /<head[^>]*>\s*<script>([\s\S]*?)<\/script>/i.exec(html)[1];
      const context = vm.createContext({
        location: { protocol: 'http:', host: `127.0.0.1:${own.port}` },
        WebSocket: PageWebSocket,
        console,
        setTimeout,
      });
      context.window = context;
      vm.runInContext(ownScript, context);
      await context.tamrok.call('GetConfig');
      assert.equal((await own.stop()).code, 0);
      const rejection = await context.tamrok.call('GetConfig').then(
        () => assert.fail('resolved after the devhost ended'),
        (reason) => reason,
      );
      assert.equal(typeof rejection, 'string');
    } finally {
      await own.stop();
    }
  });
});
