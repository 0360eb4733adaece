// Parses one multipart/form-data body with busboy (the parser the stand-in service uses), for
// the C++ tests: node parse_multipart.mjs CONTENT_TYPE BODY_FILE prints one JSON line,
// {"parts":[{"field","filename","mimeType","hex"}]} or {"error": "..."}.
import { createRequire } from 'node:module';
import { readFileSync } from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const here = path.dirname(fileURLToPath(import.meta.url));
const require = createRequire(path.join(here, '..', '..', 'devservice', 'package.json'));
const busboy = require('busboy');

const [contentType, bodyFile] = process.argv.slice(2);
const body = readFileSync(bodyFile);
const parts = [];
let done = false;
const finish = (result) => {
  if (done) return;
  done = true;
  process.stdout.write(JSON.stringify(result) + '\n');
};
try {
  const parser = busboy({
    headers: { 'content-type': contentType },
    preservePath: true,
    defParamCharset: 'utf8',
  });
  parser.on('file', (field, stream, info) => {
    const chunks = [];
    const part = { field, filename: info.filename, mimeType: info.mimeType };
    parts.push(part);
    stream.on('data', (c) => chunks.push(c));
    stream.on('end', () => (part.hex = Buffer.concat(chunks).toString('hex')));
  });
  parser.on('field', (field, value) => parts.push({ field, value }));
  parser.on('error', (err) => finish({ error: String(err.message) }));
  parser.on('close', () => finish({ parts }));
  parser.end(body);
} catch (err) {
  finish({ error: String(err.message) });
}
