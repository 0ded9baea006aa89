// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright The VESKA developers
// The station operated from a real browser: Debian's Chromium, headless,
// on the page veska-web serves, with veska on the simulated station.
'use strict';

const test = require('node:test');
const assert = require('node:assert');
const path = require('node:path');
const s = require('./support');

test.after(() => s.closeBrowser());

const kPrompt = 'Press any key to initialize PK232';
const kHelp = 'HELP -F1  F2- MODE';

// Started, the prompt answered from the page, and the station ready.
async function readyStation(t, args = ['--listen', '127.0.0.1:0']) {
  const web = await s.startWeb(args);
  t.after(() => web.stop());
  const page = await s.openPage(web.url);
  t.after(() => page.closeContext());
  await s.waitForText(page, kPrompt);
  assert.match(await s.role(page), /You operate/);
  await page.keyboard.press('Enter');
  await s.waitForText(page, 'BAUDOT');
  await s.waitForGone(page, kPrompt);
  return { web, page };
}

// Rows 3 on (the status line's clock moves on its own).
async function sameRows(a, b) {
  let differ = '';
  await s.until(async () => {
    const [ra, rb] = [(await s.rows(a)).slice(2), (await s.rows(b)).slice(2)];
    differ = ra.map((r, i) => (r === rb[i] ? '' : `\n${r}\n${rb[i]}`)).join('');
    return differ === '' && ra.join('').trim() !== '';
  }, 'both pages to show the same rows').catch((error) => {
    throw new Error(`${error.message}:${differ}`);
  });
}

test('the operator answers the prompt, sees received text, and opens help from the keyboard and the key bar', async (t) => {
  const { page } = await readyStation(t);
  await s.waitForText(page, 'CQ CQ CQ DE QL4VK');
  // The screen reader reads the rows: xterm.js's accessibility tree holds them.
  await s.until(
    async () => (await page.$eval('.xterm-accessibility-tree', (e) => e.textContent)).includes('BAUDOT'),
    'the rows in the accessibility tree',
  );

  await page.keyboard.press('F1');
  await s.waitForText(page, kHelp);
  await s.keyBar(page, 'Esc');
  await s.waitForGone(page, kHelp);
  await s.keyBar(page, 'F1');
  await s.waitForText(page, kHelp);
  await page.keyboard.press('Escape');
  await s.waitForGone(page, kHelp);
  // Alt held from the bar, then F8 from the bar: Alt-F8 switches PRINT.
  const print = async () => (await s.rows(page))[1].substring(57, 60);
  const before = await print();
  await s.keyBar(page, 'Alt');
  assert.strictEqual(await page.$eval('[data-mod="alt"]', (e) => e.getAttribute('aria-pressed')), 'true');
  await s.keyBar(page, 'F8');
  await s.until(async () => (await print()) !== before, 'PRINT to switch');
  assert.strictEqual(await page.$eval('[data-mod="alt"]', (e) => e.getAttribute('aria-pressed')), 'false');
});

test('a watcher sees the same rows, its keys go nowhere, and it can take over', async (t) => {
  const { web, page } = await readyStation(t);
  const watcher = await s.openPage(web.url);
  t.after(() => watcher.closeContext());
  await s.until(async () => /You watch/.test(await s.role(watcher)), 'the watcher to be told it watches');
  await sameRows(page, watcher);

  // The watcher's F1, and a hostile watcher's F1 straight on the socket.
  await watcher.keyboard.press('F1');
  const WebSocket = require(path.join(s.nodeModules, 'ws'));
  const raw = new WebSocket(`ws://127.0.0.1:${web.port}/ws`, 'veska', { origin: `http://127.0.0.1:${web.port}` });
  const notes = [];
  raw.on('message', (data, binary) => {
    if (!binary) notes.push(String(data));
  });
  await s.until(() => notes.some((n) => n.startsWith('role watcher')), 'the raw socket to watch');
  raw.send(Buffer.from('k\x1bOP'));
  // Then the operator's Alt-F8: once PRINT has switched, any F1 before it
  // would have opened help.
  const print = async () => (await s.rows(page))[1].substring(57, 60);
  const before = await print();
  await page.keyboard.down('Alt');
  await page.keyboard.press('F8');
  await page.keyboard.up('Alt');
  await s.until(async () => (await print()) !== before, 'PRINT to switch');
  await sameRows(page, watcher);
  assert.ok(!(await s.screenText(page)).includes(kHelp), 'a watcher key reached veska');
  raw.close();

  await watcher.click('#take');
  await s.until(async () => /took over the station/.test(await s.role(page)), 'the operator to be told');
  assert.match(await s.role(page), /127\.0\.0\.1 took over/);
  await s.until(async () => /You operate/.test(await s.role(watcher)), 'the new operator');
  await watcher.keyboard.press('F1');
  await s.waitForText(page, kHelp);
  // The old operator's Escape goes nowhere: help is still open for the 2
  // that turns to its Ctrl page.
  await page.keyboard.press('Escape');
  await watcher.keyboard.press('2');
  await s.waitForText(watcher, 'HELP CTL_FK');
  await watcher.keyboard.press('Escape');
  await s.waitForGone(page, 'HELP CTL_FK');
});

