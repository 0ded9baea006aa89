// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright The VESKA developers
// A browser's session with the station: joining mid-session, Alt-F10
// asked in the page, veska started again once it has ended.
'use strict';

const test = require('node:test');
const assert = require('node:assert');
const s = require('./support');
const { kPrompt, kHelp, readyStation, sameRows, shown, endedText } = require('./station');

test.after(() => s.closeBrowser());

test('a browser joining mid-session sees the current screen at once', async (t) => {
  const { web, page } = await readyStation(t);
  await s.waitForText(page, 'CQ CQ CQ DE QL4VK');
  await page.keyboard.press('F1');
  await s.waitForText(page, kHelp);
  const late = await s.openPage(web.url);
  t.after(() => late.closeContext());
  // The help box was drawn before the page joined: it has it only from the
  // screen sent whole. The received text around it may have moved on since
  // (under the box, as more came): the same rows as the operator's.
  await s.waitForText(late, kHelp);
  await sameRows(page, late);
});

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
  // Standard error is written by a thread of its own: the line may follow the pages' news.
  await s.until(() => /veska has ended, status 0; a page may start it again/.test(web.stderr), 'the line on standard error');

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
