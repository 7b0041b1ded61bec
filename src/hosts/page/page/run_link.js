// Shared run links in the page, read and made by the rules and in the words of the program's
// records/run_link.cpp (docs/formats.md, "Run link"): "#run=" and the demo file's text in raw
// DEFLATE (RFC 1951), in URL-safe base64 without padding. A link is inflated here, a piece at a
// time, as the demo reader asks for it: the reader refuses it at the most that a demo may hold,
// and memory holds one piece and the 32 KiB window, whatever the link would inflate to. (Every
// engine the page supports has DecompressionStream('deflate-raw') too, but its errors do not
// say which fault a link has, and they differ by engine.)
'use strict';

// eslint-disable-next-line no-unused-vars
const tangleburrRunLink = (() => {
  const alphabet = 'ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_';
  const values = new Int8Array(256).fill(-1);
  [...alphabet].forEach((c, v) => { values[c.charCodeAt(0)] = v; });
  const mark = '#run=';

  // A link's fault; its message is the program's, after "tangleburr: ".
  class Fault extends Error {}
  const fail = (why) => { throw new Fault(`the run link: ${why}`); };

  // The character that begins at `at`, as a message shows it: quoted when it is a printable one
  // (ASCII or whole UTF-8), otherwise by its byte's value.
  const characterShown = (bytes, at) => {
    const byte = bytes[at];
    if (byte === 0x20) {
      return 'a space';
    }
    if (byte > 0x20 && byte < 0x7F) {
      return `"${String.fromCharCode(byte)}"`;
    }
    const length = byte >= 0xC2 && byte <= 0xDF ? 2 : byte >= 0xE0 && byte <= 0xEF ? 3 :
      byte >= 0xF0 && byte <= 0xF4 ? 4 : 0;
    if (length > 0 && at + length <= bytes.length) {
      let code = byte & (0x7F >> length);
      let whole = true;
      for (let i = 1; i < length; ++i) {
        whole = whole && (bytes[at + i] & 0xC0) === 0x80;
        code = (code << 6) | (bytes[at + i] & 0x3F);
      }
      const least = length === 3 ? 0x800 : length === 4 ? 0x10000 : 0x80;
      if (whole && code >= least && code <= 0x10FFFF && (code < 0xD800 || code > 0xDFFF)) {
        return `"${String.fromCodePoint(code)}"`;
      }
    }
    return `the byte 0x${byte.toString(16).toUpperCase().padStart(2, '0')}`;
  };

  // The link's data: the text after "#run=" up to the end or an "&", its %XX escapes decoded
  // (the browser writes some characters of a fragment so). The fragment is everything from the
  // first "#", and a run is read only from one that begins "#run=".
  const linkData = (link) => {
    const at = link.indexOf(mark);
    if (at < 0) {
      fail('it holds no #run=');
    }
    if (link.indexOf('#') !== at) {
      fail('its fragment does not begin with #run=');
    }
    const rest = link.slice(at + mark.length);
    const text = new TextEncoder().encode(rest.split('&')[0]);
    const hex = (c) => (c >= 0x30 && c <= 0x39 ? c - 0x30 : c >= 0x61 && c <= 0x66 ? c - 0x57 :
      c >= 0x41 && c <= 0x46 ? c - 0x37 : -1);
    const data = new Uint8Array(text.length);
    let size = 0;
    for (let i = 0; i < text.length; ++i) {
      if (text[i] === 0x25 && i + 2 < text.length && hex(text[i + 1]) >= 0 &&
          hex(text[i + 2]) >= 0) {
        data[size++] = hex(text[i + 1]) * 16 + hex(text[i + 2]);
        i += 2;
      } else {
        data[size++] = text[i];
      }
    }
    return data.subarray(0, size);
  };

  const fromBase64Url = (text) => {
    if (text.length === 0) {
      fail('it holds nothing after #run=');
    }
    for (let i = 0; i < text.length; ++i) {
      if (values[text[i]] >= 0) {
        continue;
      }
      if (text[i] === 0x3D && text.subarray(i).every((c) => c === 0x3D)) {
        fail('it ends in = padding, which a run link leaves out');
      }
      fail(`it holds ${characterShown(text, i)}, which URL-safe base64 does not use`);
    }
    if (text.length % 4 === 1) {
      fail('its text ends in the middle of a byte');
    }
    const bytes = new Uint8Array(Math.floor(text.length * 3 / 4));
    let group = 0;
    let bits = 0;
    let size = 0;
    for (const c of text) {
      group = ((group << 6) | values[c]) & 0xFFFFFF;
      bits += 6;
      if (bits >= 8) {
        bits -= 8;
        bytes[size++] = (group >> bits) & 0xFF;
      }
    }
    return bytes;
  };

  // Raw DEFLATE decoded as zlib decodes it (its checks, so that a link is good or bad, and bad
  // for the same reason, in both), handed on in pieces of `pieceSize` bytes; the bytes decoded
  // before a fault are handed on before it, as zlib hands them to the program's reader.
  const window = 32768;
  const lengthBase = [3, 4, 5, 6, 7, 8, 9, 10, 11, 13, 15, 17, 19, 23, 27, 31, 35, 43, 51, 59,
    67, 83, 99, 115, 131, 163, 195, 227, 258];
  const lengthExtra = [0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3, 4, 4, 4, 4,
    5, 5, 5, 5, 0];
  const distanceBase = [1, 2, 3, 4, 5, 7, 9, 13, 17, 25, 33, 49, 65, 97, 129, 193, 257, 385,
    513, 769, 1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577];
  const distanceExtra = [0, 0, 0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6, 7, 7, 8, 8, 9, 9, 10,
    10, 11, 11, 12, 12, 13, 13];
  const order = [16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15];
  const notDeflate = () => fail('its text is not raw DEFLATE data');

  function* inflate(data, pieceSize = 1 << 16) {
    let at = 0;  // the next byte of `data` not yet in `held`
    let held = 0;
    let heldBits = 0;
    const out = new Uint8Array(window + pieceSize + 258);
    let size = 0;  // bytes in `out`: the window, then what is not handed on yet
    let shown = 0;  // out[shown, size) is not handed on yet
    let total = 0;  // bytes decoded in all
    const bits = (n) => {
      while (heldBits < n) {
        if (at >= data.length) {
          fail('its DEFLATE data end too soon');
        }
        held |= data[at++] << heldBits;
        heldBits += 8;
      }
      const value = held & ((1 << n) - 1);
      held >>>= n;
      heldBits -= n;
      return value;
    };
    const full = () => size - shown >= pieceSize;
    const take = () => {
      const piece = out.slice(shown, size);
      if (size > window) {
        out.copyWithin(0, size - window, size);
        size = window;
      }
      shown = size;
      return piece;
    };
    // A table of codes from their lengths, as zlib's inflate_table accepts them: never
    // over-subscribed; incomplete only for literals or distances that have a single code of
    // one bit; none at all only for code lengths and distances ('empty').
    const table = (lengths, kind) => {
      const counts = new Uint16Array(16);
      for (const length of lengths) {
        counts[length] += 1;
      }
      counts[0] = 0;
      let longest = 0;
      let left = 1;
      for (let length = 1; length < 16; ++length) {
        left = (left << 1) - counts[length];
        if (left < 0) {
          notDeflate();
        }
        if (counts[length]) {
          longest = length;
        }
      }
      if (longest > 0 && left > 0 && (kind === 'codes' || longest !== 1)) {
        notDeflate();
      }
      const offsets = new Uint16Array(16);
      for (let length = 1; length < 16; ++length) {
        offsets[length] = offsets[length - 1] + counts[length - 1];
      }
      const symbols = new Uint16Array(lengths.length);
      let coded = 0;
      lengths.forEach((length, symbol) => {
        if (length) {
          symbols[offsets[length]++] = symbol;
          coded += 1;
        }
      });
      return { counts, symbols, coded, empty: longest === 0, kind };
    };
    const decode = (codes) => {
      if (codes.empty && codes.kind === 'codes') {
        bits(1);  // zlib reads a length of 0 from an empty table of code lengths
        return 0;
      }
      let code = 0;
      let first = 0;
      let index = 0;
      for (let length = 1; length < 16; ++length) {
        code |= bits(1);
        const count = codes.counts[length];
        if (code - count < first) {
          return codes.symbols[index + (code - first)];
        }
        index += count;
        if (index === codes.coded) {
          break;  // a code no symbol has
        }
        first = (first + count) << 1;
        code <<= 1;
      }
      return notDeflate();
    };
    function* blockCodes(literals, distances) {
      for (;;) {
        const symbol = decode(literals);
        if (symbol < 256) {
          out[size++] = symbol;
          total += 1;
        } else if (symbol === 256) {
          return;
        } else {
          const l = symbol - 257;
          if (l >= 29) {
            notDeflate();
          }
          const length = lengthBase[l] + bits(lengthExtra[l]);
          const d = decode(distances);
          if (d >= 30) {
            notDeflate();
          }
          const distance = distanceBase[d] + bits(distanceExtra[d]);
          if (distance > total) {
            notDeflate();
          }
          for (let i = 0; i < length; ++i) {
            out[size] = out[size - distance];
            size += 1;
          }
          total += length;
        }
        if (full()) {
          yield take();
        }
      }
    }
    function* blocks() {
      let last = 0;
      do {
        last = bits(1);
        const type = bits(2);
        if (type === 0) {
          held = 0;
          heldBits = 0;  // to the next whole byte
          const length = bits(16);
          if ((length ^ 0xFFFF) !== bits(16)) {
            notDeflate();
          }
          for (let i = 0; i < length; ++i) {
            const byte = bits(8);  // before the place is taken: it may throw
            out[size++] = byte;
            total += 1;
            if (full()) {
              yield take();
            }
          }
        } else if (type === 1) {
          const lengths = new Uint8Array(288);
          lengths.fill(8, 0, 144);
          lengths.fill(9, 144, 256);
          lengths.fill(7, 256, 280);
          lengths.fill(8, 280, 288);
          yield* blockCodes(table(lengths, 'literals'),
            table(new Uint8Array(32).fill(5), 'distances'));
        } else if (type === 2) {
          const literalCount = bits(5) + 257;
          const distanceCount = bits(5) + 1;
          const codeCount = bits(4) + 4;
          if (literalCount > 286 || distanceCount > 30) {
            notDeflate();
          }
          const codeLengths = new Uint8Array(19);
          for (let i = 0; i < codeCount; ++i) {
            codeLengths[order[i]] = bits(3);
          }
          const lengthCodes = table(codeLengths, 'codes');
          const lengths = new Uint8Array(literalCount + distanceCount);
          for (let i = 0; i < lengths.length;) {
            const symbol = decode(lengthCodes);
            if (symbol < 16) {
              lengths[i++] = symbol;
              continue;
            }
            let value = 0;
            let repeat = 0;
            if (symbol === 16) {
              if (i === 0) {
                notDeflate();
              }
              value = lengths[i - 1];
              repeat = 3 + bits(2);
            } else {
              repeat = symbol === 17 ? 3 + bits(3) : 11 + bits(7);
            }
            if (i + repeat > lengths.length) {
              notDeflate();
            }
            lengths.fill(value, i, i + repeat);
            i += repeat;
          }
          if (lengths[256] === 0) {
            notDeflate();
          }
          const literals = table(lengths.subarray(0, literalCount), 'literals');
          yield* blockCodes(literals, table(lengths.subarray(literalCount), 'distances'));
        } else {
          notDeflate();
        }
      } while (!last);
      // Whole bytes read ahead are not used; the rest of a byte begun is.
      if (at - (heldBits >> 3) < data.length) {
        fail('bytes follow the end of its DEFLATE data');
      }
    }
    try {
      yield* blocks();
    } catch (error) {
      if (size > shown) {
        yield take();
      }
      throw error;
    }
    if (size > shown) {
      yield take();
    }
  }

  // The demo text that `link` (the whole address, or its fragment) holds, as a stream read a
  // piece at a time: a fault of the fragment or its base64 is thrown at once (a Fault), one of
  // its DEFLATE data errors the stream with a Fault when the reader comes to it.
  const demoStream = (link) => {
    const pieces = inflate(fromBase64Url(linkData(link)));
    return new ReadableStream({
      pull(controller) {
        const { done, value } = pieces.next();
        if (done) {
          controller.close();
        } else {
          controller.enqueue(value);
        }
      },
    }, { highWaterMark: 0 });
  };

  // ---- Making a link -------------------------------------------------------------------------
  const toBase64Url = (bytes) => {
    let text = '';
    for (let at = 0; at < bytes.length; at += 0x8000) {
      text += String.fromCharCode(...bytes.subarray(at, at + 0x8000));
    }
    return btoa(text).replace(/\+/g, '-').replace(/\//g, '_').replace(/=+$/, '');
  };
  // Raw DEFLATE in stored blocks: no compression, for a browser without CompressionStream.
  const deflateStored = (bytes) => {
    const out = [];
    for (let at = 0; at < bytes.length || at === 0; at += 65535) {
      const piece = bytes.subarray(at, at + 65535);
      const last = at + 65535 >= bytes.length ? 1 : 0;
      out.push(last, piece.length & 255, piece.length >> 8, ~piece.length & 255,
        (~piece.length >> 8) & 255, ...piece);
      if (last) {
        break;
      }
    }
    return new Uint8Array(out);
  };
  const compressing = () => {
    try {
      return typeof CompressionStream === 'function' && new CompressionStream('deflate-raw');
    } catch (error) {
      return null;
    }
  };
  // The link of a demo's text after `address` (which has no fragment): the browser's own
  // compression where it has deflate-raw, stored blocks where it has not.
  const make = async (text, address) => {
    const bytes = new TextEncoder().encode(text);
    const stream = compressing();
    const packed = stream ? new Uint8Array(await new Response(new Blob([bytes]).stream()
      .pipeThrough(stream)).arrayBuffer()) : deflateStored(bytes);
    return `${address}${mark}${toBase64Url(packed)}`;
  };

  return { Fault, demoStream, inflate, make };
})();
