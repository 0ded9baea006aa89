// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright The VESKA developers
// The page itself: the key bar's names (the Ctrl keys' from veska), the
// phone view, and pages that connect again by themselves.
'use strict';

const test = require('node:test');
const assert = require('node:assert');
const s = require('./support');
const fs = require('node:fs');
const net = require('node:net');
const path = require('node:path');
const { kPrompt, readyStation, shown, endedText } = require('./station');

test.after(() => s.closeBrowser());

test('the key bar names each key as the help box does, for the modifier held', async (t) => {
  const { page } = await readyStation(t);
  const names = async () => page.$$eval('#keys [data-fkey]', (els) => els.map((e) => e.textContent.trim()));
  const cases = [
    { hold: null, expect: ['F1 HELP', 'F2 MODE', 'F3 CQ', 'F4 QRZ', 'F5 LOG', 'F6 CALL', 'F7 FREQ', 'F8 RCVE', 'F9 CMD', 'F10 XMIT'] },
    { hold: 'bar:Alt', expect: ['F1', 'F2 DATA', 'F3', 'F4 EQUIP', 'F5', 'F6 SAVE', 'F7', 'F8 PRINT', 'F9', 'F10 EXIT'] },
    { hold: 'bar:Shift', expect: ['F1 CLEAR', 'F2 LETTERS', 'F3 NORMAL', 'F4 REVERSE', 'F5 BAUD 75', 'F6 BAUD 45', 'F7', 'F8 RCVE', 'F9', 'F10 XMIT'] },
    { hold: 'key:Control', expect: ['F1', 'F2 CLEAR XOFF', 'F3', 'F4', 'F5', 'F6', 'F7', 'F8', 'F9', 'F10'] },
    { hold: 'key:Alt', expect: ['F1', 'F2 DATA', 'F3', 'F4 EQUIP', 'F5', 'F6 SAVE', 'F7', 'F8 PRINT', 'F9', 'F10 EXIT'] },
  ];
  for (const c of cases) {
    const [how, key] = (c.hold || ':').split(':');
    if (how === 'bar') await s.keyBar(page, key);
    if (how === 'key') await page.keyboard.down(key);
    assert.deepStrictEqual(await names(), c.expect, c.hold || 'no modifier');
    if (how === 'bar') await s.keyBar(page, key);
    if (how === 'key') await page.keyboard.up(key);
    assert.deepStrictEqual(await names(), cases[0].expect, `${c.hold} released`);
  }
});

// The Ctrl keys' labels as veska's help box shows them on its Ctrl page.
async function helpBoxCtrlLabels(page) {
  await page.keyboard.press('F1');
  await s.waitForText(page, 'HELP FK');
  await page.keyboard.press('2');
  await s.waitForText(page, 'HELP CTL_FK');
  const labels = [];
  for (const row of (await s.rows(page)).slice(6, 11)) {
    const m = /^(.*) -F\d+ {1,2}F\d+-(.*)$/.exec(row.slice(5, 38));
    labels.push(m[1].trim(), m[2].trim());
  }
  await page.keyboard.press('Escape');
  await s.waitForGone(page, 'HELP CTL_FK');
  return labels;
}

