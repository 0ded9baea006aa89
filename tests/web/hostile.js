// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright The VESKA developers
// A hostile browser of our own: a WebSocket over a bare TCP socket, which
// frames what it sends as it likes (unmasked, in a flood) and reads only
// when told to, and what /proc says of veska-web meanwhile.
'use strict';

const crypto = require('node:crypto');
const fs = require('node:fs');
const net = require('node:net');

// Connects to /ws on `port` (or over `socket`, a TLS one); resolves once
// the upgrade is answered with { socket, status, frames } (frames: the
// server's, as they come, when reading).
function connect(port, { headers = {}, read = true, socket = null, origin = `http://127.0.0.1:${port}` } = {}) {
  return new Promise((resolve, reject) => {
    socket = socket || net.connect(port, '127.0.0.1');
    const key = crypto.randomBytes(16).toString('base64');
    const lines = [
      'GET /ws HTTP/1.1', `Host: 127.0.0.1:${port}`, `Origin: ${origin}`, 'Upgrade: websocket',
      'Connection: Upgrade', 'Sec-WebSocket-Version: 13', `Sec-WebSocket-Key: ${key}`, 'Sec-WebSocket-Protocol: veska',
      ...Object.entries(headers).map(([k, v]) => `${k}: ${v}`),
    ];
    socket.write(`${lines.join('\r\n')}\r\n\r\n`);
    const peer = { socket, status: 0, frames: [], closed: false, buffer: Buffer.alloc(0) };
    socket.on('close', () => {
      peer.closed = true;
    });
    socket.on('error', () => {});
    socket.on('data', (chunk) => {
      peer.buffer = Buffer.concat([peer.buffer, chunk]);
      if (!peer.status) {
        const end = peer.buffer.indexOf('\r\n\r\n');
        if (end < 0) return;
        peer.status = Number(/^HTTP\/1\.1 (\d+)/.exec(peer.buffer.toString('latin1'))?.[1]);
        peer.buffer = peer.buffer.subarray(end + 4);
        if (!read) socket.pause();
        resolve(peer);
      }
      parseFrames(peer);
    });
    socket.setTimeout(10000, () => reject(new Error('no answer to the upgrade')));
  });
}

// The server's frames: { opcode, payload }.
function parseFrames(peer) {
  for (;;) {
    const b = peer.buffer;
    if (b.length < 2) return;
    let length = b[1] & 0x7f;
    let at = 2;
    if (length === 126) {
      if (b.length < 4) return;
      length = b.readUInt16BE(2);
      at = 4;
    } else if (length === 127) {
      if (b.length < 10) return;
      length = Number(b.readBigUInt64BE(2));
      at = 10;
    }
    if (b.length < at + length) return;
    peer.frames.push({ opcode: b[0] & 0x0f, payload: b.subarray(at, at + length) });
    peer.buffer = b.subarray(at + length);
  }
}

// One frame as a client sends it, masked unless told not to.
function frame(payload, { opcode = 0x2, masked = true } = {}) {
  const body = Buffer.from(payload);
  const header = [0x80 | opcode];
  if (body.length < 126) header.push((masked ? 0x80 : 0) | body.length);
  else header.push((masked ? 0x80 : 0) | 126, body.length >> 8, body.length & 0xff);
  if (!masked) return Buffer.concat([Buffer.from(header), body]);
  const mask = crypto.randomBytes(4);
  const out = Buffer.from(body);
  for (let i = 0; i < out.length; ++i) out[i] ^= mask[i % 4];
  return Buffer.concat([Buffer.from(header), mask, out]);
}

const texts = (peer) => peer.frames.filter((f) => f.opcode === 1).map((f) => f.payload.toString());

// Sends `payload` frames as fast as the socket takes them until stopped,
// counting them in peer.sent.
function flood(peer, payload) {
  const count = 256;
  const chunk = Buffer.concat(Array.from({ length: count }, () => frame(payload)));
  let stopped = false;
  peer.sent = 0;
  const pump = () => {
    for (;;) {
      if (stopped || peer.closed) return;
      peer.sent += count;
      if (!peer.socket.write(chunk)) return;  // until 'drain'
    }
  };
  peer.socket.on('drain', pump);
  pump();
  return () => {
    stopped = true;
  };
}

// veska-web's CPU time (user + system) in seconds, and its resident memory.
function cpuSeconds(pid) {
  const fields = fs.readFileSync(`/proc/${pid}/stat`, 'utf8').split(') ')[1].split(' ');
  return (Number(fields[11]) + Number(fields[12])) / 100;
}

function residentMB(pid) {
  return Number(/VmRSS:\s+(\d+)/.exec(fs.readFileSync(`/proc/${pid}/status`, 'utf8'))[1]) / 1024;
}

module.exports = { connect, frame, texts, flood, cpuSeconds, residentMB };
