// Small HTTP helpers shared by every route module: replies, JSON bodies,
// bearer tokens and a path router with typed parameters.

export class HttpError extends Error {
  constructor(status, text) {
    super(text);
    this.status = status;
  }
}

// Error bodies are plain text because the client shows them verbatim after
// "API error NNN: "; a JSON wrapper would only add noise to that line.
export function sendText(res, status, text, headers = {}) {
  const body = Buffer.from(text, 'utf8');
  res.writeHead(status, {
    'Content-Type': 'text/plain; charset=utf-8',
    'Content-Length': body.length,
    ...headers,
  });
  res.end(body);
}

export function sendJson(res, status, value) {
  const body = Buffer.from(JSON.stringify(value), 'utf8');
  res.writeHead(status, {
    'Content-Type': 'application/json; charset=utf-8',
    'Content-Length': body.length,
  });
  res.end(body);
}

export function sendEmpty(res, status = 204) {
  res.writeHead(status);
  res.end();
}

const JSON_LIMIT = 64 * 1024;

// The client posts several requests with "Content-Type: application/json"
// and an empty body; those count as an empty object, not as malformed JSON.
export async function readJson(req, limit = JSON_LIMIT) {
  const chunks = [];
  let size = 0;
  for await (const chunk of req) {
    size += chunk.length;
    if (size > limit) throw new HttpError(413, 'request body too large');
    chunks.push(chunk);
  }
  const text = Buffer.concat(chunks).toString('utf8');
  if (text.trim() === '') return {};
  try {
    return JSON.parse(text);
  } catch {
    throw new HttpError(400, 'request body is not valid JSON');
  }
}

export function bearerToken(req) {
  const header = req.headers.authorization;
  if (typeof header !== 'string') return '';
  const match = /^Bearer\s+(\S+)\s*$/i.exec(header);
  return match ? match[1] : '';
}

// Reads a field that must be a text; the client sends every field as a JSON
// string, so anything else is a malformed request rather than a value to coerce.
export function textField(body, name, { required = true } = {}) {
  const value = body?.[name];
  if (value === undefined || value === null) {
    if (required) throw new HttpError(400, `${name} is required`);
    return '';
  }
  if (typeof value !== 'string') throw new HttpError(400, `${name} must be a string`);
  return value;
}

export function intParam(params, name, fallback) {
  const raw = params.get(name);
  if (raw === null || raw === '') return fallback;
  if (!/^-?\d+$/.test(raw)) throw new HttpError(400, `${name} must be an integer`);
  return Number.parseInt(raw, 10);
}

// Patterns look like "/api/v1/contacts/:id/accept". Each ":name" matches one
// path segment; segments are percent-decoded because the client escapes the
// IDs it puts into paths.
export class Router {
  constructor() {
    this.routes = [];
  }

  add(method, pattern, handler, { auth = true } = {}) {
    this.routes.push({ method, parts: pattern.split('/'), handler, auth });
  }

  match(method, pathname) {
    const parts = pathname.split('/');
    let pathMatched = false;
    for (const route of this.routes) {
      const params = matchParts(route.parts, parts);
      if (!params) continue;
      pathMatched = true;
      if (route.method === method) return { route, params };
    }
    return pathMatched ? { methodNotAllowed: true } : null;
  }
}

function matchParts(pattern, parts) {
  if (pattern.length !== parts.length) return null;
  const params = {};
  for (let i = 0; i < pattern.length; i++) {
    const want = pattern[i];
    if (want.startsWith(':')) {
      if (parts[i] === '') return null;
      let value;
      try {
        value = decodeURIComponent(parts[i]);
      } catch {
        throw new HttpError(400, 'malformed path');
      }
      params[want.slice(1)] = value;
    } else if (want !== parts[i]) {
      return null;
    }
  }
  return params;
}
