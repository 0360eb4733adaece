// Shared steps of the transfer suites: the upload gate (a TCP relay between a client and the
// service that can hold, trickle or open the client's outgoing bytes, so that an upload lasts
// long enough to be watched), the send screen and its cards, the service's transfer state, and
// files and folder trees compared by their SHA-256.
import { createHash, randomBytes } from 'node:crypto';
import { createReadStream } from 'node:fs';
import { mkdir, readdir, writeFile } from 'node:fs/promises';
import net from 'node:net';
import path from 'node:path';
import { openScreen, signInThroughPage, startWorld, waitUntil } from './steps.mjs';

/** How often the gate hands out a trickle's bytes; the only timer of the suite that paces. */
const paceMs = 20;
/** Client bytes the gate keeps per connection before it stops reading from that client. */
const highWater = 32 * 1024;
/**
 * The most the gate reads from a client at once. Linux grows a socket's receive buffer when the
 * program reads more than a loopback segment (64 KiB) at a time; with reads this small it stays
 * at its first size, and the bytes the client can hand over beyond what the gate passed on stay
 * about the same from run to run (otherwise megabytes more, now and then the whole file).
 */
const readSize = 16 * 1024;

/**
 * Rewraps an accepted connection so that its bytes are read `readSize` at a time into one
 * buffer and handed to `onBytes` (a copy); reading stops when `onBytes` answers false, until
 * `readOn` is called. Net servers have no such option; a socket made from the handle does.
 */
function readInSmallSteps(accepted, onBytes) {
  const handle = accepted._handle;
  accepted._handle = null;
  accepted.destroy(); // the shell only: the connection lives on in `socket`
  const socket = new net.Socket({
    handle,
    readable: true,
    writable: true,
    onread: {
      buffer: Buffer.alloc(readSize),
      callback: (n, buffer) => onBytes(Buffer.from(buffer.subarray(0, n))),
    },
  });
  const readOn = () => {
    if (socket._handle && !socket._handle.reading && !socket.destroyed) {
      socket._handle.reading = true;
      socket._handle.readStart();
    }
  };
  return { socket, readOn };
}

/**
 * A TCP relay on 127.0.0.1 (any free port) in front of the service at `serviceURL`. The bytes
 * from the service to the client pass at once; the bytes from the client to the service obey
 * the gate's mode, which applies to every connection:
 *   open()              pass at once (the start);
 *   hold()              pass nothing, and stop reading once a connection's backlog is full;
 *   trickle(perSecond)  pass at most `perSecond` bytes a second on each connection.
 * The bytes from the service to the client (downloads) pass at once too, unless
 *   slowDownloads(perSecond)  paces them at `perSecond` a second on each connection.
 * Reading stops while a connection's backlog is above 32 KiB, so the client feels the gate
 * through its socket as it would feel a slow network, rather than handing the gate its file.
 * `forwarded` counts the client bytes passed on so far.
 */
