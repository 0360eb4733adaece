// The realtime payload is carried as unparsed JSON and must reach the
// addressee exactly as its sender wrote it (number spelling, member order).
// Re-encoding a parsed value would change both, so the forwarder cuts the
// member's text out of the original frame instead.

const WS = new Set([' ', '\t', '\n', '\r']);

// Returns the raw text of the last top-level member `key` of a JSON object
// text, or undefined when there is none. Only call it on text that
// JSON.parse has already accepted as an object: it does not validate.
export function rawMember(text, key) {
  let i = skipWs(text, 0);
  if (text[i] !== '{') return undefined;
  i = skipWs(text, i + 1);
  let found;
  while (i < text.length && text[i] !== '}') {
    const keyEnd = skipString(text, i);
    const name = JSON.parse(text.slice(i, keyEnd));
    i = skipWs(text, keyEnd);
    i = skipWs(text, i + 1); // past ':'
    const valueEnd = skipValue(text, i);
    if (name === key) found = text.slice(i, valueEnd);
    i = skipWs(text, valueEnd);
    if (text[i] === ',') i = skipWs(text, i + 1);
  }
  return found;
}

function skipWs(text, i) {
  while (WS.has(text[i])) i++;
  return i;
}

// i points at the opening quote; returns the index just past the closing one.
function skipString(text, i) {
  i++;
  while (text[i] !== '"') i += text[i] === '\\' ? 2 : 1;
  return i + 1;
}

function skipValue(text, i) {
  const c = text[i];
  if (c === '"') return skipString(text, i);
  if (c === '{' || c === '[') {
    let depth = 0;
    while (i < text.length) {
      const d = text[i];
      if (d === '"') {
        i = skipString(text, i);
        continue;
      }
      if (d === '{' || d === '[') depth++;
      else if (d === '}' || d === ']') {
        depth--;
        if (depth === 0) return i + 1;
      }
      i++;
    }
    return i;
  }
  // number, true, false, null
  while (i < text.length && !WS.has(text[i]) && text[i] !== ',' && text[i] !== '}') i++;
  return i;
}