test('a browser joining mid-session sees the current screen at once', async (t) => {
  const { web, page } = await readyStation(t);
  await s.waitForText(page, 'CQ CQ CQ DE QL4VK');
  await page.keyboard.press('F1');
  await s.waitForText(page, kHelp);
  const late = await s.openPage(web.url);
  t.after(() => late.closeContext());
  await s.waitForText(late, kHelp, 5000);
  await s.waitForText(late, 'CQ CQ CQ DE QL4VK', 5000);
  await sameRows(page, late);
});

const shown = (page, selector) => page.$eval(selector, (e) => !e.hidden);
const endedText = (page) => page.$eval('#ended', (e) => (e.hidden ? '' : e.querySelector('#ended-text').textContent));

test('Alt-F10 asks in the page first: declined from the keyboard, confirmed from the key bar; --once then ends veska-web', async (t) => {
  const { web, page } = await readyStation(t, ['--listen', '127.0.0.1:0', '--once']);
  await page.keyboard.down('Alt');
  await page.keyboard.press('F10');
  await page.keyboard.up('Alt');
  await s.until(() => shown(page, '#confirm'), 'the question');
  await page.click('#keep');
  assert.strictEqual(await shown(page, '#confirm'), false);
  // Still running: help opens.
  await page.keyboard.press('F1');
  await s.waitForText(page, kHelp);
  await page.keyboard.press('Escape');
  await s.waitForGone(page, kHelp);
  assert.strictEqual(web.status, null);

  await s.keyBar(page, 'Alt');
  await s.keyBar(page, 'F10');
  await s.until(() => shown(page, '#confirm'), 'the question');
  await page.click('#end');
  assert.strictEqual(await web.exited, 0);
  await s.until(async () => /^VESKA has ended/.test(await endedText(page)), 'the page to say VESKA has ended');
});

test('once veska has ended the operator starts it again, in the same directory; a watcher is told', async (t) => {
  const { web, page } = await readyStation(t);
  const watcher = await s.openPage(web.url);
  t.after(() => watcher.closeContext());
  await s.until(async () => /You watch/.test(await s.role(watcher)), 'the watcher');
  await s.keyBar(page, 'Alt');
  await s.keyBar(page, 'F10');
  await page.click('#end');
  await s.until(async () => (await endedText(page)) === 'VESKA has ended', 'the operator told');
  await s.until(async () => /The operator can start it again/.test(await endedText(watcher)), 'the watcher told');
  assert.strictEqual(await shown(page, '#restart'), true);
  assert.strictEqual(await shown(watcher, '#restart'), false);
  assert.strictEqual(web.status, null, 'veska-web still runs');
  assert.match(web.stderr, /veska has ended, status 0; a page may start it again/);

  await page.click('#restart');
  for (const p of [page, watcher]) {
    await s.waitForText(p, kPrompt);
    await s.until(async () => (await endedText(p)) === '', 'the page to show the station');
  }
  // The same station file: its call sign is on the screen once the prompt
  // is answered.
  await page.keyboard.press('Enter');
  await s.waitForText(page, 'BAUDOT');
  await sameRows(page, watcher);
});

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

test('pages connect again by themselves when veska-web comes back', async (t) => {
  const first = await s.startWeb();
  const page = await s.openPage(first.url);
  t.after(() => page.closeContext());
  await s.waitForText(page, kPrompt);
  first.child.kill('SIGTERM');
  await first.exited;
  await first.stop();
  await s.until(async () => /Waiting for veska-web to come back/.test(await endedText(page)), 'the page to wait');
  // The same port, as a service's restart has it (retried while the old
  // socket lets go of it).
  const again = await s.until(async () => {
    const web = await s.startWeb(['--listen', `127.0.0.1:${first.port}`]).catch(() => null);
    return web;
  }, 'veska-web on the same port');
  t.after(() => again.stop());
  await s.until(async () => /You operate/.test(await s.role(page)), 'the page to operate again', 10000);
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
