// The window follows the desktop's light or dark preference: a stand-in Settings portal on a
// private session bus (desktop_services.py --portal-scheme) says "dark" before the window
// starts, then switches to light and back, and the page in the window sees each through
// prefers-color-scheme. A fixed choice (SetTheme) wins over the desktop until "system" again.
import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';
import { onPrivateBus, startDesktopServices } from './desktop_bus.mjs';
import { callInPage, startDrivenWindow, startXvfb, waitFor } from './harness.mjs';

describe('the window in light and dark', () => {
  let xvfb;
  let services;
  let client;

  before(async () => {
    xvfb = await startXvfb();
    services = await startDesktopServices(['--portal-scheme', '1']);
    client = await startDrivenWindow(xvfb.display, { env: { ...onPrivateBus(services.address) } });
    await waitFor('the page to load', async () =>
      (await client.session.execute('return document.readyState')) === 'complete' ? true : undefined,
    );
  });

  after(async () => {
    await client?.stop();
    await services?.stop();
    await xvfb?.stop();
  });

  // What the page sees: the desktop's preference as the media query, and the theme it shows.
  const seen = () =>
    client.session.execute(
      `return { prefersDark: matchMedia('(prefers-color-scheme: dark)').matches,
                theme: document.documentElement.dataset.theme ?? null };`,
    );
  const until = (what, want) =>
    waitFor(what, async () => {
      const now = await seen();
      return now.prefersDark === want.prefersDark && now.theme === want.theme ? now : undefined;
    });
  const call = (method, ...args) => callInPage(client.session, method, ...args);

  test('dark from the start, then light and dark again as the desktop switches', async () => {
    // Read before the view existed: the first look is already dark.
    assert.ok(services.records.some((r) => r.service === 'Settings' && r.key === 'color-scheme'));
    await until('dark at start', { prefersDark: true, theme: 'dark' });
    services.setScheme(2);
    await until('light after the switch', { prefersDark: false, theme: 'light' });
    services.setScheme(1);
    await until('dark again', { prefersDark: true, theme: 'dark' });
  });

  test('a fixed choice holds whatever the desktop says, until "system"', async () => {
    assert.deepEqual(await call('SetTheme', 'light'), { ok: null });
    await until('light by choice', { prefersDark: false, theme: 'light' });
    // The desktop goes light and dark again meanwhile; the choice holds.
    const before = services.records.filter((r) => 'scheme' in r).length;
    services.setScheme(2);
    services.setScheme(1);
    await waitFor('both switches sent', () =>
      services.records.filter((r) => 'scheme' in r).length === before + 2 ? true : undefined,
    );
    assert.deepEqual(await seen(), { prefersDark: false, theme: 'light' });
    assert.deepEqual(await call('SetTheme', 'system'), { ok: null });
    await until('the desktop followed again', { prefersDark: true, theme: 'dark' });
  });
});
