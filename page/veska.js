// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright The VESKA developers
// The station in a browser: xterm.js at 80 x 25, scaled to the window, on
// veska-web's WebSocket (connected again whenever it closes). Keys go out as
// the xterm sequences VESKA decodes, only while this page operates; Alt-F10,
// which ends the station, only once the page has asked. The key bar gives
// the keys browsers and desktops keep (F1-F10, named as the help box names
// them, Esc) and Shift, Ctrl and Alt held for the next key.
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
const endedText = document.getElementById('ended-text');
const restartButton = document.getElementById('restart');
let operating = false;
let stopped = false;  // veska has ended (for good, or until started again)

// Scaled as a picture is: the terminal keeps its 80 x 25 at any window
// size. Where that would make its text smaller than kSmallestText (a
// phone), the page shows the screen's text instead (phoneView below).
const kFontPx = 16;
const kSmallestText = 11;
const fitEl = document.getElementById('fit');
const phoneEl = document.getElementById('phone');
const natural = { width: screenEl.offsetWidth, height: screenEl.offsetHeight };
function fit() {
  const bars = document.getElementById('status').offsetHeight + document.getElementById('keys').offsetHeight;
  const scale = Math.min(window.innerWidth / natural.width, (window.innerHeight - bars) / natural.height);
  const phone = kFontPx * scale < kSmallestText;
  // Out of sight rather than hidden: its text area still takes the keys.
  fitEl.classList.toggle('offscreen', phone);
  phoneEl.hidden = !phone;
  if (phone) {
    showText();
    return;
  }
  const area = fitEl;
  const fitted = Math.min(area.clientWidth / natural.width, area.clientHeight / natural.height);
  if (fitted > 0 && Number.isFinite(fitted)) screenEl.style.transform = `scale(${fitted})`;
}
window.addEventListener('resize', fit);

// The phone view, read from the terminal's rows: the status line's fields
// (their labels on row 1, their values on row 2, between the separators),
// TEXT IN (rows 4-18) and TEXT OUT (rows 20-24), a box drawn over them
// (a question, help) on its own, and the bottom frame line's notice.
const kFieldEdges = [0, 20, 30, 39, 46, 54, 62, 72, 79];
const kBoxChars = /[\u2500-\u257f]/g;
const kBoxEdges = /[\u2502\u2503\u2551\u250c-\u251b\u2552-\u256c]/;
const rowText = (y) => term.buffer.active.getLine(y)?.translateToString(false) ?? '';
function paneText(rows) {
  return rows.map((r) => r.trimEnd()).join('\n').replace(/\n{3,}/g, '\n\n').replace(/^\n+|\n+$/g, '');
}
function showText() {
  const rows = Array.from({ length: 25 }, (_, y) => rowText(y));
  const fields = document.getElementById('fields');
  fields.replaceChildren();
  for (let i = 0; i + 1 < kFieldEdges.length; ++i) {
    const [from, to] = [kFieldEdges[i] + 1, kFieldEdges[i + 1]];
    const label = rows[0].slice(from, to).replace(kBoxChars, ' ').trim();
    if (!label) continue;
    const pair = document.createElement('div');
    const dt = document.createElement('dt');
    const dd = document.createElement('dd');
    dt.textContent = label;
    dd.textContent = rows[1].slice(from, to).trim();
    pair.append(dt, dd);
    fields.append(pair);
  }
  const box = [];
  const panes = rows.map((row, y) => {
    const inner = row.slice(1, 79);
    if (y < 3 || y > 23 || !kBoxEdges.test(inner)) return y === 18 ? '' : inner;
    let left = inner.search(kBoxEdges);
    let right = inner.length - 1;
    while (right > left && !kBoxEdges.test(inner[right])) --right;
    const text = inner.slice(left + 1, right).replace(kBoxChars, ' ').trimEnd();
    if (text.trim()) box.push(text);
    return '';
  });
  const boxEl = document.getElementById('box');
  boxEl.hidden = box.length === 0;
  const indent = Math.min(...box.map((l) => l.length - l.trimStart().length));
  boxEl.textContent = box.map((l) => l.slice(indent)).join('\n');
  document.getElementById('text-in').textContent = paneText(panes.slice(3, 18));
  document.getElementById('text-out').textContent = paneText(panes.slice(19, 24));
  document.getElementById('notice').textContent = rows[24].slice(1, 79).replace(kBoxChars, ' ').replace(/ +/g, ' ').trim();
}
let textPending = false;
phoneEl.addEventListener('click', () => term.focus());  // a phone's own keyboard
term.onWriteParsed(() => {
  if (phoneEl.hidden || textPending) return;
  textPending = true;
  requestAnimationFrame(() => {
    textPending = false;
    showText();
  });
});
fit();

