// The page in headless Chromium, served by tamrok-devhost, against the stand-in service. Each
// test starts its own service (DEVSERVICE_TEST=1, any free port) and one devhost per user, each
// with its own HOME; everything listens on 127.0.0.1 and is stopped at the end.
import { spawn } from 'node:child_process';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { BridgeClient, startDevhost } from '../devhost/harness.mjs';
import { launchBrowser as launchChromium, watchProblems } from './browser.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const repo = path.resolve(here, '..', '..');

/** Generous: the machine is shared, and every wait below is for a condition, not a time. */
export const patience = 30_000;

export async function startService() {
  const child = spawn(process.execPath, [path.join(repo, 'devservice', 'server.mjs')], {
    env: { ...process.env, DEVSERVICE_TEST: '1', DEVSERVICE_PORT: '0' },
    stdio: ['ignore', 'pipe', 'pipe'],
  });
  let stderr = '';
  child.stderr.setEncoding('utf8').on('data', (c) => (stderr += c));
  const exited = new Promise((resolve) => child.on('exit', resolve));
  const url = await new Promise((resolve, reject) => {
    let out = '';
    child.stdout.setEncoding('utf8').on('data', (c) => {
      out += c;
      const m = /devservice listening on (http:\/\/127\.0\.0\.1:\d+)/.exec(out);
      if (m) resolve(m[1]);
    });
    exited.then((code) => reject(new Error(`devservice exited (${code}) before ready:\n${stderr}`)));
  });
  return {
    url,
    async api(method, route, { token, body } = {}) {
      const res = await fetch(url + route, {
        method,
        headers: {
          ...(token ? { Authorization: `Bearer ${token}` } : {}),
          ...(body ? { 'Content-Type': 'application/json' } : {}),
        },
        body: body ? JSON.stringify(body) : undefined,
      });
      const text = await res.text();
      if (!res.ok) throw new Error(`${method} ${route}: ${res.status} ${text}`);
      return text ? JSON.parse(text) : null;
    },
    async stop() {
      if (child.exitCode === null) child.kill('SIGTERM');
      await exited;
    },
  };
}

/** A new account on the service; resolves to its login result plus the password. */
export async function register(service, username) {
  const email = `${username}@tamrok.test`;
  const password = `pw-${username}-123`;
  const result = await service.api('POST', '/api/v1/auth/register', { body: { username, email, password } });
  return { ...result, email, password };
}

/** Makes two accounts contacts of each other. */
export async function connect(service, a, b) {
  await service.api('POST', `/api/v1/contacts/${b.user_id}`, { token: a.access_token });
  await service.api('PUT', `/api/v1/contacts/${a.user_id}/accept`, { token: b.access_token });
}

/**
 * A devhost pointed at the service, with a bridge client for its test controls. `apiURL` replaces
 * the service address for the HTTP API and the relay (for instance a relay in front of the
 * service); the realtime connection always goes to the service itself.
 */
export async function startClient(service, { apiURL = service.url, env = {} } = {}) {
  const devhost = await startDevhost({
    env: { NEXT_PUBLIC_API_URL: apiURL, NEXT_PUBLIC_WS_URL: `${service.url.replace('http:', 'ws:')}/ws`, ...env },
  });
  const control = await BridgeClient.connect(devhost.bridgeURL());
  return {
    devhost,
    control,
    url: `${devhost.base}/?token=${encodeURIComponent(devhost.token)}`,
    async stop() {
      control.close();
      await devhost.stop();
    },
  };
}

/** Whether this devhost's `App` has the operation (it answers "unknown method" otherwise). */
export async function hasOperation(client, name, ...args) {
  const answer = await client.control.call(name, ...args);
  return !('error' in answer && String(answer.error).startsWith('unknown method'));
}

/** Chromium with the page's width for the full sidebar, and patient waits. */
export async function launchBrowser() {
  const browser = await launchChromium({ viewport: { width: 1280, height: 900 } });
  browser.context.setDefaultTimeout(patience);
  return browser;
}

/** Opens the client's page and records every console error, exception and failed request on it. */
export async function openPage(browser, client) {
  const page = await browser.context.newPage();
  const errors = watchProblems(page);
  await page.goto(client.url);
  return { page, errors };
}

export async function signIn(page, account) {
  await page.getByLabel('Email').fill(account.email);
  await page.getByLabel('Password').fill(account.password);
  await page.getByRole('button', { name: 'Sign in', exact: true }).click();
  await page.getByRole('heading', { name: 'Dashboard' }).waitFor();
}

/** Goes to a screen through the sidebar. */
export async function openScreen(page, label) {
  // The sidebar's list is the first navigation on the page (the people pager is another).
  // An entry's name may go on with a count ("Incoming, 3 new").
  const name = new RegExp(`^${label}(,|$)`);
  await page.locator('nav').first().getByRole('button', { name }).click();
}
