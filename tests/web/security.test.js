// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright The VESKA developers
// Nothing open to strangers: what veska-web refuses, seen from the network
// and from its command line.
'use strict';

const test = require('node:test');
const assert = require('node:assert');
const { execFileSync } = require('node:child_process');
const fs = require('node:fs');
const http = require('node:http');
const https = require('node:https');
const os = require('node:os');
const path = require('node:path');
const s = require('./support');

// One request; resolves with the status code, or the error of a
// connection that failed.
function request(url, { headers = {}, ca } = {}) {
  return new Promise((resolve) => {
    const lib = url.startsWith('https:') ? https : http;
    const req = lib.get(url, { headers, ca }, (res) => {
      res.resume();
      resolve({ status: res.statusCode, headers: res.headers });
    });
    req.on('error', (error) => resolve({ error }));
    req.setTimeout(10000, () => req.destroy(new Error('time-out')));
  });
}

// A WebSocket upgrade of /ws; resolves with the status of the answer.
function upgrade(port, headers) {
  return new Promise((resolve) => {
    const req = http.request({
      host: '127.0.0.1', port, path: '/ws',
      headers: {
        Connection: 'Upgrade', Upgrade: 'websocket', 'Sec-WebSocket-Version': '13',
        'Sec-WebSocket-Key': 'dGhlIHNhbXBsZSBub25jZQ==', 'Sec-WebSocket-Protocol': 'veska', ...headers,
      },
    });
    req.on('upgrade', (res, socket) => {
      socket.destroy();
      resolve(res.statusCode);
    });
    req.on('response', (res) => {
      res.resume();
      resolve(res.statusCode);
    });
    req.on('error', (error) => resolve(String(error)));
    req.end();
  });
}

function passwordFile(mode, text = 'kitchen table\n') {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'veska-web-pw-'));
  const file = path.join(dir, 'password');
  fs.writeFileSync(file, text);
  fs.chmodSync(file, mode);
  return { file, cleanup: () => fs.rmSync(dir, { recursive: true, force: true }) };
}

test.after(() => s.closeBrowser());

const basic = (user, password) => `Basic ${Buffer.from(`${user}:${password}`).toString('base64')}`;

// The local addresses of the sockets `pid` listens on, as /proc shows them
// ("127.0.0.1", "::1", "0.0.0.0", "::").
function listeningAddresses(pid) {
  const inodes = new Set();
  for (const fd of fs.readdirSync(`/proc/${pid}/fd`)) {
    let target = '';
    try {
      target = fs.readlinkSync(`/proc/${pid}/fd/${fd}`);
    } catch {
      continue;  // closed meanwhile
    }
    const m = /^socket:\[(\d+)\]$/.exec(target);
    if (m) inodes.add(m[1]);
  }
  const addresses = [];
  for (const [file, v6] of [['/proc/net/tcp', false], ['/proc/net/tcp6', true]]) {
    for (const line of fs.readFileSync(file, 'utf8').split('\n').slice(1)) {
      const f = line.trim().split(/\s+/);
      if (f.length < 10 || f[3] !== '0A' || !inodes.has(f[9])) continue;
      const hex = f[1].split(':')[0];
      const bytes = Buffer.from(hex, 'hex');
      // /proc writes each 32-bit word in the machine's order (little-endian here).
      for (let i = 0; i < bytes.length; i += 4) bytes.subarray(i, i + 4).reverse();
      addresses.push(v6 ? formatV6(bytes) : [...bytes].join('.'));
    }
  }
  return addresses;
}

function formatV6(bytes) {
  const groups = [];
  for (let i = 0; i < 16; i += 2) groups.push(bytes.readUInt16BE(i).toString(16));
  return groups.join(':').replace(/(^|:)0(:0)+(:|$)/, '::');
}

test('listens on the address it was given, and on no other', async (t) => {
  for (const [listen, expected] of [['127.0.0.1:0', '127.0.0.1'], ['localhost:0', '127.0.0.1'], ['[::1]:0', '::1']]) {
    const web = await s.startWeb(['--listen', listen]);
    t.after(() => web.stop());
    assert.deepStrictEqual(listeningAddresses(web.child.pid), [expected], listen);
  }
});

// Start-up refusals: status 2 and one line on stderr, before anything listens.
test('refuses to start open to others', async (t) => {
  const open = passwordFile(0o644);
  t.after(open.cleanup);
  const blank = passwordFile(0o600, '  \t \nsecond line\n');
  t.after(blank.cleanup);
  const long = passwordFile(0o600, `${'x'.repeat(4097)}\n`);
  t.after(long.cleanup);
  const cases = [
    { args: ['--password-file', blank.file], says: /the password, is only blanks/ },
    { args: ['--password-file', long.file], says: /longer than 4096 characters/ },
    { args: ['--cert', open.file, '--key', open.file], says: /open to others: chmod 600/ },
    { args: ['--listen', '0.0.0.0:0'], says: /loopback address only/ },
    { args: ['--listen', '[::]:0'], says: /loopback address only/ },
    { args: ['--listen', '192.0.2.1:0'], says: /loopback address only/ },
    { args: ['--listen', '0.0.0.0:0', '--password-file', open.file], says: /open to others: chmod 600/ },
    { args: ['--cert', open.file], says: /--cert and --key go together/ },
  ];
  for (const c of cases) {
    const web = s.launch(c.args);
    const status = await web.exited;
    const lines = web.stderr.trimEnd().split('\n');
    await web.stop();
    assert.strictEqual(status, 2, `${c.args.join(' ')}: ${web.stderr}`);
    assert.strictEqual(lines.length, 1, web.stderr);
    assert.match(lines[0], c.says);
  }
});

