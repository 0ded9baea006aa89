// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright The VESKA developers
// veska-web in Debian's Chromium (headless, puppeteer-core), side by side
// in one run with the same veska behind shellinabox (Debian's shellinaboxd,
// its own JavaScript terminal over HTTP requests) and wetty (npm's wetty,
// xterm.js over socket.io). veska's PK-232 line is a TCP socket that this
// benchmark holds (VESKA_COM1=tcp:...), the simulated TS-440 on COM2.
//
// Received text goes into the line at the PK-232's rate, 1,200 baud (one
// character every 8.3 ms, lines ended by CR LF), every tenth character a
// marker '~' that nothing else writes. For each marker: the time from its
// write to the line to its parsing into the page's terminal buffer
// (xterm.js's write callback; shellinabox's vt100() returning). Bytes: what
// went over the connections between the browser and the server, per
// received character, counted by a TCP relay of ours in front of each
// server (HTTP, WebSocket framing, compression and polling included).
//
// Keys (veska-web alone): in plain transmit (Shift-F10) each letter typed
// on the page goes to the PK-232's line; the time from the browser's
// keydown to its arrival on the line.
//
//   node web_bench.js [seconds] [rounds]     (default 10 s of each text, 3 rounds)
// with VESKA_WEB_BINARY, VESKA_BINARY, VESKA_SOURCE_DIR,
// VESKA_WEB_NODE_MODULES, VESKA_WETTY and VESKA_SHELLINABOXD set, as
// build/veska-web-bench sets them.
'use strict';

const { spawn } = require('node:child_process');
const fs = require('node:fs');
const net = require('node:net');
const os = require('node:os');
const path = require('node:path');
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

// A TCP relay of ours between the browser and a server (TCP or a Unix
// socket), counting the server's bytes to the browser and the browser's to
// the server.
async function relay(upstream) {
  const counts = { down: 0, up: 0 };
  const sockets = new Set();
  const server = net.createServer((browserSide) => {
    const serverSide = net.connect(upstream);
    for (const c of [browserSide, serverSide]) {
      c.setNoDelay(true);
      sockets.add(c);
      c.on('error', () => {});
      c.on('close', () => {
        browserSide.destroy();
        serverSide.destroy();
      });
    }
    serverSide.on('data', (d) => {
      counts.down += d.length;
      browserSide.write(d);
    });
    browserSide.on('data', (d) => {
      counts.up += d.length;
      serverSide.write(d);
    });
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  counts.port = server.address().port;
  counts.close = () => {
    server.close();
    sockets.forEach((c) => c.destroy());
  };
  return counts;
}

// veska in its station directory with the line and the simulated TS-440:
// a script, for the servers that start a command of their own.
function veskaScript(dir, env) {
  const script = path.join(dir, 'veska.sh');
  const vars = Object.entries(env).map(([k, v]) => `${k}='${v}'`).join(' ');
  fs.writeFileSync(script, `#!/bin/sh\ncd '${dir}' && exec env ${vars} '${process.env.VESKA_BINARY}'\n`, { mode: 0o755 });
  return script;
}

function stationDir() {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'veska-web-bench-'));
  for (const f of ['VESKA.MSG', 'EQUIP.TXT'])
    fs.copyFileSync(path.join(process.env.VESKA_SOURCE_DIR, 'examples', f), path.join(dir, f));
  return dir;
}

function child(command, args, dir) {
  const c = spawn(command, args, { cwd: dir, stdio: ['ignore', 'ignore', 'pipe'] });
  c.stderrText = '';
  c.stderr.on('data', (d) => {
    c.stderrText += d;
  });
  c.exited = new Promise((resolve) => c.on('exit', resolve));
  return c;
}

async function untilFile(file, what) {
  await s.until(() => fs.existsSync(file), what, 20000);
}