test('Ctrl held, the key bar shows the operator\'s messages\' labels as the help box does, as text; read again when veska starts again', async (t) => {
  // Each line of VESKA.MAC, and what F1 ... F10 show with Ctrl held.
  const cases = [
    { line: 'CTRL-F1 [GREETINGS FRIEND] GE <CALL>', key: 1, shows: 'GREETING' },  // cut as the help box cuts it
    { line: 'ctrl-f3 [  EXCH  ] <CALL> UR <RST>', key: 3, shows: 'EXCH' },  // any case, the blanks left out
    { line: 'CTRL-F4 [<img src=x onerror=window.hacked=1>] X', key: 4, shows: '<img src' },  // text, never HTML
    { line: 'CTRL-F2 [MINE] X', key: 2, shows: 'CLEAR XOFF' },  // a line refused: F2 keeps its own
    { line: 'CTRL-F5 [] A MESSAGE WITHOUT A LABEL', key: 5, shows: '' },
    { line: 'CTRL-F6 [\u00c4RGER] NOT ASCII', key: 6, shows: '' },
    { line: 'CTRL-F7 [FIRST] A\nCTRL-F7 [SECOND] B', key: 7, shows: 'FIRST' },
    { line: 'CTRL-F10 [73] <CALL> 73 SK', key: 10, shows: '73' },
  ];
  // Ctrl-F2 is CLEAR XOFF whatever the file says; a key without a message shows nothing.
  const expect = (list) => Array.from({ length: 10 }, (_, i) => list.find((c) => c.key === i + 1)?.shows ?? (i === 1 ? 'CLEAR XOFF' : ''));
  const file = (list) => `${list.map((c) => c.line).join('\n')}\n`;
  const { web, page } = await readyStation(t, undefined, {}, { 'VESKA.MAC': file(cases) });
  const names = () => page.$$eval('#keys [data-fkey] .name', (els) => els.map((e) => e.textContent));
  const ctrlNames = async (how) => {
    if (how === 'bar') await s.keyBar(page, 'Ctrl');
    else await page.keyboard.down('Control');
    const shown = await names();
    if (how === 'bar') await s.keyBar(page, 'Ctrl');
    else await page.keyboard.up('Control');
    return shown;
  };
  for (const how of ['keyboard', 'bar']) assert.deepStrictEqual(await ctrlNames(how), expect(cases), how);
  assert.deepStrictEqual(await helpBoxCtrlLabels(page), expect(cases), 'the help box');
  assert.deepStrictEqual(await names(), ['HELP', 'MODE', 'CQ', 'QRZ', 'LOG', 'CALL', 'FREQ', 'RCVE', 'CMD', 'XMIT']);
  assert.strictEqual(await page.evaluate(() => [window.hacked, document.querySelectorAll('#keys img').length].join()), ',0');

  // A new file, and veska started again: the bar shows the new labels.
  const again = [{ line: 'CTRL-F9 [AGAIN] QRL?', key: 9, shows: 'AGAIN' }];
  fs.writeFileSync(path.join(web.dir, 'VESKA.MAC'), file(again));
  await s.keyBar(page, 'Alt');
  await s.keyBar(page, 'F10');
  await page.click('#end');
  await s.until(() => shown(page, '#restart'), 'the offer to start again');
  await page.click('#restart');
  await s.waitForText(page, kPrompt);
  await s.until(async () => JSON.stringify(await ctrlNames('keyboard')) === JSON.stringify(expect(again)), 'the new labels');
});

test('the labels come from the directory veska itself is given, with the messages file VESKA_MACROS names', async (t) => {
  // veska-web runs here and passes -C DIR on to veska.
  const web = await s.startWeb(['--listen', '127.0.0.1:0', '--'], { VESKA_MACROS: 'OWN.MAC' }, { 'OWN.MAC': 'CTRL-F8 [OWN] X\n' });
  t.after(() => web.stop());
  const page = await s.openPage(web.url);
  t.after(() => page.closeContext());
  await s.waitForText(page, kPrompt);
  await page.keyboard.down('Control');
  await s.until(async () => (await page.$eval('#keys [data-fkey="8"] .name', (e) => e.textContent)) === 'OWN', 'F8 OWN');
  await page.keyboard.up('Control');
});

