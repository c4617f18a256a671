// Makes the site a host serves from the built page (scripts/web runs it): the game's files under
// names holding a hash of their bytes, so a host can let browsers keep them for good and a new
// build is never mixed with an old one; every file beside its gzip and brotli copies, made once
// here at the highest levels, so the host compresses nothing per request; the page told the names
// and sizes (its one progress bar is over all of them), and the offline worker told what to keep.
// Usage: node web/pack.mjs PAGE_FOLDER SITE_FOLDER   (SITE_FOLDER is made afresh)
import crypto from 'node:crypto';
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import zlib from 'node:zlib';

const here = path.dirname(fileURLToPath(import.meta.url));
const [pageDir, siteDir] = process.argv.slice(2);
if (!pageDir || !siteDir) {
  console.error('usage: node web/pack.mjs PAGE_FOLDER SITE_FOLDER');
  process.exit(2);
}
const read = (file) => {
  try {
    return fs.readFileSync(file);
  } catch (e) {
    console.error(`pack.mjs: cannot read ${file}: ${e.message} (build the page with scripts/web)`);
    process.exit(1);
  }
};
const hash = (bytes) => crypto.createHash('sha256').update(bytes).digest('hex').slice(0, 12);

// A marker in the page and the worker that the lists below replace; a page without it is not ours.
function fill(text, marker, value, file) {
  if (!text.includes(marker)) {
    console.error(`pack.mjs: ${file} has no '${marker}' to fill in`);
    process.exit(1);
  }
  return text.replace(marker, value);
}

// Compressed copies are kept between builds (in the site folder's cache beside it): a file of the
// same hash has the same copies, and brotli at its highest level takes seconds.
const cacheDir = `${siteDir}.cache`;
fs.mkdirSync(cacheDir, { recursive: true });
const outputs = {};  // name in the site -> bytes
function compressed(name, bytes) {
  const key = path.join(cacheDir, `${hash(bytes)}-${bytes.length}`);
  const copies = {};
  for (const [ext, make] of [
    ['gz', () => zlib.gzipSync(bytes, { level: 9 })],
    ['br', () => zlib.brotliCompressSync(bytes, {
      params: { [zlib.constants.BROTLI_PARAM_QUALITY]: 11, [zlib.constants.BROTLI_PARAM_SIZE_HINT]: bytes.length },
    })],
  ]) {
    if (!fs.existsSync(`${key}.${ext}`)) fs.writeFileSync(`${key}.${ext}`, make());
    copies[ext] = fs.readFileSync(`${key}.${ext}`);
  }
  outputs[name] = bytes;
  outputs[`${name}.gz`] = copies.gz;
  outputs[`${name}.br`] = copies.br;
}

// The game's three files and the one fetched once it has started, renamed by their bytes.
const files = {};
for (const name of ['stopgo.js', 'stopgo.wasm', 'stopgo.data', 'stopgo-later.data']) {
  const bytes = read(path.join(pageDir, name));
  const dot = name.indexOf('.');
  const file = `${name.slice(0, dot)}.${hash(bytes)}${name.slice(dot)}`;
  files[name] = { file, size: bytes.length };
  compressed(file, bytes);
}
// The later files' paths (web/later-files.mjs's index), which the page makes before the game
// starts, empty until their bytes come.
{
  const later = read(path.join(pageDir, 'stopgo-later.data'));
  files['stopgo-later.data'].paths = JSON.parse(later.subarray(4, 4 + later.readUInt32LE(0)).toString()).map((e) => e[0]);
}

// The home-screen icons (the game's icon at the sizes phones ask for), by their bytes too; the
// manifest names them.
const icons = [];
for (const size of [192, 512]) {
  const bytes = read(path.join(here, 'icons', `icon-${size}.png`));
  const file = `icon-${size}.${hash(bytes)}.png`;
  outputs[file] = bytes;
  icons.push({ src: file, sizes: `${size}x${size}`, type: 'image/png', purpose: 'any' });
}
const manifest = JSON.parse(read(path.join(here, 'manifest.webmanifest')));
manifest.icons = icons;
compressed('manifest.webmanifest', Buffer.from(JSON.stringify(manifest, null, 2) + '\n'));

// The page, told the files and its icon; the worker, told what to keep offline, under a version
// made from all of it so that a new build's worker replaces the old one's set.
let page = read(path.join(pageDir, 'index.html')).toString();
page = fill(page, 'var pageFiles = {};', `var pageFiles = ${JSON.stringify(files)};`, 'index.html');
page = fill(page, 'href="icon.png"', `href="${icons[0].src}"`, 'index.html');
compressed('index.html', Buffer.from(page));
const kept = ['./', ...Object.values(files).map((f) => f.file), 'manifest.webmanifest', ...icons.map((i) => i.src)];
let worker = read(path.join(here, 'sw.js')).toString();
worker = fill(worker, 'const KEPT = [];', `const KEPT = ${JSON.stringify(kept)};`, 'sw.js');
worker = fill(worker, "const VERSION = '';", `const VERSION = '${hash(Buffer.from(kept.join('\n') + page))}';`, 'sw.js');
compressed('sw.js', Buffer.from(worker));

fs.rmSync(siteDir, { recursive: true, force: true });
fs.mkdirSync(siteDir, { recursive: true });
for (const [name, bytes] of Object.entries(outputs)) fs.writeFileSync(path.join(siteDir, name), bytes);
// The cache keeps only what this site uses.
const wanted = new Set();
for (const [name, bytes] of Object.entries(outputs))
  if (!name.endsWith('.gz') && !name.endsWith('.br')) wanted.add(`${hash(bytes)}-${bytes.length}`);
for (const entry of fs.readdirSync(cacheDir))
  if (!wanted.has(entry.replace(/\.(gz|br)$/, ''))) fs.rmSync(path.join(cacheDir, entry));