// Each peer: how to start it with veska behind it (resolving with the
// upstream to relay to and a stop), and how the page's terminal takes
// bytes (to stamp the markers there).
const peers = {
  'veska-web': {
    async start(env) {
      const web = await s.startWeb(['--listen', '127.0.0.1:0'], env);
      return { upstream: { host: '127.0.0.1', port: web.port }, stop: () => web.stop() };
    },
    terminal: 'term',
  },
  shellinabox: {
    async start(env) {
      const dir = stationDir();
      const socket = path.join(dir, 'shellinabox.socket');
      const script = veskaScript(dir, env);
      const c = child(process.env.VESKA_SHELLINABOXD, ['--disable-ssl', '--no-beep', `--unixdomain-only=${socket}:${os.userInfo().username}:${os.userInfo().username}:600`,
        '-s', `/:${os.userInfo().uid}:${os.userInfo().gid}:${dir}:${script}`], dir);
      await untilFile(socket, 'shellinaboxd to listen');
      return { upstream: { path: socket }, stop: async () => { c.kill(); await c.exited; fs.rmSync(dir, { recursive: true, force: true }); } };
    },
    terminal: 'shellinabox',
  },
  wetty: {
    async start(env) {
      const dir = stationDir();
      const socket = path.join(dir, 'wetty.socket');
      const script = veskaScript(dir, env);
      const c = child(process.execPath, [process.env.VESKA_WETTY, '--socket', socket, '--ssh-host', 'localhost', '--command', script], dir);
      await untilFile(socket, 'wetty to listen');
      return { upstream: { path: socket }, stop: async () => { c.kill(); await c.exited; fs.rmSync(dir, { recursive: true, force: true }); } };
    },
    terminal: 'wetty_term',
  },
};

// The page's side: every marker stamped when its terminal has parsed it.
async function instrument(page, terminal) {
  await page.evaluate((name) => {
    const clock = () => performance.timeOrigin + performance.now();
    window.bench = { parsed: [], keys: [] };
    const count = (data) => {
      let marks = 0;
      if (typeof data === 'string') {
        for (let i = 0; i < data.length; ++i) if (data.charCodeAt(i) === 0x7e) ++marks;
      } else {
        for (const b of data) if (b === 0x7e) ++marks;
      }
      return marks;
    };
    const stamp = (marks) => {
      const t = clock();
      for (let i = 0; i < marks; ++i) window.bench.parsed.push(t);
    };
    if (name === 'shellinabox') {
      const box = window.shellinabox;
      const vt100 = box.vt100.bind(box);
      box.vt100 = (text) => {
        const result = vt100(text);
        stamp(count(text));
        return result;
      };
    } else {
      const terminal = name === 'term' ? term : window[name];
      const write = terminal.write.bind(terminal);
      terminal.write = (data, callback) => {
        const marks = count(data);
        write(data, () => {
          stamp(marks);
          if (callback) callback();
        });
      };
    }
    window.addEventListener('keydown', (e) => {
      if (e.key.length === 1) window.bench.keys.push(performance.timeOrigin + e.timeStamp);
    }, true);
  }, terminal);
}

async function measure(line, page, counts, body) {
  await page.evaluate(() => {
    window.bench.parsed = [];
  });
  const down = counts.down;
  const up = counts.up;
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
  await s.until(async () => (await page.evaluate(() => window.bench.parsed.length)) >= sent.length, 'the markers', 10000)
    .catch(() => {});
  await sleep(300);
  const parsed = await page.evaluate(() => window.bench.parsed);
  const delays = parsed.map((t, i) => t - sent[i]);
  return {
    bytesPerChar: (counts.down - down + counts.up - up) / chars,
    p99: percentile(delays, 99),
    median: percentile(delays, 50),
    markers: `${parsed.length}/${sent.length}`,
  };
}

const texts = [['lines of 20-70', 20, 70], ['lines of 1-12', 1, 12]];