export async function startUploadGate(serviceURL) {
  const target = new URL(serviceURL);
  const links = new Set();
  // Every connection whose client is still open, also after the service closed its side.
  const allLinks = new Set();
  let mode = { name: 'open', perSecond: Infinity };
  // Bytes a second from the service to each client (downloads); Infinity passes them at once.
  let downRate = Infinity;
  let forwarded = 0;

  const server = net.createServer({ pauseOnConnect: true }, (accepted) => {
    const upstream = net.connect({ host: target.hostname, port: Number(target.port) });
    const link = {
      upstream,
      backlog: [],
      queued: 0,
      allowance: 0,
      ended: false,
      waitingDrain: false,
      down: [],
      downQueued: 0,
      downAllowance: 0,
      downEnded: false,
    };
    const { socket: client, readOn } = readInSmallSteps(accepted, (chunk) => {
      if (upstream.destroyed) return true; // the service is gone: drop what still comes
      link.backlog.push(chunk);
      link.queued += chunk.length;
      pump(link);
      return link.queued <= highWater;
    });
    Object.assign(link, { client, readOn });
    links.add(link);
    allLinks.add(link);

    const finish = () => {
      links.delete(link);
      allLinks.delete(link);
      client.destroy();
      upstream.destroy();
    };
    client.on('error', finish);
    upstream.on('error', finish);
    client.on('close', finish);
    // The service may answer and close while the client still sends (a refused upload): its
    // answer still reaches the client, and what the client sends after it is dropped.
    upstream.on('close', () => {
      links.delete(link);
      link.backlog = [];
      link.queued = 0;
      link.downEnded = true;
      if (!client.destroyed) {
        readOn();
        pumpDown(link);
      }
    });
    // The service's bytes reach the client at once, or paced while downloads are slowed.
    upstream.on('data', (chunk) => {
      link.down.push(chunk);
      link.downQueued += chunk.length;
      pumpDown(link);
      if (link.downQueued > highWater) upstream.pause();
    });
    client.on('end', () => {
      link.ended = true;
      pump(link);
    });
  });

  /** Passes on what the mode allows now; called on new data, on every pace tick and on drain. */
  function pump(link) {
    const { upstream } = link;
    if (link.waitingDrain || upstream.destroyed) return;
    while (link.backlog.length > 0 && mode.name !== 'hold') {
      let chunk = link.backlog[0];
      if (mode.name === 'trickle') {
        const budget = Math.floor(link.allowance);
        if (budget <= 0) break;
        if (chunk.length > budget) {
          link.backlog[0] = chunk.subarray(budget);
          chunk = chunk.subarray(0, budget);
        } else {
          link.backlog.shift();
        }
        link.allowance -= chunk.length;
      } else {
        link.backlog.shift();
      }
      link.queued -= chunk.length;
      forwarded += chunk.length;
      if (!upstream.write(chunk)) {
        link.waitingDrain = true;
        upstream.once('drain', () => {
          link.waitingDrain = false;
          pump(link);
        });
        break;
      }
    }
    if (link.queued <= highWater) link.readOn();
    if (link.ended && link.backlog.length === 0 && !upstream.writableEnded) upstream.end();
  }

  /** Passes on the service's bytes as the download rate allows; ends the client after the last. */
  function pumpDown(link) {
    const { client, upstream } = link;
    if (client.destroyed) return;
    while (link.down.length > 0) {
      let chunk = link.down[0];
      if (downRate !== Infinity) {
        const budget = Math.floor(link.downAllowance);
        if (budget <= 0) break;
        if (chunk.length > budget) {
          link.down[0] = chunk.subarray(budget);
          chunk = chunk.subarray(0, budget);
        } else {
          link.down.shift();
        }
        link.downAllowance -= chunk.length;
      } else {
        link.down.shift();
      }
      link.downQueued -= chunk.length;
      client.write(chunk);
    }
    if (link.downQueued <= highWater && upstream.isPaused()) upstream.resume();
    if (link.downEnded && link.down.length === 0 && !client.writableEnded) client.end();
  }

  const pacer = setInterval(() => {
    if (downRate !== Infinity) {
      const share = (downRate * paceMs) / 1000;
      for (const link of allLinks) {
        link.downAllowance = Math.min(link.downAllowance + share, 2 * share);
        pumpDown(link);
      }
    }
    if (mode.name !== 'trickle') return;
    const share = (mode.perSecond * paceMs) / 1000;
    for (const link of links) {
      // No saving up beyond two ticks: a gate that idled must not let a burst through.
      link.allowance = Math.min(link.allowance + share, 2 * share);
      pump(link);
    }
  }, paceMs);
  pacer.unref();

  await new Promise((resolve, reject) => {
    server.once('error', reject);
    server.listen(0, '127.0.0.1', resolve);
  });
  const { port } = server.address();

  const setMode = (name, perSecond = Infinity) => {
    mode = { name, perSecond };
    for (const link of links) {
      link.allowance = 0;
      pump(link);
    }
  };
  return {
    url: `http://127.0.0.1:${port}`,
    get forwarded() {
      return forwarded;
    },
    /** Bytes the gate has taken from clients and not yet passed on. */
    get backlog() {
      let n = 0;
      for (const link of links) n += link.queued;
      return n;
    },
    get mode() {
      return mode.name;
    },
    open: () => setMode('open'),
    hold: () => setMode('hold'),
    trickle: (perSecond) => setMode('trickle', perSecond),
    /** Paces the service's bytes to each client at `perSecond` (Infinity: at once again). */
    slowDownloads: (perSecond) => {
      downRate = perSecond;
      for (const link of allLinks) {
        link.downAllowance = 0;
        pumpDown(link);
      }
    },
    async close() {
      clearInterval(pacer);
      for (const link of allLinks) {
        link.client.destroy();
        link.upstream.destroy();
      }
      await new Promise((resolve) => server.close(resolve));
    },
  };
}

