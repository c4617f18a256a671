// Packs the files the page fetches once the game has started (the sprites not drawn before the
// menu's PLAY shows, web/first-sprites.txt) into one file, read by web/index.html: a 4-byte
// little-endian length, that many bytes of JSON listing [path in the game's file system, size]
// in order, then the files' bytes one after the other. The same inputs give the same bytes.
// Usage: node web/later-files.mjs OUT_FILE GAME_FOLDER=SOURCE_FOLDER NAME...
import fs from 'node:fs';
import path from 'node:path';

const [out, mapping, ...names] = process.argv.slice(2);
const [gameDir, sourceDir] = (mapping ?? '').split('=');
if (!out || !gameDir || !sourceDir) {
  console.error('usage: node web/later-files.mjs OUT_FILE GAME_FOLDER=SOURCE_FOLDER NAME...');
  process.exit(2);
}
const index = [], parts = [];
for (const name of [...names].sort()) {
  let bytes;
  try {
    bytes = fs.readFileSync(path.join(sourceDir, name));
  } catch (e) {
    console.error(`later-files.mjs: cannot read ${path.join(sourceDir, name)}: ${e.message}`);
    process.exit(1);
  }
  index.push([`${gameDir}/${name}`, bytes.length]);
  parts.push(bytes);
}
const head = Buffer.from(JSON.stringify(index));
const length = Buffer.alloc(4);
length.writeUInt32LE(head.length);
fs.writeFileSync(out, Buffer.concat([length, head, ...parts]));