// One peer, from its start to its stop: both texts, and (veska-web) keys.
async function runPeer(name, lineServer, withKeys) {
  const peer = peers[name];
  const env = { VESKA_COM1: `tcp:127.0.0.1:${lineServer.port}`, VESKA_COM2: 'sim:ts440' };
  lineServer.line = null;
  const started = await peer.start(env);
  const counts = await relay(started.upstream);
  const page = await s.openPage(`http://127.0.0.1:${counts.port}/`, null, { width: 1000, height: 700 }, 'body');
  try {
    // veska-web's page holds its terminal in a global `const`, not on window.
    await s.until(() => page.evaluate((t) => Boolean(t === 'term' ? term : window[t]), peer.terminal), `${name}'s terminal`);
    await s.until(() => lineServer.line !== null, `veska behind ${name} on the line`);
    await sleep(1500);
    await page.mouse.click(500, 300);
    await page.keyboard.press('Enter');  // the start-up question
    await sleep(2500);
    await instrument(page, peer.terminal);
    const results = {};
    for (const [text, min, max] of texts) results[text] = await measure(lineServer.line, page, counts, textOf(min, max));
    if (withKeys) results.keys = await keys(page, lineServer.received);
    return results;
  } finally {
    await page.closeContext();
    counts.close();
    await started.stop();
  }
}

function textOf(min, max) {
  return text(Math.round(seconds * 120), min, max, 7);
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

// Plain transmit (Shift-F10): typed letters go to the line.
async function keys(page, received) {
  await page.keyboard.down('Shift');
  await page.keyboard.press('F10');
  await page.keyboard.up('Shift');
  await sleep(1000);
  return keyRound(page, received);
}

async function main() {
  for (const v of ['VESKA_WETTY', 'VESKA_SHELLINABOXD', 'VESKA_BINARY'])
    if (!process.env[v] || !fs.existsSync(process.env[v])) throw new Error(`${v} is not set to a program (${process.env[v]})`);
  // The PK-232's line: each veska connects to us.
  const lineServer = { line: null, received: [] };
  const server = net.createServer((socket) => {
    lineServer.line = socket;
    socket.setNoDelay(true);
    socket.on('error', () => {});
    socket.on('data', (data) => lineServer.received.push({ at: now(), data: data.toString('latin1') }));
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  lineServer.port = server.address().port;

  const all = Object.fromEntries(Object.keys(peers).map((n) => [n, []]));
  for (let r = 0; r < rounds; ++r) {
    for (const name of Object.keys(peers)) {
      const result = await runPeer(name, lineServer, name === 'veska-web');
      all[name].push(result);
      console.log(`round ${r + 1}, ${name}:`, JSON.stringify(result));
    }
  }

  const spread = (values, digits) => {
    const v = values.filter((x) => Number.isFinite(x));
    if (v.length === 0) return '-';
    return `${median(v).toFixed(digits)} (${Math.min(...v).toFixed(digits)}-${Math.max(...v).toFixed(digits)})`;
  };
  const names = Object.keys(peers);
  console.log(`\nmedians over ${rounds} rounds of ${seconds} s of each text (lowest-highest):`);
  console.log(`| | ${names.join(' | ')} |`);
  console.log(`|---|${names.map(() => '---').join('|')}|`);
  let ok = true;
  for (const [text] of texts) {
    const col = (name, k) => all[name].map((a) => a[text][k]);
    console.log(`| bytes per received character, ${text} | ${names.map((n) => spread(col(n, 'bytesPerChar'), 2)).join(' | ')} |`);
    console.log(`| line to the page's terminal, p99 ms, ${text} | ${names.map((n) => spread(col(n, 'p99'), 1)).join(' | ')} |`);
    for (const k of ['bytesPerChar', 'p99']) {
      const ours = median(col('veska-web', k));
      for (const other of names.slice(1)) if (!(ours < median(col(other, k)))) ok = false;
      if (k === 'p99' && !(ours < kTargetMs)) ok = false;
    }
  }
  const keyRuns = all['veska-web'].map((a) => a.keys);
  console.log(`\nveska-web, key to the line: p99 ${spread(keyRuns.map((k) => k.keyP99), 1)} ms, median ${spread(keyRuns.map((k) => k.keyMedian), 1)} ms`);
  if (median(keyRuns.map((k) => k.keyP99)) > kTargetMs) ok = false;
  console.log(ok ? '\ntargets met: veska-web ahead of both on each, and under 20 ms' : '\ntargets NOT met');

  await s.closeBrowser();
  server.close();
  if (lineServer.line) lineServer.line.destroy();
  process.exit(ok ? 0 : 1);
}

main().catch((error) => {
  console.error(error);
  process.exit(2);
});