/**
 * Polls `check` until it answers truthy, like `waitUntil`, but names in its failure the last
 * value `check` saw: `check(note)` may call `note(value)` to record it.
 */
export async function waitSeeing(what, check) {
  let seen;
  try {
    return await waitUntil(what, () => check((value) => (seen = value)));
  } catch (err) {
    err.message += `; last seen ${JSON.stringify(seen)}`;
    throw err;
  }
}

/** The service's test state: users, connections, transfers ({id, status, stored}), uploads. */
export function serviceState(service) {
  return service.api('GET', '/__test/state');
}

/** Waits until the service's state satisfies `check`; answers that state. */
export async function waitForState(service, what, check) {
  let last;
  try {
    return await waitUntil(what, async () => {
      last = await serviceState(service);
      return check(last) ? last : null;
    });
  } catch (err) {
    const { transfers, uploads_in_flight: uploads } = last ?? {};
    err.message += `; last state ${JSON.stringify({ transfers, uploads_in_flight: uploads })}`;
    throw err;
  }
}

/** Access tokens for accounts that were registered through the API (for setting up contacts). */
export async function logIn(service, account) {
  return service.api('POST', '/api/v1/auth/login', { body: { email: account.email, password: account.password } });
}

/** Makes `a` and `b` contacts through the service, before either page shows its lists. */
export async function makeContacts(service, a, b) {
  const ta = await logIn(service, a.account);
  const tb = await logIn(service, b.account);
  await service.api('POST', `/api/v1/contacts/${tb.user_id}`, { token: ta.access_token });
  await service.api('PUT', `/api/v1/contacts/${ta.user_id}/accept`, { token: tb.access_token });
}

/**
 * The service, ann and bob registered, contacts of each other and signed in through their pages.
 * With `gated`, ann's requests to the service pass through an upload gate (`gate`); her realtime
 * connection still goes straight to the service.
 */
export async function startAnnAndBob({ gated = false } = {}) {
  const world = await startWorld();
  const gate = gated ? await startUploadGate(world.service.url) : undefined;
  const ann = await world.addUser('ann', { register: true, ...(gate && { apiURL: gate.url }) });
  const bob = await world.addUser('bob', { register: true });
  await makeContacts(world.service, ann, bob);
  await signInThroughPage(ann);
  await signInThroughPage(bob);
  return { world, gate, ann, bob };
}

/** Opens the contacts screen and picks `other` to send to; waits for the send screen. */
export async function openSendScreen(user, other) {
  const { page } = user;
  await openScreen(page, 'Contacts');
  const row = page.getByTestId('contact').filter({ has: page.getByText(other, { exact: true }) });
  // The row's first button is the contact itself, which opens the send screen for it.
  await row.getByRole('button').first().click();
  await page.getByRole('heading', { name: 'Send File', exact: true }).waitFor();
  await page.getByRole('button', { name: 'Drop files or folders here' }).waitFor();
}

/** The card of a single file on the send screen. */
export function transferCard(page, filename) {
  return page.getByTestId('transfer-card').filter({ hasText: filename });
}