test('without a password: a browser on this machine only, and only from the page itself', async (t) => {
  const web = await s.startWeb();
  t.after(() => web.stop());
  const origin = `http://127.0.0.1:${web.port}`;
  assert.strictEqual((await request(`${origin}/`)).status, 200);
  assert.strictEqual(await upgrade(web.port, { Origin: origin }), 101);
  for (const foreign of ['http://evil.example', `http://127.0.0.1:${web.port + 1}`, `https://127.0.0.1:${web.port}x`, ''])
    assert.strictEqual(await upgrade(web.port, foreign ? { Origin: foreign } : {}), 403, `Origin ${foreign}`);
  // A page elsewhere that rebinds its name to this address.
  const rebound = { Host: `evil.example:${web.port}` };
  assert.strictEqual((await request(`${origin}/`, { headers: rebound })).status, 403);
  assert.strictEqual(await upgrade(web.port, { ...rebound, Origin: `http://evil.example:${web.port}` }), 403);
});

test('with a password: Basic authentication on the page and on /ws, any user name', async (t) => {
  const pw = passwordFile(0o600);
  t.after(pw.cleanup);
  const web = await s.startWeb(['--listen', '127.0.0.1:0', '--password-file', pw.file]);
  t.after(() => web.stop());
  const origin = `http://127.0.0.1:${web.port}`;
  const denied = await request(`${origin}/`);
  assert.strictEqual(denied.status, 401);
  assert.match(denied.headers['www-authenticate'], /^Basic realm="VESKA"/);
  assert.strictEqual((await request(`${origin}/xterm.js`)).status, 401);
  assert.strictEqual((await request(`${origin}/`, { headers: { Authorization: basic('alex', 'wrong') } })).status, 401);
  for (const user of ['alex', ''])
    assert.strictEqual((await request(`${origin}/`, { headers: { Authorization: basic(user, 'kitchen table') } })).status, 200);
  assert.strictEqual(await upgrade(web.port, { Origin: origin }), 401);
  assert.strictEqual(await upgrade(web.port, { Origin: origin, Authorization: basic('alex', 'nope') }), 401);
  assert.strictEqual(await upgrade(web.port, { Origin: origin, Authorization: basic('alex', 'kitchen table') }), 101);
  assert.strictEqual(
    await upgrade(web.port, { Origin: 'http://evil.example', Authorization: basic('alex', 'kitchen table') }), 403);
  await s.until(() => /wrong password/.test(web.stderr), 'the wrong password told');
});

test('with --cert and --key: TLS only', async (t) => {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'veska-web-tls-'));
  t.after(() => fs.rmSync(dir, { recursive: true, force: true }));
  const cert = path.join(dir, 'cert.pem');
  const key = path.join(dir, 'key.pem');
  execFileSync('openssl', ['req', '-x509', '-newkey', 'ec', '-pkeyopt', 'ec_paramgen_curve:prime256v1', '-nodes',
    '-keyout', key, '-out', cert, '-days', '2', '-subj', '/CN=localhost', '-addext', 'subjectAltName=IP:127.0.0.1'],
  { stdio: 'ignore' });
  const web = await s.startWeb(['--listen', '127.0.0.1:0', '--cert', cert, '--key', key]);
  t.after(() => web.stop());
  assert.match(web.url, /^https:\/\/127\.0\.0\.1:\d+\/$/);
  const ca = fs.readFileSync(cert);
  assert.strictEqual((await request(`https://127.0.0.1:${web.port}/`, { ca })).status, 200);
  const plain = await request(`http://127.0.0.1:${web.port}/`);
  assert.ok(plain.error || plain.status >= 400, `plain HTTP answered ${plain.status}`);
  assert.ok(plain.status !== 200);
});

test('each browser is named by its user name and address, on the pages and on standard error', async (t) => {
  const pw = passwordFile(0o600);
  t.after(pw.cleanup);
  const web = await s.startWeb(['--listen', '127.0.0.1:0', '--password-file', pw.file]);
  t.after(() => web.stop());
  const alex = await s.openPage(web.url, { username: 'alex', password: 'kitchen table' });
  t.after(() => alex.closeContext());
  await s.until(async () => (await s.role(alex)) === 'You operate the station, as alex at 127.0.0.1.', 'alex operates');
  const sam = await s.openPage(web.url, { username: 'sam\u001b[2J', password: 'kitchen table' });
  t.after(() => sam.closeContext());
  await s.until(async () => (await s.role(sam)) === 'You watch. alex at 127.0.0.1 operates the station.', 'sam watches');
  await sam.click('#take');
  await s.until(async () => (await s.role(alex)) === 'sam[2J at 127.0.0.1 took over the station. You watch.', 'alex told');
  for (const line of ['alex at 127.0.0.1 operates the station', 'sam[2J at 127.0.0.1 watches',
    'sam[2J at 127.0.0.1 took over the station from alex at 127.0.0.1'])
    await s.until(() => web.stderr.includes(`veska-web: ${line}\n`), `${line} on standard error`);
});
