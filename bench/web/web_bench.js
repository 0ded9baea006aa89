// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright The VESKA developers
// veska-web in Debian's Chromium (headless, puppeteer-core), with the
// PK-232's line a TCP socket that this benchmark holds (VESKA_COM1=tcp:...)
// and the simulated TS-440 on COM2.
//
// Received text goes into the line at the PK-232's rate, 1,200 baud (one
// character every 8.3 ms, lines ended by CR LF), every tenth character a
// marker '~' that nothing else writes. For each marker: the time from its
// write to the line to its arrival in xterm.js's buffer (written, parsed)
// and to the page's next drawing of the rows (on the screen). Bytes: what
// veska wrote to its terminal (the WebSocket messages' payload, which is
// that, byte for byte), and what went over the WebSocket's TCP connection
// (kernel's count of bytes acknowledged, framing and compression included),
// each per received character.
//
// Keys: in plain transmit (Shift-F10) each letter typed on the page goes to
// the PK-232's line; the time from the browser's keydown to its arrival on
// the line.
//
//   node web_bench.js [seconds] [rounds]     (default 10 s of each text, 3 rounds)
// with VESKA_WEB_BINARY, VESKA_SOURCE_DIR, VESKA_WEB_NODE_MODULES set, as
// build/veska-web-bench sets them.
'use strict';

const { execFileSync } = require('node:child_process');
const net = require('node:net');
const { performance } = require('node:perf_hooks');
const s = require('../../tests/web/support');

const seconds = Number(process.argv[2] || 10);
const rounds = Number(process.argv[3] || 3);
const kCharMs = 10000 / 1200;
const kMarker = 0x7e;
const kTargetMs = 20;
const now = () => performance.timeOrigin + performance.now();
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// A repeatable text: words of 1 to 8 letters in lines of min to max.
function text(chars, min, max, seed) {
  let x = seed;
  const rand = (n) => {
    x = (x * 1103515245 + 12345) % 2147483648;
    return x % n;
  };
  let out = '';
  let printable = 0;
  while (printable < chars) {
    const length = min + rand(max - min + 1);
    let line = '';
    while (line.length < length) {
      if (line.length > 0) line += ' ';
      for (let i = 1 + rand(8); i > 0 && line.length < length; --i) line += String.fromCharCode(65 + rand(26));
    }
    for (const c of line) out += ++printable % 10 === 0 ? '~' : c;
    out += '\r\n';
  }
  return out;
}

function percentile(values, p) {
  if (values.length === 0) return NaN;
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.min(sorted.length - 1, Math.ceil((p / 100) * sorted.length) - 1)];
}

// Bytes acknowledged on each of veska-web's connections, by the browser's
// address and port.
function ackedBytes(port) {
  const out = execFileSync('ss', ['-tinH', 'state', 'established', `( sport = :${port} )`], { encoding: 'utf8' });
  const acked = new Map();
  let peer = null;
  for (const line of out.split('\n')) {
    const ends = line.trim().split(/\s+/);
    if (ends.length >= 4 && /:\d+$/.test(ends[3])) peer = ends[3];
    const m = /bytes_acked:(\d+)/.exec(line);
    if (m && peer) acked.set(peer, Number(m[1]));
  }
  return acked;
}

// What went over the connections open at both counts, meanwhile.
function ackedSince(before, after) {
  let sum = 0;
  for (const [peer, bytes] of after) if (before.has(peer)) sum += bytes - before.get(peer);
  return sum;
}

// The page's side: every write to the terminal counted, markers stamped
// when parsed and when the rows are next drawn, keydowns stamped.
async function instrument(page) {
  await page.evaluate(() => {
    const clock = () => performance.timeOrigin + performance.now();
    window.bench = { payload: 0, arrived: [], parsed: [], drawn: [], waiting: 0, keys: [] };
    const write = term.write.bind(term);
    term.write = (data, callback) => {
      let marks = 0;
      if (data instanceof Uint8Array) {
        window.bench.payload += data.length;
        for (const b of data) if (b === 0x7e) ++marks;
      }
      const arrival = clock();
      for (let i = 0; i < marks; ++i) window.bench.arrived.push(arrival);
      write(data, () => {
        const t = clock();
        for (let i = 0; i < marks; ++i) window.bench.parsed.push(t);
        window.bench.waiting += marks;
        if (callback) callback();
      });
    };
    term.onRender(() => {
      const t = clock();
      for (; window.bench.waiting > 0; --window.bench.waiting) window.bench.drawn.push(t);
    });
    window.addEventListener('keydown', (e) => {
      if (e.key.length === 1) window.bench.keys.push(performance.timeOrigin + e.timeStamp);
    }, true);
  });
}

