// Reads and writes the plug-in state that the standalone app keeps in its settings file.
//   node standalone-state.mjs read SETTINGS            prints "id=value" per parameter, then "winScale=..." (when
//                                                      saved) and "ui=..."
//   node standalone-state.mjs plant SETTINGS id=v...   writes a settings file whose saved state holds these parameters
// The app stores the state as the framework's binary-wrapped XML ("VC2!", length, text, zero byte), in the
// framework's own base-64 form: "<byte count>.<characters>", six bits a character, least significant bits first.
import { readFileSync, writeFileSync } from 'node:fs';

const TABLE = '.ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+';
const MAGIC = 0x21324356;

export function decode(text) {
  const dot = text.indexOf('.');
  const out = Buffer.alloc(Number(text.slice(0, dot)));
  const bits = out.length * 8;
  [...text.slice(dot + 1)].forEach((c, i) => {
    const v = TABLE.indexOf(c);
    for (let b = 0; b < 6; b++) {
      const at = i * 6 + b;
      if (at < bits && (v >> b) & 1) out[at >> 3] |= 1 << (at & 7);
    }
  });
  return out;
}

export function encode(data) {
  const bits = data.length * 8;
  let chars = '';
  for (let i = 0; i < Math.floor((bits + 5) / 6); i++) {
    let v = 0;
    for (let b = 0; b < 6; b++) {
      const at = i * 6 + b;
      if (at < bits && (data[at >> 3] >> (at & 7)) & 1) v |= 1 << b;
    }
    chars += TABLE[v];
  }
  return `${data.length}.${chars}`;
}

const unescape = (s) => s.replace(/&quot;/g, '"').replace(/&apos;/g, "'").replace(/&lt;/g, '<').replace(/&gt;/g, '>')
  .replace(/&#(\d+);/g, (_, n) => String.fromCodePoint(Number(n))).replace(/&amp;/g, '&');
const escape = (s) => s.replace(/&/g, '&amp;').replace(/"/g, '&quot;').replace(/</g, '&lt;').replace(/>/g, '&gt;');
const attribute = (tag, name) => {
  const m = new RegExp(`\\s${name}="([^"]*)"`).exec(tag);
  return m ? unescape(m[1]) : undefined;
};

function read(path) {
  const settings = readFileSync(path, 'utf8');
  const value = /<VALUE\s+name="filterState"\s+val="([^"]*)"/.exec(settings);
  if (!value) throw new Error(`no saved state in ${path}`);
  const blob = decode(value[1]);
  if (blob.readUInt32LE(0) !== MAGIC) throw new Error('not a saved state');
  const xml = blob.subarray(8, 8 + blob.readUInt32LE(4)).toString('utf8');
  for (const tag of xml.match(/<PARAM\b[^>]*>/g) || []) console.log(`${attribute(tag, 'id')}=${attribute(tag, 'value')}`);
  const root = /<RYPLUGIN\b[^>]*>/.exec(xml)[0];
  if (attribute(root, 'winScale') !== undefined) console.log(`winScale=${attribute(root, 'winScale')}`);
  console.log(`ui=${attribute(root, 'ui') ?? ''}`);
}

function plant(path, pairs) {
  const params = pairs.map((p) => p.split('=')).map(([k, v]) => `<PARAM id="${escape(k)}" value="${escape(v)}"/>`);
  const body = Buffer.from(`<?xml version="1.0" encoding="UTF-8"?>\n<RYPLUGIN ui="" eng="">${params.join('')}</RYPLUGIN>`);
  const blob = Buffer.alloc(body.length + 9);
  blob.writeUInt32LE(MAGIC, 0);
  blob.writeUInt32LE(body.length, 4);
  body.copy(blob, 8);
  writeFileSync(path, `<?xml version="1.0" encoding="UTF-8"?>\n<PROPERTIES>\n  <VALUE name="filterState" val="${encode(blob)}"/>\n</PROPERTIES>\n`);
}

const [command, path, ...rest] = process.argv.slice(2);
if (command === 'read' && path) read(path);
else if (command === 'plant' && path) plant(path, rest);
else if (command) {
  console.error('usage: standalone-state.mjs read SETTINGS | plant SETTINGS id=value...');
  process.exit(2);
}
