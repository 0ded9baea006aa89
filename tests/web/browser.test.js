// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright The VESKA developers
// The station operated from a real browser: Debian's Chromium, headless,
// on the page veska-web serves, with veska on the simulated station.
'use strict';

const test = require('node:test');
const assert = require('node:assert');
const path = require('node:path');
const s = require('./support');
const { kHelp, readyStation, sameRows } = require('./station');

test.after(() => s.closeBrowser());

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