/** The card of a folder on the send or incoming screen. */
export function folderCard(page, folderName) {
  return page.getByTestId('folder-card').filter({ hasText: folderName });
}

/**
 * What a file card shows, read as a person reads it: the per cent at the top right, the bar's
 * value, the "Sending · 1.2 MB / 5.0 MB" line, the speed with the time left, and the badge.
 */
export async function readTransferCard(card) {
  return card.evaluate((el) => {
    const rows = el.children;
    const percent = rows[0].querySelector('.tabular-nums')?.textContent ?? '';
    const bar = el.querySelector('[role="progressbar"]');
    const [amounts, rate] = Array.from(rows[2].children).map((c) => c.textContent ?? '');
    const badge = rows[3].firstElementChild?.textContent ?? '';
    return { percent, bar: Number(bar?.getAttribute('aria-valuenow')), amounts, rate, badge };
  });
}

/** "12%" -> 12; NaN for anything else. */
export function percentOf(text) {
  const m = /^(\d+)%$/.exec(text.trim());
  return m ? Number(m[1]) : NaN;
}

/** "312.5 KB/s · 14s left" -> {bytesPerSecond, secondsLeft}; null when it does not read so. */
export function parseRate(text) {
  const m = /^(\d+(?:\.\d)?) (B|KB|MB|GB)\/s(?: · (?:(\d+)h (\d\d)m|(\d+)m (\d\d)s|(\d+)s) left)?$/.exec(text.trim());
  if (!m) return null;
  const unit = { B: 1, KB: 1024, MB: 1024 ** 2, GB: 1024 ** 3 }[m[2]];
  let secondsLeft;
  if (m[3] !== undefined) secondsLeft = Number(m[3]) * 3600 + Number(m[4]) * 60;
  else if (m[5] !== undefined) secondsLeft = Number(m[5]) * 60 + Number(m[6]);
  else if (m[7] !== undefined) secondsLeft = Number(m[7]);
  return { bytesPerSecond: Number(m[1]) * unit, secondsLeft };
}

/** Closes every toast on the page, so that a screenshot shows the screen alone. */
export async function closeToasts(page) {
  const toasts = page.getByTestId('toast');
  while ((await toasts.count()) > 0) {
    // A toast may go by itself between the count and the click: then the next count tells.
    await toasts
      .first()
      .getByRole('button', { name: 'Close message' })
      .click({ timeout: 1000 })
      .catch(() => undefined);
  }
}

export async function writeRandomFile(file, size) {
  await mkdir(path.dirname(file), { recursive: true });
  const bytes = randomBytes(size);
  await writeFile(file, bytes);
  return createHash('sha256').update(bytes).digest('hex');
}

export async function sha256File(file) {
  const hash = createHash('sha256');
  for await (const chunk of createReadStream(file)) hash.update(chunk);
  return hash.digest('hex');
}

/**
 * Every file under `root` as relative path ("a/b.txt", "/" between names) -> its SHA-256,
 * sorted by path; folders are walked, not listed.
 */
export async function fileTree(root) {
  const tree = {};
  const walk = async (dir, prefix) => {
    for (const entry of await readdir(dir, { withFileTypes: true })) {
      const rel = prefix ? `${prefix}/${entry.name}` : entry.name;
      const full = path.join(dir, entry.name);
      if (entry.isDirectory()) await walk(full, rel);
      else tree[rel] = await sha256File(full);
    }
  };
  await walk(root, '');
  return Object.fromEntries(Object.entries(tree).sort(([a], [b]) => (a < b ? -1 : a > b ? 1 : 0)));
}

/** Every folder under `root` (relative paths), empty ones included. */
export async function folderList(root) {
  const found = [];
  const walk = async (dir, prefix) => {
    for (const entry of await readdir(dir, { withFileTypes: true })) {
      if (!entry.isDirectory()) continue;
      const rel = prefix ? `${prefix}/${entry.name}` : entry.name;
      found.push(rel);
      await walk(path.join(dir, entry.name), rel);
    }
  };
  await walk(root, '');
  return found.sort();
}