async function round(line, page, port) {
  const results = {};
  for (const [name, min, max] of [['lines of 20-70', 20, 70], ['lines of 1-12', 1, 12]]) {
    const body = text(Math.round(seconds * 120), min, max, 7);
    await page.evaluate(() => {
      Object.assign(window.bench, { payload: 0, arrived: [], parsed: [], drawn: [], waiting: 0 });
    });
    const ackedBefore = ackedBytes(port);
    const sent = [];
    const start = now() + 50;
    let chars = 0;
    for (let i = 0; i < body.length; ++i) {
      const due = start + i * kCharMs;
      const wait = due - now();
      if (wait > 1) await sleep(wait - 1);
      while (now() < due) await new Promise(setImmediate);
      if (body.charCodeAt(i) === kMarker) sent.push(now());
      line.write(body[i]);
      ++chars;
    }
    await s.until(async () => (await page.evaluate(() => window.bench.drawn.length)) >= sent.length, 'the markers', 10000)
      .catch(() => {});
    await sleep(300);
    const bench = await page.evaluate(() => window.bench);
    const acked = ackedSince(ackedBefore, ackedBytes(port));
    const arrived = bench.arrived.map((t, i) => t - sent[i]);
    const parsed = bench.parsed.map((t, i) => t - sent[i]);
    const drawn = bench.drawn.map((t, i) => t - sent[i]);
    results[name] = {
      payloadPerChar: bench.payload / chars,
      wirePerChar: acked / chars,
      arrivedP99: percentile(arrived, 99),
      arrivedMedian: percentile(arrived, 50),
      parsedP99: percentile(parsed, 99),
      drawnP99: percentile(drawn, 99),
      markers: `${bench.drawn.length}/${sent.length}`,
    };
  }
  return results;
}

async function keyRound(page, received) {
  const delays = [];
  for (let i = 0; i < 100; ++i) {
    const letter = String.fromCharCode(65 + (i % 26));
    received.length = 0;
    const keysBefore = await page.evaluate(() => window.bench.keys.length);
    await page.keyboard.press(letter);
    await s.until(() => received.some((r) => r.data.includes(letter)), `the key ${letter} on the line`, 5000);
    const arrived = received.find((r) => r.data.includes(letter)).at;
    const down = await page.evaluate((n) => window.bench.keys[n], keysBefore);
    delays.push(arrived - down);
    if (i % 60 === 59) {  // a carriage return now and then keeps the line short
      await page.keyboard.press('Enter');
      await sleep(100);
    }
    await sleep(20);
  }
  return { keyP99: percentile(delays, 99), keyMedian: percentile(delays, 50) };
}

function median(values) {
  return percentile(values, 50);
}

async function main() {
  // The PK-232's line: veska connects to us.
  let line = null;
  const received = [];
  const server = net.createServer((socket) => {
    line = socket;
    socket.setNoDelay(true);
    socket.on('data', (data) => received.push({ at: now(), data: data.toString('latin1') }));
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  const web = await s.startWeb(['--listen', '127.0.0.1:0'], { VESKA_COM1: `tcp:127.0.0.1:${server.address().port}` });
  const page = await s.openPage(web.url);
  await s.waitForText(page, 'Press any key to initialize PK232');
  await page.keyboard.press('Enter');
  await s.waitForText(page, 'BAUDOT');
  await s.until(() => line !== null, 'veska on the line');
  await sleep(1500);
  await instrument(page);

  const all = [];
  for (let r = 0; r < rounds; ++r) {
    const result = await round(line, page, web.port);
    all.push(result);
    console.log(`round ${r + 1}:`, JSON.stringify(result));
  }
  // Plain transmit: typed letters go to the line.
  await page.keyboard.down('Shift');
  await page.keyboard.press('F10');
  await page.keyboard.up('Shift');
  await sleep(1000);
  const keys = [];
  for (let r = 0; r < rounds; ++r) {
    keys.push(await keyRound(page, received));
    console.log(`keys ${r + 1}:`, JSON.stringify(keys[keys.length - 1]));
  }

  const spread = (values, digits) => {
    const v = values.filter((x) => Number.isFinite(x));
    return `${median(v).toFixed(digits)} (${Math.min(...v).toFixed(digits)}-${Math.max(...v).toFixed(digits)})`;
  };
  console.log(`\nmedians over ${rounds} rounds of ${seconds} s (lowest-highest):`);
  let ok = true;
  for (const name of Object.keys(all[0])) {
    const col = (k) => all.map((a) => a[name][k]);
    console.log(`${name}: veska's terminal bytes/char ${spread(col('payloadPerChar'), 2)}, ` +
                `WebSocket TCP bytes/char ${spread(col('wirePerChar'), 2)}, ` +
                `to xterm.js p99 ${spread(col('parsedP99'), 1)} ms, drawn p99 ${spread(col('drawnP99'), 1)} ms`);
    if (median(col('drawnP99')) > kTargetMs) ok = false;
  }
  console.log(`key to the line: p99 ${spread(keys.map((k) => k.keyP99), 1)} ms, median ${spread(keys.map((k) => k.keyMedian), 1)} ms`);
  if (median(keys.map((k) => k.keyP99)) > kTargetMs) ok = false;

  await page.closeContext();
  await s.closeBrowser();
  await web.stop();
  server.close();
  line.destroy();
  process.exit(ok ? 0 : 1);
}

main().catch((error) => {
  console.error(error);
  process.exit(2);
});
