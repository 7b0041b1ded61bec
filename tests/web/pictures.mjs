// The pictures the page's tests compare: a screenshot of the native program as colours, and the
// page's canvas against them. Shared by the page's tests in every engine: compareCanvas takes
// any page object whose evaluate(fn, ...args) runs fn in the page.

import assert from 'node:assert/strict';
import fs from 'node:fs';
import zlib from 'node:zlib';

// A screenshot PNG of the native program as 320x200 colours, three bytes each.
export function screenColours(file) {
  const png = fs.readFileSync(file);
  let palette;
  const packed = [];
  let width = 0;
  for (let at = 8; at < png.length;) {
    const length = png.readUInt32BE(at);
    const type = png.toString('latin1', at + 4, at + 8);
    const data = png.subarray(at + 8, at + 8 + length);
    if (type === 'IHDR') {
      width = data.readUInt32BE(0);
      assert.equal(data[8], 8, 'bit depth');
      assert.equal(data[9], 3, 'indexed colour');
    } else if (type === 'PLTE') {
      palette = data;
    } else if (type === 'IDAT') {
      packed.push(data);
    }
    at += 12 + length;
  }
  const rows = zlib.inflateSync(Buffer.concat(packed));
  const indices = new Uint8Array(320 * 200);
  let previous = new Uint8Array(width);
  for (let y = 0; y < 200; ++y) {
    const filter = rows[y * (width + 1)];
    const row = rows.subarray(y * (width + 1) + 1, (y + 1) * (width + 1));
    const line = new Uint8Array(width);
    for (let x = 0; x < width; ++x) {
      const a = x > 0 ? line[x - 1] : 0;
      const b = previous[x];
      const c = x > 0 ? previous[x - 1] : 0;
      const p = a + b - c;
      const paeth = Math.abs(p - a) <= Math.abs(p - b) && Math.abs(p - a) <= Math.abs(p - c) ? a :
        (Math.abs(p - b) <= Math.abs(p - c) ? b : c);
      const predictor = [0, a, b, (a + b) >> 1, paeth][filter];
      line[x] = (row[x] + predictor) & 0xff;
    }
    indices.set(line, y * 320);
    previous = line;
  }
  const colours = new Array(320 * 200 * 3);
  for (let i = 0; i < indices.length; ++i) {
    for (let k = 0; k < 3; ++k) {
      colours[i * 3 + k] = palette[indices[i] * 3 + k];
    }
  }
  return colours;
}

// Compares the canvas with 320x200 colours: every canvas pixel where the picture is a whole
// multiple, else the pixel at the middle of each screen pixel; the bars beside the picture are
// black. Returns the first difference, or null.
export function compareCanvas(page, colours, box = null) {
  return page.evaluate((expected, given) => {
    const canvas = document.getElementById('screen');
    const w = canvas.width;
    const h = canvas.height;
    const pixels = canvas.getContext('2d').getImageData(0, 0, w, h).data;
    // The picture's rectangle: as given, else as the page fits it by default.
    let pw = w;
    let ph = h;
    if (w * 3 > h * 4) {
      pw = Math.floor((h * 8 + 3) / 6);
    } else {
      ph = Math.floor((w * 6 + 4) / 8);
    }
    let px = Math.floor((w - pw) / 2);
    let py = Math.floor((h - ph) / 2);
    if (given) {
      ({ x: px, y: py, width: pw, height: ph } = given);
    }
    const at = (x, y) => Array.from(pixels.subarray((y * w + x) * 4, (y * w + x) * 4 + 3));
    const differs = (x, y, i) => {
      const p = (y * w + x) * 4;
      return i < 0 ? pixels[p] !== 0 || pixels[p + 1] !== 0 || pixels[p + 2] !== 0 :
        pixels[p] !== expected[i] || pixels[p + 1] !== expected[i + 1] ||
          pixels[p + 2] !== expected[i + 2];
    };
    const whole = pw % 320 === 0 && ph % 200 === 0;
    for (let y = 0; y < h; ++y) {
      const inRows = y >= py && y < py + ph;
      const row = inRows ? Math.floor((y - py) * 200 / ph) * 320 : 0;
      for (let x = 0; x < w; ++x) {
        const inside = inRows && x >= px && x < px + pw;
        if (inside && !whole) {
          continue;
        }
        const i = inside ? (row + Math.floor((x - px) * 320 / pw)) * 3 : -1;
        if (differs(x, y, i)) {
          const want = i < 0 ? [0, 0, 0] : [expected[i], expected[i + 1], expected[i + 2]];
          return `canvas ${w}x${h}, pixel (${x}, ${y}): ${at(x, y)} instead of ${want}`;
        }
      }
    }
    if (!whole) {
      for (let sy = 0; sy < 200; ++sy) {
        for (let sx = 0; sx < 320; ++sx) {
          const x = px + Math.floor((sx + 0.5) * pw / 320);
          const y = py + Math.floor((sy + 0.5) * ph / 200);
          const i = (sy * 320 + sx) * 3;
          if (differs(x, y, i)) {
            return `canvas ${w}x${h}, screen pixel (${sx}, ${sy}) at (${x}, ${y}): ${at(x, y)} ` +
              `instead of ${[expected[i], expected[i + 1], expected[i + 2]]}`;
          }
        }
      }
    }
    return null;
  }, colours, box);
}

