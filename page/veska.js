// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright The VESKA developers
// The station in a browser: xterm.js at 80 x 25, scaled to the window, on
// veska-web's WebSocket. Keys go out as the xterm sequences VESKA decodes,
// only while this page operates. The key bar gives the keys browsers and
// desktops keep (F1-F10, Esc) and Shift, Ctrl and Alt held for the next key.
'use strict';

const term = new Terminal({
  cols: 80,
  rows: 25,
  scrollback: 0,
  screenReaderMode: true,
  macOptionIsMeta: true,
  fontFamily: 'DejaVu Sans Mono, Liberation Mono, monospace',
  fontSize: 16,
  // The PC's sixteen colours, in the order VESKA's renderer maps them.
  theme: {
    background: '#000000', foreground: '#aaaaaa', cursor: '#aaaaaa',
    black: '#000000', red: '#aa0000', green: '#00aa00', yellow: '#aa5500',
    blue: '#0000aa', magenta: '#aa00aa', cyan: '#00aaaa', white: '#aaaaaa',
    brightBlack: '#555555', brightRed: '#ff5555', brightGreen: '#55ff55', brightYellow: '#ffff55',
    brightBlue: '#5555ff', brightMagenta: '#ff55ff', brightCyan: '#55ffff', brightWhite: '#ffffff',
  },
});
const screenEl = document.getElementById('screen');
term.open(screenEl);
term.focus();

const roleEl = document.getElementById('role');
const statusEl = document.getElementById('status');
const takeButton = document.getElementById('take');
const endedEl = document.getElementById('ended');
let operating = false;
let ended = false;

// Scaled as a picture is: the terminal keeps its 80 x 25 at any window size.
function fit() {
  const area = document.getElementById('fit');
  screenEl.style.transform = 'none';
  const scale = Math.min(area.clientWidth / screenEl.offsetWidth, area.clientHeight / screenEl.offsetHeight);
  if (scale > 0 && Number.isFinite(scale)) screenEl.style.transform = `scale(${scale})`;
}
window.addEventListener('resize', fit);
fit();

// Beside the page, so that a reverse proxy may serve it under a path.
const socketUrl = new URL('ws', location.href);
socketUrl.protocol = location.protocol === 'https:' ? 'wss:' : 'ws:';
const socket = new WebSocket(socketUrl.href, 'veska');
socket.binaryType = 'arraybuffer';
const encoder = new TextEncoder();

function send(kind, text) {
  if (socket.readyState !== WebSocket.OPEN) return;
  const body = encoder.encode(text);
  const message = new Uint8Array(body.length + 1);
  message[0] = kind.charCodeAt(0);
  message.set(body, 1);
  socket.send(message);
}

function setRole(text, isOperating, others) {
  operating = isOperating;
  roleEl.textContent = text;
  statusEl.classList.toggle('watching', !isOperating);
  takeButton.hidden = isOperating || ended;
  takeButton.textContent = others ? 'Take over' : 'Operate';
  term.options.disableStdin = !isOperating;
}

function showEnded(text) {
  ended = true;
  endedEl.textContent = text;
  endedEl.hidden = false;
  takeButton.hidden = true;
  operating = false;
}

// veska-web's text messages; every name from it is shown as text.
function onNote(note) {
  const space = note.indexOf(' ');
  const word = space < 0 ? note : note.slice(0, space);
  const rest = space < 0 ? '' : note.slice(space + 1);
  if (word === 'role' && rest === 'operator') setRole('You operate the station.', true, false);
  else if (word === 'role' && rest === 'watcher -') setRole('You watch. Nobody operates the station.', false, false);
  else if (word === 'role') setRole(`You watch. ${rest.slice('watcher '.length)} operates the station.`, false, true);
  else if (word === 'taken') setRole(`${rest} took over the station. You watch.`, false, true);
  else if (word === 'ended') showEnded(rest);
}

socket.addEventListener('message', (event) => {
  if (typeof event.data === 'string') onNote(event.data);
  else term.write(new Uint8Array(event.data));
});
socket.addEventListener('close', () => {
  if (!ended) showEnded('The connection to the station is closed.');
});
takeButton.addEventListener('click', () => {
  send('t', '');
  term.focus();
});

// Shift, Ctrl and Alt from the key bar, held for the next key.
const held = { shift: false, ctrl: false, alt: false };
function showHeld() {
  for (const button of document.querySelectorAll('#keys [data-mod]'))
    button.setAttribute('aria-pressed', String(held[button.dataset.mod]));
}
function releaseHeld() {
  held.shift = held.ctrl = held.alt = false;
  showHeld();
}

// xterm's modifier parameter: 1 + Shift 1 + Alt 2 + Ctrl 4.
function modifierParam() {
  return 1 + (held.shift ? 1 : 0) + (held.alt ? 2 : 0) + (held.ctrl ? 4 : 0);
}

const tildeNumbers = [11, 12, 13, 14, 15, 17, 18, 19, 20, 21, 23, 24];
function functionKey(n, param) {
  if (n <= 4) {
    const letter = 'PQRS'[n - 1];
    return param === 1 ? `\x1bO${letter}` : `\x1b[1;${param}${letter}`;
  }
  const number = tildeNumbers[n - 1];
  return param === 1 ? `\x1b[${number}~` : `\x1b[${number};${param}~`;
}

// A key as xterm sends it, with the held modifiers added.
function withHeld(data) {
  const param = modifierParam();
  if (param === 1) return data;
  let m;
  if ((m = /^\x1bO([PQRS])$/.exec(data))) return `\x1b[1;${param}${m[1]}`;
  if ((m = /^\x1b[[O]([ABCDHF])$/.exec(data))) return `\x1b[1;${param}${m[1]}`;
  if ((m = /^\x1b\[(\d+)~$/.exec(data))) return `\x1b[${m[1]};${param}~`;
  if (data.length !== 1) return data;
  let key = held.shift ? data.toUpperCase() : data;
  if (held.ctrl && /^[a-zA-Z@\[\\\]^_ ]$/.test(key)) key = String.fromCharCode(key.toUpperCase().charCodeAt(0) & 0x1f);
  return held.alt ? `\x1b${key}` : key;
}

function typeKey(data) {
  const keys = withHeld(data);
  releaseHeld();
  if (operating) send('k', keys);
}

term.onData(typeKey);

for (const button of document.querySelectorAll('#keys button')) {
  // The terminal keeps the focus: a tap on the bar is not a click away.
  button.addEventListener('mousedown', (event) => event.preventDefault());
  button.addEventListener('click', () => {
    if (button.dataset.mod) {
      held[button.dataset.mod] = !held[button.dataset.mod];
      showHeld();
    } else if (button.dataset.fkey) {
      const param = modifierParam();
      releaseHeld();
      if (operating) send('k', functionKey(Number(button.dataset.fkey), param));
    } else {
      typeKey('\x1b');
    }
    term.focus();
  });
}

// Function keys and Alt or Ctrl combinations are the station's wherever the
// browser lets a page have them (xterm.js has turned them into keys above).
window.addEventListener('keydown', (event) => {
  if (/^F([1-9]|1[0-2])$/.test(event.key) || event.altKey || (event.ctrlKey && event.key.length === 1))
    event.preventDefault();
});
