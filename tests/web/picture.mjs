// The page's canvas beside zorvane-headless's screenshot of the same frame,
// row by row: what the page drew must be the game's picture exactly, not only
// a picture that moves as the traces say.
import fs from 'node:fs';

// One checksum of each row's red, green and blue, top row first, from a
// screenshot (a 24-bit bottom-up BMP, as zorvane-headless writes it).
export function bmpRows(file) {
  const b = fs.readFileSync(file);
  const start = b.readUInt32LE(10), width = b.readInt32LE(18), height = b.readInt32LE(22);
  const stride = (width * 3 + 3) & ~3;
  const rows = [];
  for (let y = 0; y < height; y++) {
    const at = start + (height - 1 - y) * stride;
    let sum = 2166136261;
    for (let x = 0; x < width; x++)
      for (const c of [2, 1, 0]) sum = Math.imul(sum ^ b[at + 3 * x + c], 16777619) >>> 0;
    rows.push(sum);
  }
  return { width, height, rows };
}

// The same of the page's canvas, once the browser has painted what the page
// was last sent (an expression for the page, giving a promise).
export const canvasRows = `new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))).then(() => {
  const c = document.getElementById('screen');
  const d = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;
  const rows = [];
  for (let y = 0; y < c.height; y++) {
    let sum = 2166136261;
    for (let i = y * c.width * 4, end = i + c.width * 4; i < end; i += 4)
      for (let k = 0; k < 3; k++) sum = Math.imul(sum ^ d[i + k], 16777619) >>> 0;
    rows.push(sum);
  }
  return { width: c.width, height: c.height, rows };
})`;

// Why the two differ ('' when they are the same).
export function pictureDifference(page, shot) {
  if (page.width !== shot.width || page.height !== shot.height)
    return `the canvas is ${page.width} x ${page.height}, the frame ${shot.width} x ${shot.height}`;
  const rows = page.rows.flatMap((v, y) => (v === shot.rows[y] ? [] : [y]));
  return rows.length ? `${rows.length} rows differ from the game's picture, the first ${rows[0]}` : '';
}
