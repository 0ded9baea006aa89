// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright The VESKA developers
// veska-web bounded against every browser, through real sockets: what a
// hostile browser of our own sends, and what veska-web's memory, CPU and
// standard error show meanwhile.
'use strict';

const test = require('node:test');
const assert = require('node:assert');
const { execFileSync, spawn } = require('node:child_process');
const fs = require('node:fs');
const http = require('node:http');
const https = require('node:https');
const tls = require('node:tls');
const net = require('node:net');
const os = require('node:os');
const path = require('node:path');
const s = require('./support');
const h = require('./hostile');

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// A request with the head given; resolves with the status, 0 for none.
function get(port, headers = {}) {
  return new Promise((resolve) => {
    const req = http.get({ host: '127.0.0.1', port, path: '/', headers, agent: false }, (res) => {
      res.resume();
      resolve(res.statusCode);
    });
    req.on('error', () => resolve(0));
    req.setTimeout(10000, () => req.destroy());
  });
}

function passwordFile(text) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'veska-web-pw-'));
  const file = path.join(dir, 'password');
  fs.writeFileSync(file, text, { mode: 0o600 });
  return { file, cleanup: () => fs.rmSync(dir, { recursive: true, force: true }) };
}

const basic = (user, password) => `Basic ${Buffer.from(`${user}:${password}`).toString('base64')}`;

test('a head past the limit is answered 431; a 4,096-character password is taken', async (t) => {
  const password = 'p'.repeat(4096);
  const pw = passwordFile(`${password}\n`);
  t.after(pw.cleanup);
  const web = await s.startWeb(['--listen', '127.0.0.1:0', '--password-file', pw.file]);
  t.after(() => web.stop());
  const auth = { Authorization: basic('alexandra', password) };
  assert.ok(auth.Authorization.length > 5400, 'the header is some 5.5 KB');
  const cases = [
    { headers: auth, status: 200 },
    { headers: { ...auth, 'X-Padding': 'x'.repeat(2000) }, status: 200 },
    { headers: { ...auth, 'X-Padding': 'x'.repeat(3000) }, status: 431 },
    { headers: { 'X-Padding': 'x'.repeat(9000) }, status: 431 },
    { headers: Object.fromEntries(Array.from({ length: 400 }, (_, i) => [`X-H${i}`, 'y'.repeat(30)])), status: 431 },
    { headers: { 'X-Padding': 'x'.repeat(200000) }, status: 431 },
  ];
  for (const c of cases) {
    const sizes = Object.entries(c.headers).reduce((n, [k, v]) => n + k.length + v.length + 4, 0);
    assert.strictEqual(await get(web.port, c.headers), c.status, `${sizes} bytes of headers`);
  }
  // The WebSocket takes the long password too, and the connection after a
  // refusal is served.
  const peer = await h.connect(web.port, { headers: auth });
  assert.strictEqual(peer.status, 101);
  peer.socket.destroy();
  assert.strictEqual(await get(web.port, auth), 200);
});

test('an unmasked frame from a browser closes its connection with 1002', async (t) => {
  const web = await s.startWeb();
  t.after(() => web.stop());
  // After the role; or at once after the upgrade, while veska-web is still
  // sending the screen, whose frame the close must not land inside.
  const cases = [
    ...['t', 'k\x1bOP', 'x'.repeat(300)].map((payload) => ({ payload, atOnce: false })),
    ...Array.from({ length: 20 }, () => ({ payload: 't', atOnce: true })),
  ];
  for (const { payload, atOnce } of cases) {
    const peer = await h.connect(web.port);
    assert.strictEqual(peer.status, 101);
    if (!atOnce) {
      await s.until(() => h.texts(peer).some((n) => n.startsWith('role')), 'the role');
      peer.socket.write(h.frame('t'));  // a masked one first: taken
    }
    peer.socket.write(h.frame(payload, { masked: false }));
    await s.until(() => peer.closed, 'the connection to close');
    const close = peer.frames.find((f) => f.opcode === 8);
    assert.ok(close, `a close frame after ${peer.frames.length} frames, ${peer.buffer.length} bytes left over`);
    assert.strictEqual(close.payload.readUInt16BE(0), 1002);
  }
  assert.strictEqual(await get(web.port), 200);
});

