// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright The VESKA developers
// What the veska-web tests share: veska-web and veska on the simulated
// station in a temporary station directory, the port veska-web reports,
// Debian's Chromium under puppeteer-core, and reading the page's screen.
'use strict';

const { spawn } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');

const webBinary = process.env.VESKA_WEB_BINARY;
const sourceDir = process.env.VESKA_SOURCE_DIR;
const nodeModules = process.env.VESKA_WEB_NODE_MODULES;

// Waits for `condition` (a function, possibly async) to give a true value.
async function until(condition, what, timeoutMs = 20000) {
  const deadline = Date.now() + timeoutMs;
  let last;
  for (;;) {
    try {
      last = await condition();
      if (last) return last;
    } catch (error) {
      last = error;
    }
    if (Date.now() > deadline) throw new Error(`timed out waiting for ${what} (last: ${last})`);
    await new Promise((resolve) => setTimeout(resolve, 50));
  }
}

// The example station, and `files` ({ name: text }) beside it.
function stationDir(files = {}) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'veska-web-test-'));
  for (const f of ['VESKA.MSG', 'EQUIP.TXT']) fs.copyFileSync(path.join(sourceDir, 'examples', f), path.join(dir, f));
  for (const [name, text] of Object.entries(files)) fs.writeFileSync(path.join(dir, name), text);
  return dir;
}

// veska-web as a user starts it: `args` before -C DIR; the simulated
// station on COM1 and COM2 (seed 7 puts a station calling CQ on the band).
function launch(args = [], env = {}, files = {}) {
  const dir = stationDir(files);
  const child = spawn(webBinary, [...args, '-C', dir], {
    env: {
      ...process.env,
      VESKA_COM1: 'sim:pk232?seed=7&speed=4',
      VESKA_COM2: 'sim:ts440',
      VESKA_PRN: 'PRINTER.TXT',
      ...env,
    },
    stdio: ['ignore', 'ignore', 'pipe'],
  });
  const web = { child, dir, stderr: '', status: null };
  // 'close', not 'exit': what it wrote last to standard error is read by then.
  web.exited = new Promise((resolve) => {
    child.on('close', (code, signal) => {
      web.status = code ?? 128 + os.constants.signals[signal];
      resolve(web.status);
    });
  });
  child.stderr.on('data', (chunk) => {
    web.stderr += chunk;
  });
  web.stop = async () => {
    if (web.status === null) child.kill('SIGKILL');
    await web.exited;
    fs.rmSync(dir, { recursive: true, force: true });
  };
  return web;
}

// Started and listening: web.url is what it printed.
async function startWeb(args = ['--listen', '127.0.0.1:0'], env = {}, files = {}) {
  const web = launch(args, env, files);
  const match = await until(
    () => {
      if (web.status !== null) throw new Error(`veska-web ended, status ${web.status}: ${web.stderr}`);
      return /veska-web: listening on (\S+)\n/.exec(web.stderr);
    },
    'veska-web to listen',
  );
  web.url = match[1];
  web.port = Number(new URL(web.url).port);
  return web;
}

let browserPromise = null;
function browser() {
  if (!browserPromise) {
    const puppeteer = require(path.join(nodeModules, 'puppeteer-core'));
    browserPromise = puppeteer.launch({
      executablePath: process.env.VESKA_CHROMIUM || '/usr/bin/chromium',
      headless: true,
      args: ['--no-sandbox', '--disable-gpu', '--disable-dev-shm-usage'],
    });
  }
  return browserPromise;
}

async function closeBrowser() {
  if (browserPromise) await (await browserPromise).close();
  browserPromise = null;
}

// A page of its own (a browser context of its own: no shared credentials),
// in a desktop's window unless a viewport is given, once `ready` is there.
async function openPage(url, credentials, viewport = { width: 1000, height: 700 }, ready = '.xterm-rows') {
  const context = await (await browser()).createBrowserContext();
  const page = await context.newPage();
  await page.setViewport(viewport);
  if (credentials) await page.authenticate(credentials);
  await page.goto(url);
  await page.waitForSelector(ready);
  page.closeContext = () => context.close();
  return page;
}

// The 25 rows as the page shows them.
async function rows(page) {
  const texts = await page.$$eval('.xterm-rows > div', (els) => els.map((e) => e.textContent));
  return texts.map((t) => t.replace(/\u00a0/g, ' '));
}

async function screenText(page) {
  return (await rows(page)).join('\n');
}

async function waitForText(page, text, timeoutMs = 20000) {
  await until(async () => (await screenText(page)).includes(text), `"${text}" on the page`, timeoutMs);
}

async function waitForGone(page, text, timeoutMs = 20000) {
  await until(async () => !(await screenText(page)).includes(text), `"${text}" gone from the page`, timeoutMs);
}

async function role(page) {
  return page.$eval('#role', (e) => e.textContent);
}

// A key-bar button by its key (F1, Alt, Esc), whatever name it shows.
async function keyBar(page, label) {
  const buttons = await page.$$('#keys button');
  for (const b of buttons) if ((await b.evaluate((e) => e.textContent.trim().split(' ')[0])) === label) return b.click();
  throw new Error(`no key-bar button ${label}`);
}

module.exports = {
  until, launch, startWeb, browser, closeBrowser, openPage, rows, screenText, waitForText, waitForGone, role, keyBar,
  nodeModules,
};
