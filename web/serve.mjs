// Serves a folder on 127.0.0.1 for the web build (scripts/web --serve, the browser test) as a
// real host would serve the site scripts/web makes: the right types for .wasm and .data; the
// brotli or gzip copy made beside a file when the browser takes it (Content-Encoding, and Vary so
// no cache mixes them up); the files whose names hold a hash of their bytes kept by browsers for a
// year, unchanged for good; the others (the page, the worker) asked after on every visit, answered
// with 304 when unchanged. Nothing outside the folder.
// Usage: node serve.mjs FOLDER [PORT]   (PORT 0 or none: any free port); prints the address.
import crypto from 'node:crypto';
import http from 'node:http';
import fs from 'node:fs';
import path from 'node:path';

const types = {
  '.html': 'text/html; charset=utf-8', '.js': 'text/javascript', '.mjs': 'text/javascript',
  '.wasm': 'application/wasm', '.data': 'application/octet-stream', '.png': 'image/png',
  '.json': 'application/json', '.webmanifest': 'application/manifest+json',
};
// A name with a 12-digit hash of its bytes before the extension (web/pack.mjs names them so).
const hashed = /\.[0-9a-f]{12}\.[a-z]+$/;

// The encodings the browser takes, best first among those we keep copies in.
function encodings(header) {
  const taken = new Map();
  for (const part of String(header ?? '').split(',')) {
    const [name, ...params] = part.trim().toLowerCase().split(';');
    const q = params.map((p) => p.trim()).find((p) => p.startsWith('q='));
    taken.set(name, q ? Number(q.slice(2)) : 1);
  }
  const star = taken.get('*') ?? 0;
  return [['br', 'br'], ['gzip', 'gz']].filter(([name]) => (taken.get(name) ?? star) > 0);
}

export function serve(folder, port = 0) {
  const root = path.resolve(folder);
  const server = http.createServer((req, res) => {
    let name;
    try {
      name = decodeURIComponent(new URL(req.url, 'http://127.0.0.1').pathname);
    } catch {
      res.writeHead(400).end();
      return;
    }
    if (name.endsWith('/')) name += 'index.html';
    const file = path.join(root, path.normalize(name));
    if (file !== root && !file.startsWith(root + path.sep)) {
      res.writeHead(403).end();
      return;
    }
    fs.readFile(file, (err, plain) => {
      if (err) {
        res.writeHead(404, { 'Content-Type': 'text/plain' }).end('not found\n');
        return;
      }
      let body = plain, encoding;
      for (const [name, ext] of encodings(req.headers['accept-encoding'])) {
        try {
          body = fs.readFileSync(`${file}.${ext}`);
          encoding = name;
          break;
        } catch { /* no copy in that encoding */ }
      }
      const etag = `"${crypto.createHash('sha256').update(plain).digest('hex').slice(0, 16)}${encoding ? `-${encoding}` : ''}"`;
      const headers = {
        'Content-Type': types[path.extname(file)] || 'application/octet-stream',
        'Cache-Control': hashed.test(file) ? 'public, max-age=31536000, immutable' : 'no-cache',
        'Vary': 'Accept-Encoding',
        'ETag': etag,
      };
      if (encoding) headers['Content-Encoding'] = encoding;
      if (req.headers['if-none-match'] === etag) {
        res.writeHead(304, headers).end();
        return;
      }
      headers['Content-Length'] = body.length;
      res.writeHead(200, headers);
      res.end(req.method === 'HEAD' ? undefined : body);
    });
  });
  return new Promise((resolve, reject) => {
    server.once('error', reject);
    server.listen(port, '127.0.0.1', () => resolve(server));
  });
}

if (import.meta.url === `file://${process.argv[1]}`) {
  const [folder, port] = process.argv.slice(2);
  if (!folder || !fs.existsSync(path.join(folder, 'index.html'))) {
    console.error(`serve.mjs: no index.html in '${folder ?? ''}' (build it with scripts/web)`);
    process.exit(2);
  }
  const server = await serve(folder, Number(port ?? 0));
  console.log(`Stop & Go is served at http://127.0.0.1:${server.address().port}/ (Ctrl-C stops it)`);
}