test('two browsers taking over non-stop beside a watcher that reads nothing cost neither memory nor the CPU', async (t) => {
  const web = await s.startWeb();
  t.after(() => web.stop());
  const pid = web.child.pid;
  const stalled = await h.connect(web.port, { read: false });
  const a = await h.connect(web.port);
  const b = await h.connect(web.port);
  t.after(() => [stalled, a, b].forEach((p) => p.socket.destroy()));
  await sleep(300);
  const rssBefore = h.residentMB(pid);
  const cpuBefore = h.cpuSeconds(pid);
  const started = Date.now();
  const stops = [h.flood(a, 't'), h.flood(b, 't')];
  await sleep(2000);
  stops.forEach((stop) => stop());
  const seconds = (Date.now() - started) / 1000;
  const cpu = (h.cpuSeconds(pid) - cpuBefore) / seconds;
  const grown = h.residentMB(pid) - rssBefore;
  const sent = a.sent + b.sent;
  assert.ok(cpu < 0.3, `veska-web took ${(cpu * 100).toFixed(0)}% of a CPU`);
  assert.ok(grown < 4, `veska-web grew by ${grown.toFixed(1)} MB`);
  // At most a few take-overs a second each (what the sockets still held
  // once the flood stopped is never read): a handful of notices, not one
  // for each of the thousands sent.
  a.socket.destroy();
  b.socket.destroy();
  const most = 2 * (seconds * (1000 / 250) + 1) + 2;
  assert.ok(sent > 10 * most, `only ${sent} take-overs sent`);
  stalled.socket.resume();
  await s.until(() => h.texts(stalled).at(-1) === 'role watcher -', 'the watcher told nobody operates');
  // Besides those, what it was told on joining: its role and the Ctrl keys' labels.
  assert.ok(h.texts(stalled).length <= most + 2, `${h.texts(stalled).length} notices to the stalled watcher`);
  // A new page is served as before.
  const late = await h.connect(web.port);
  await s.until(() => h.texts(late).some((n) => n.startsWith('role operator')), 'a new page to operate');
  late.socket.destroy();
});

test('a browser that hangs up while its reads are paused behind its flood is known to have gone', async (t) => {
  const web = await s.startWeb();
  t.after(() => web.stop());
  const operator = await h.connect(web.port);
  await s.until(() => h.texts(operator).some((n) => n.startsWith('role operator')), 'the role');
  const watcher = await h.connect(web.port);
  t.after(() => [operator, watcher].forEach((p) => p.socket.destroy()));
  await s.until(() => h.texts(watcher).some((n) => n.startsWith('role watcher 127.0.0.1')), 'the watcher');
  // Take-overs from the operator change nothing, so nothing is written to
  // it: its end waits behind far more than its budget reads in the wait.
  const stop = h.flood(operator, 't');
  await s.until(() => operator.sent > 100000, 'the flood queued');
  stop();
  operator.socket.destroy();
  await s.until(() => h.texts(watcher).at(-1) === 'role watcher -', 'the watcher told nobody operates');
  assert.match(web.stderr, /127\.0\.0\.1 has left/);
});