// Beside the page, so that a reverse proxy may serve it under a path.
const socketUrl = new URL('ws', location.href);
socketUrl.protocol = location.protocol === 'https:' ? 'wss:' : 'ws:';
const encoder = new TextEncoder();
let socket = null;
let retryMs = 500;

function send(kind, text) {
  if (!socket || socket.readyState !== WebSocket.OPEN) return;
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
  takeButton.hidden = isOperating;
  takeButton.textContent = others ? 'Take over' : 'Operate';
  term.options.disableStdin = !isOperating;
  showStopped();
}

// veska has ended: the operator may start it again unless veska-web ends too.
let stoppedText = '';
let canRestart = false;
let endNote = '';  // veska-web has ended after veska: what it said
function showStopped() {
  endedEl.hidden = !stopped;
  endedText.textContent = stoppedText;
  restartButton.hidden = !(stopped && canRestart && operating);
}

function onRun(word, text) {
  stopped = word !== 'running';
  canRestart = word === 'stopped';
  endNote = word === 'ended' ? text : '';
  stoppedText = !stopped ? '' : canRestart && !operating ? `${text}. The operator can start it again.` : text;
  showStopped();
}

// veska-web's text messages; every name from it is shown as text.
function onNote(note) {
  const space = note.indexOf(' ');
  const word = space < 0 ? note : note.slice(0, space);
  const rest = space < 0 ? '' : note.slice(space + 1);
  if (word === 'role' && rest.startsWith('operator')) {
    const name = rest.slice('operator '.length);
    setRole(name ? `You operate the station, as ${name}.` : 'You operate the station.', true, false);
  } else if (word === 'role' && rest === 'watcher -') {
    setRole('You watch. Nobody operates the station.', false, false);
  } else if (word === 'role') {
    setRole(`You watch. ${rest.slice('watcher '.length)} operates the station.`, false, true);
  } else if (word === 'taken') {
    setRole(`${rest} took over the station. You watch.`, false, true);
  } else if (word === 'running' || word === 'stopped' || word === 'ended') {
    onRun(word, rest);
  } else if (word === 'ctrl') {
    setCtrlNames(rest.split('\t'));
  }
}

// Connected again by itself whenever the connection closes: veska-web may
// be restarted (a service's restart, a new version) while pages are open.
function connect() {
  socket = new WebSocket(socketUrl.href, 'veska');
  socket.binaryType = 'arraybuffer';
  socket.addEventListener('open', () => {
    retryMs = 500;
    stopped = false;
    endNote = '';
    showStopped();
  });
  socket.addEventListener('message', (event) => {
    if (typeof event.data === 'string') onNote(event.data);
    else term.write(new Uint8Array(event.data));
  });
  socket.addEventListener('close', () => {
    operating = false;
    term.options.disableStdin = true;
    takeButton.hidden = true;
    roleEl.textContent = 'Connecting...';
    stoppedText = endNote
      ? `${endNote}. Waiting for veska-web to come back...`
      : 'The connection to the station is lost. Connecting again...';
    stopped = true;
    canRestart = false;
    showStopped();
    setTimeout(connect, retryMs);
    retryMs = Math.min(retryMs * 2, 5000);
  });
}
connect();