// A port of the test's own that stays open while veska-web stops and starts
// again behind it, as a service manager's socket does: each connection is
// passed on to the veska-web of the moment, and closed at once while there
// is none. (veska-web's own port, once let go, may be taken by any other
// program before it is bound again.)
async function steadyPort(t) {
  const relay = { target: null };
  const open = new Set();
  const server = net.createServer((client) => {
    open.add(client);
    client.on('close', () => open.delete(client));
    client.on('error', () => {});
    if (relay.target === null) return client.destroy();
    const upstream = net.connect(relay.target, '127.0.0.1');
    upstream.on('error', () => client.destroy());
    upstream.on('close', () => client.destroy());
    client.on('close', () => upstream.destroy());
    client.pipe(upstream).pipe(client);
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  t.after(() => {
    open.forEach((c) => c.destroy());
    server.close();
  });
  relay.url = `http://127.0.0.1:${server.address().port}/`;
  return relay;
}

test('pages connect again by themselves when veska-web comes back', async (t) => {
  const relay = await steadyPort(t);
  const first = await s.startWeb();
  relay.target = first.port;
  const page = await s.openPage(relay.url);
  t.after(() => page.closeContext());
  await s.waitForText(page, kPrompt);
  first.child.kill('SIGTERM');
  await first.exited;
  relay.target = null;
  await first.stop();
  await s.until(async () => /Waiting for veska-web to come back/.test(await endedText(page)), 'the page to wait');
  const again = await s.startWeb();
  t.after(() => again.stop());
  relay.target = again.port;
  await s.until(async () => /You operate/.test(await s.role(page)), 'the page to operate again');
  await s.waitForText(page, kPrompt);
  assert.strictEqual(await endedText(page), '');
});

test('on a phone the screen is text of 14 px and more wrapped to the window, the key bar below; a desktop keeps the terminal', async (t) => {
  const { web, page } = await readyStation(t);
  await s.waitForText(page, 'CQ CQ CQ DE QL4VK');
  const phone = await s.openPage(web.url, null, { width: 400, height: 800, isMobile: true, hasTouch: true });
  t.after(() => phone.closeContext());
  const desk = await s.openPage(web.url, null, { width: 1100, height: 800 });
  t.after(() => desk.closeContext());

  const views = (p) => p.evaluate(() => [document.getElementById('phone').hidden, document.getElementById('fit').classList.contains('offscreen')]);
  assert.deepStrictEqual(await views(phone), [false, true]);
  const textIn = () => phone.$eval('#text-in', (e) => e.textContent);
  await s.until(async () => (await textIn()).includes('CQ CQ CQ DE QL4VK'), 'TEXT IN as text');
  const sizes = await phone.$$eval('#text-in, #text-out, #box, #fields, #phone h2', (els) => els.map((e) => parseFloat(getComputedStyle(e).fontSize)));
  assert.ok(sizes.every((px) => px >= 14), `font sizes ${sizes}`);
  assert.ok(await phone.evaluate(() => document.documentElement.scrollWidth <= window.innerWidth), 'nothing wider than the window');
  assert.ok(await phone.$eval('#text-in', (e) => e.getClientRects().length > 0 && e.scrollWidth <= e.clientWidth), 'TEXT IN wraps');
  const fields = await phone.$$eval('#fields > div', (els) => Object.fromEntries(els.map((e) => [e.children[0].textContent, e.children[1].textContent])));
  assert.strictEqual(fields.MODE, 'BAUDOT', JSON.stringify(fields));
  assert.ok('FREQ' in fields && 'TIME' in fields, JSON.stringify(fields));
  // The key bar below the text, every target at least 44 x 44.
  const bar = await phone.$eval('#keys', (e) => e.getBoundingClientRect().top);
  const text = await phone.$eval('#phone', (e) => e.getBoundingClientRect().bottom);
  assert.ok(bar >= text - 1, `the key bar at ${bar}, the text down to ${text}`);
  const targets = await phone.$$eval('#keys button, #take', (els) => els.filter((e) => !e.hidden).map((e) => {
    const r = e.getBoundingClientRect();
    return [e.textContent.trim(), r.width, r.height];
  }));
  for (const [name, w, h] of targets) assert.ok(w >= 44 && h >= 44, `${name}: ${w} x ${h}`);

  // Operated by touch: a box (help) shows on its own, readable.
  await phone.tap('#take');
  await s.until(async () => /You operate/.test(await s.role(phone)), 'the phone to operate');
  const f1 = await phone.$('#keys [data-fkey="1"]');
  await f1.tap();
  await s.until(async () => /HELP -F1 {2}F2- MODE/.test(await phone.$eval('#box', (e) => (e.hidden ? '' : e.textContent))), 'the help box');
  assert.ok(!(await textIn()).includes('HELP -F1'), 'the box is not in TEXT IN');
  const esc = await phone.$('#keys [data-key="esc"]');
  await esc.tap();
  await s.until(() => phone.$eval('#box', (e) => e.hidden), 'the box gone');

  // The desktop's window keeps the terminal, its text at 11 px and more.
  assert.deepStrictEqual(await views(desk), [true, false]);
  const scale = await desk.$eval('#screen', (e) => new DOMMatrix(getComputedStyle(e).transform).a);
  assert.ok(16 * scale >= 11, `desktop text at ${16 * scale} px`);
});