test('at the descriptor limit it stops accepting, says so once, and serves again once one is free', async (t) => {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'veska-web-fd-'));
  t.after(() => fs.rmSync(dir, { recursive: true, force: true }));
  for (const f of ['VESKA.MSG', 'EQUIP.TXT'])
    fs.copyFileSync(path.join(process.env.VESKA_SOURCE_DIR, 'examples', f), path.join(dir, f));
  const child = spawn('prlimit', ['--nofile=64:64', process.env.VESKA_WEB_BINARY, '--listen', '127.0.0.1:0', '-C', dir], {
    env: { ...process.env, VESKA_COM1: 'sim:pk232', VESKA_COM2: 'sim:ts440' },
    stdio: ['ignore', 'ignore', 'pipe'],
  });
  t.after(() => child.kill('SIGKILL'));
  let stderr = '';
  child.stderr.on('data', (d) => {
    stderr += d;
  });
  const port = Number((await s.until(() => /listening on http:\/\/127\.0\.0\.1:(\d+)\//.exec(stderr), 'the port'))[1]);
  const held = [];
  t.after(() => held.forEach((c) => c.destroy()));
  for (let i = 0; i < 100; ++i) {
    const c = net.connect(port, '127.0.0.1');
    c.on('error', () => {});
    held.push(c);
  }
  await s.until(() => /as many as the descriptors allow/.test(stderr), 'the limit said');
  const cpuBefore = h.cpuSeconds(child.pid);
  await sleep(1000);
  const cpu = h.cpuSeconds(child.pid) - cpuBefore;
  assert.ok(cpu < 0.2, `veska-web took ${cpu.toFixed(2)} s of CPU in 1 s at the limit`);
  assert.strictEqual(stderr.match(/as many as the descriptors allow/g).length, 1, stderr);
  assert.doesNotMatch(stderr, /Too many open files/);
  held.forEach((c) => c.destroy());
  assert.strictEqual(await get(port), 200);
});

test('a standard error nobody reads never holds the server: lines are dropped and counted', async (t) => {
  const pw = passwordFile('kitchen table\n');
  t.after(pw.cleanup);
  const web = s.launch(['--listen', '127.0.0.1:0', '--password-file', pw.file]);
  t.after(() => web.stop());
  const match = await s.until(() => /listening on http:\/\/127\.0\.0\.1:(\d+)\//.exec(web.stderr), 'the port');
  const port = Number(match[1]);
  web.child.stderr.pause();  // from now on nobody reads it
  // Wrong passwords, each refusal a line, until far more than can be held
  // on the way: veska-web's queue (64 KiB) and as much being written, the
  // pipe (64 KiB), and Node's own buffer, which goes on reading the pipe
  // until it is full, up to 64 KiB at a read.
  const agent = new http.Agent({ keepAlive: true, maxSockets: 16 });
  const wrong = { Authorization: basic('mallory', 'guess'), Host: `127.0.0.1:${port}` };
  let refused = 0;
  const one = () => new Promise((resolve) => {
    const req = http.get({ host: '127.0.0.1', port, path: '/', headers: wrong, agent }, (res) => {
      if (res.statusCode === 401) ++refused;
      res.resume();
      res.on('end', resolve);
    });
    req.on('error', resolve);
  });
  const lineBytes = 'veska-web: 127.0.0.1: wrong password\n'.length;
  const stream = web.child.stderr;
  const held = () => stream.readableLength + (stream.readableLength < stream.readableHighWaterMark ? 65536 : 0) + 3 * 65536;
  while (refused * lineBytes < held() + 16384) await Promise.all(Array.from({ length: 160 }, one));
  agent.destroy();
  // The operator is served meanwhile.
  const operator = await h.connect(port, { headers: { Authorization: basic('alex', 'kitchen table') } });
  await s.until(() => h.texts(operator).some((n) => n.startsWith('role operator')), 'the operator served');
  operator.socket.destroy();
  web.child.stderr.resume();
  await s.until(() => /\d+ lines dropped, standard error was not read/.test(web.stderr),
    `the count of lines dropped (${refused} wrong passwords refused)`);
});

test('over TLS the same: a head past the limit is answered 431, an unmasked frame closed with 1002', async (t) => {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'veska-web-tls-'));
  t.after(() => fs.rmSync(dir, { recursive: true, force: true }));
  const [cert, key] = [path.join(dir, 'cert.pem'), path.join(dir, 'key.pem')];
  execFileSync('openssl', ['req', '-x509', '-newkey', 'ec', '-pkeyopt', 'ec_paramgen_curve:prime256v1', '-nodes',
    '-keyout', key, '-out', cert, '-days', '2', '-subj', '/CN=localhost', '-addext', 'subjectAltName=IP:127.0.0.1'],
  { stdio: 'ignore' });
  const web = await s.startWeb(['--listen', '127.0.0.1:0', '--cert', cert, '--key', key]);
  t.after(() => web.stop());
  const ca = fs.readFileSync(cert);
  const status = (headers) => new Promise((resolve) => {
    const req = https.get({ host: '127.0.0.1', port: web.port, path: '/', headers, ca, agent: false }, (res) => {
      res.resume();
      resolve(res.statusCode);
    });
    req.on('error', () => resolve(0));
  });
  assert.strictEqual(await status({}), 200);
  assert.strictEqual(await status({ 'X-Padding': 'x'.repeat(9000) }), 431);
  // A WebSocket over TLS, then an unmasked frame.
  const socket = tls.connect({ host: '127.0.0.1', port: web.port, ca });
  await new Promise((resolve) => socket.once('secureConnect', resolve));
  const peer = await h.connect(web.port, { socket, origin: `https://127.0.0.1:${web.port}` });
  assert.strictEqual(peer.status, 101);
  peer.socket.write(h.frame('t', { masked: false }));
  await s.until(() => peer.closed, 'the connection to close');
  assert.strictEqual(peer.frames.find((f) => f.opcode === 8)?.payload.readUInt16BE(0), 1002);
});