takeButton.addEventListener('click', () => {
  send('t', '');
  term.focus();
});
restartButton.addEventListener('click', () => {
  send('s', '');
  term.focus();
});

// Shift, Ctrl and Alt from the key bar, held for the next key.
const held = { shift: false, ctrl: false, alt: false };
function showHeld() {
  for (const button of document.querySelectorAll('#keys [data-mod]'))
    button.setAttribute('aria-pressed', String(held[button.dataset.mod]));
  showNames();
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

// Alt-F10 ends the station: asked in the page first, from the keyboard as
// from the bar.
const kEndKeys = '\x1b[21;3~';
const confirmEl = document.getElementById('confirm');
function askToEnd() {
  confirmEl.hidden = false;
  document.getElementById('keep').focus();
}
function answerEnd(end) {
  confirmEl.hidden = true;
  if (end) send('k', kEndKeys);
  term.focus();
}
document.getElementById('end').addEventListener('click', () => answerEnd(true));
document.getElementById('keep').addEventListener('click', () => answerEnd(false));
confirmEl.addEventListener('keydown', (event) => {
  if (event.key === 'Escape') answerEnd(false);
});

function sendKeys(keys) {
  if (!operating) return;
  if (!confirmEl.hidden) {
    if (keys === '\x1b') answerEnd(false);
    return;
  }
  if (keys === kEndKeys) askToEnd();
  else send('k', keys);
}

function typeKey(data) {
  const keys = withHeld(data);
  releaseHeld();
  sendKeys(keys);
}

term.onData(typeKey);

// The key bar's names, as the help box gives them, for the modifier held
// (from the bar or the keyboard); none while two are held. The Ctrl keys'
// are the operator's messages' labels, which veska-web reads from veska.
const keyNames = {
  none: ['HELP', 'MODE', 'CQ', 'QRZ', 'LOG', 'CALL', 'FREQ', 'RCVE', 'CMD', 'XMIT'],
  shift: ['CLEAR', 'LETTERS', 'NORMAL', 'REVERSE', 'BAUD 75', 'BAUD 45', '', 'RCVE', '', 'XMIT'],
  ctrl: ['', 'CLEAR XOFF', '', '', '', '', '', '', '', ''],
  alt: ['', 'DATA', '', 'EQUIP', '', 'SAVE', '', 'PRINT', '', 'EXIT'],
};
const kNameMax = 10;  // the help box's widest, CLEAR XOFF
function setCtrlNames(labels) {
  keyNames.ctrl = keyNames.none.map((_, i) => String(labels[i] ?? '').slice(0, kNameMax));
  showNames();
}
const pressed = { shift: false, ctrl: false, alt: false };
function showNames() {
  const mods = ['shift', 'ctrl', 'alt'].filter((m) => held[m] || pressed[m]);
  const names = mods.length === 0 ? keyNames.none : mods.length === 1 ? keyNames[mods[0]] : [];
  for (const button of document.querySelectorAll('#keys [data-fkey]'))
    button.querySelector('.name').textContent = names[Number(button.dataset.fkey) - 1] || '';
}
function trackModifiers(event) {
  pressed.shift = event.shiftKey;
  pressed.ctrl = event.ctrlKey;
  pressed.alt = event.altKey;
  showNames();
}
window.addEventListener('keydown', trackModifiers, true);
window.addEventListener('keyup', trackModifiers, true);
window.addEventListener('blur', () => {
  pressed.shift = pressed.ctrl = pressed.alt = false;
  showNames();
});
showNames();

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
      sendKeys(functionKey(Number(button.dataset.fkey), param));
    } else {
      typeKey('\x1b');
    }
    if (confirmEl.hidden) term.focus();
  });
}

// Function keys and Alt or Ctrl combinations are the station's wherever the
// browser lets a page have them (xterm.js has turned them into keys above).
window.addEventListener('keydown', (event) => {
  if (/^F([1-9]|1[0-2])$/.test(event.key) || event.altKey || (event.ctrlKey && event.key.length === 1))
    event.preventDefault();
});
