// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright The VESKA developers
// What the browser tests share: a station started and its prompt answered
// from the page, two pages compared, and the page's overlays read.
'use strict';

const assert = require('node:assert');
const s = require('./support');

const kPrompt = 'Press any key to initialize PK232';
const kHelp = 'HELP -F1  F2- MODE';

// Started, the prompt answered from the page, and the station ready.
async function readyStation(t, args = ['--listen', '127.0.0.1:0'], env = {}, files = {}) {
  const web = await s.startWeb(args, env, files);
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

const shown = (page, selector) => page.$eval(selector, (e) => !e.hidden);
const endedText = (page) => page.$eval('#ended', (e) => (e.hidden ? '' : e.querySelector('#ended-text').textContent));

module.exports = { kPrompt, kHelp, readyStation, sameRows, shown, endedText };
