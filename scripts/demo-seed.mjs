// Seeds a fresh stand-in service with two demo accounts that are contacts of each other and
// prints their sign-in details. The passwords are made anew on every run: the service holds
// them in memory only, and nothing fixed is ever written into the sources.
// Usage: node scripts/demo-seed.mjs http://127.0.0.1:PORT
import { randomBytes } from 'node:crypto';

const base = process.argv[2];
if (!base || !/^http:\/\/127\.0\.0\.1:\d+$/.test(base)) {
  console.error('demo-seed: give the stand-in service address, http://127.0.0.1:PORT');
  process.exit(2);
}

async function api(method, route, { token, body } = {}) {
  const res = await fetch(base + route, {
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
}

const accounts = [
  { username: 'Alice Demo', email: 'alice@tamrok.test' },
  { username: 'Bob Demo', email: 'bob@tamrok.test' },
].map((a) => ({ ...a, password: randomBytes(6).toString('hex') }));

try {
  const made = [];
  for (const a of accounts) made.push(await api('POST', '/api/v1/auth/register', { body: a }));
  await api('POST', `/api/v1/contacts/${made[1].user_id}`, { token: made[0].access_token });
  await api('PUT', `/api/v1/contacts/${made[0].user_id}/accept`, { token: made[1].access_token });
  // The sign-ins the client makes are its own; these seeding sessions end here.
  for (const m of made) await api('POST', '/api/v1/auth/logout', { token: m.access_token });
} catch (err) {
  console.error(`demo-seed: ${err.message}`);
  process.exit(1);
}

console.log('demo: two accounts, contacts of each other (passwords are new on every run):');
for (const a of accounts) console.log(`  ${a.username.padEnd(11)} email ${a.email}  password ${a.password}`);
