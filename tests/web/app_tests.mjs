// The page as an application, in headless Chromium: its manifest and icons,
// the start with no network once it has been visited, a new build taking the
// old one's place, a link that opens a file (?open=), the screen alone for
// an <iframe> (?embed=1), and the files the desktop hands the installed page.
//
//   node tests/web/app_tests.mjs SITE_DIR SAMPLES_DIR [chromium|firefox]
//
// Chromium by default; Firefox needs node's WebSocket client (node 20:
// --experimental-websocket). Skips (status 0, with a line that says so)
// when that browser is not installed; what a browser cannot do (Firefox
// installs no pages) is skipped with a word.
import { existsSync, mkdtempSync, readFileSync, rmSync, copyFileSync } from 'node:fs';
import { createServer } from 'node:http';
import { tmpdir } from 'node:os';
import { extname, join, resolve } from 'node:path';
import { findBrowser, openBrowser, waitFor } from './drivers.mjs';

const [site, samples] = process.argv.slice(2, 4).map((path) => resolve(path));
const kind = process.argv[4] ?? 'chromium';
const executable = findBrowser(kind);
if (!executable) {
  console.log(`web app tests skipped: no ${kind} (Debian package ${kind === 'firefox' ? 'firefox-esr' : 'chromium'})`);
  process.exit(0);
}
console.log(`web app tests in ${kind}`);

const failures = [];
function check(name, ok, detail = '') {
  console.log(`${ok ? 'ok  ' : 'FAIL'} ${name}${ok || !detail ? '' : ': ' + detail}`);
  if (!ok) failures.push(name);
}

// --- The site, served as any static server would, with animations under
// /anims/; what it serves can be changed (a new build) or taken away.
const types = {
  '.html': 'text/html', '.js': 'text/javascript', '.css': 'text/css', '.wasm': 'application/wasm',
  '.webmanifest': 'application/manifest+json', '.svg': 'image/svg+xml', '.png': 'image/png', '.json': 'application/json',
};
const served = { changed: new Map(), missing: [], siteJson: null, requests: [] };
function handle(request, response) {
  const name = decodeURIComponent(new URL(request.url, 'http://x').pathname);
  served.requests.push(name);
  const headers = { 'Access-Control-Allow-Origin': '*' };
  if (name === '/site.json') {
    if (served.siteJson === null) return response.writeHead(404, headers).end();
    return response.writeHead(200, { ...headers, 'Content-Type': 'application/json' }).end(served.siteJson);
  }
  const path = name.startsWith('/anims/') ? join(samples, name.slice('/anims/'.length)) : join(site, name);
  const file = path.endsWith('/') ? join(path, 'index.html') : path;
  if ((!file.startsWith(site) && !file.startsWith(samples)) || !existsSync(file)) {
    if (!name.startsWith('/anims/')) served.missing.push(name);
    return response.writeHead(404, headers).end();
  }
  const relative = file.slice(site.length + 1);
  const body = served.changed.has(relative) ? served.changed.get(relative)(readFileSync(file)) : readFileSync(file);
  response.writeHead(200, { ...headers, 'Content-Type': types[extname(file)] ?? 'application/octet-stream' });
  response.end(body);
}
let server = null;
const sockets = new Set();
let port = 0;
async function serve() {
  server = createServer(handle);
  server.on('connection', (socket) => {
    sockets.add(socket);
    socket.on('close', () => sockets.delete(socket));
  });
  await new Promise((done) => server.listen(port, '127.0.0.1', done));
  port = server.address().port;
}
// The network taken away: nothing listens on the port any more.
async function unplug() {
  const closed = new Promise((done) => server.close(done));
  for (const socket of sockets) socket.destroy();
  await closed;
}
await serve();
const origin = `http://127.0.0.1:${port}/`;

const browser = await openBrowser(kind, executable);
const pageErrors = [];
browser.onPageError((text) => pageErrors.push(text));

const until = (what, condition, timeoutMs) => waitFor(browser, what, condition, timeoutMs);
const idle = () => until('the program to wait for a key', 'window.movarix && (s => s.running && s.waiting)(movarix.state())');
const state = () => browser.evaluate('movarix.state()');
async function open(query = '') {
  await browser.navigate(origin + query);
  await idle();
}
const press = (names) => browser.press(names);
const canvas = () => browser.evaluate(`(() => {
  const canvas = document.getElementById('screen');
  const data = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
  let sum = 0;
  for (let at = 0; at < data.length; at += 1) sum = (sum * 31 + data[at]) >>> 0;
  return canvas.width + 'x' + canvas.height + ':' + sum;
})()`);
const playing = () => until('playback', '(() => movarix.trace().includes(" mode 13"))()');

try {
  // --- The manifest, the icons, the favicon: nothing the page asks for is missing.
  await open('?trace');
  if (browser.can.install) {
    const { errors: manifestErrors, url: manifestUrl } = await browser.cdp('Page.getAppManifest');
    check('the page has a manifest that the browser reads without an error',
      manifestUrl.endsWith('manifest.webmanifest') && manifestErrors.length === 0, JSON.stringify(manifestErrors));
    const { installabilityErrors } = await browser.cdp('Page.getInstallabilityErrors');
    check('the browser finds the page installable', installabilityErrors.length === 0, JSON.stringify(installabilityErrors));
  }
  const manifest = JSON.parse(readFileSync(join(site, 'manifest.webmanifest'), 'utf8'));
  const iconsThere = manifest.icons.every((icon) => existsSync(join(site, icon.src)));
  check('the manifest names the page, its icons (all in the site) and its FLI files',
    manifest.name === 'Movarix' && iconsThere &&
    manifest.file_handlers.some((handler) => Object.keys(handler.accept).includes('video/x-flic')));
  const favicon = await browser.evaluate(`fetch(document.querySelector('link[rel=icon]').href).then((r) => r.status)`);
  check('the favicon is there', favicon === 200, `status ${favicon}`);

  // --- Offline: the service worker has kept the site after one visit.
  await until('the service worker to hold the page', 'navigator.serviceWorker.controller !== null', 30000);
  const online = await canvas();
  await unplug();
  const offlineStart = Date.now();
  await open('?trace');
  const offlineMs = Date.now() - offlineStart;
  const offline = await state();
  check(`with no network the page starts from what it kept (${offlineMs} ms to the main screen)`,
    offline.running && online === (await canvas()), `${JSON.stringify(offline.notices)}`);
  await press('down enter');
  await playing();
  check('with no network a bundled sample plays', true);
  console.log(`     kept: ${(await browser.evaluate(`caches.keys().then((names) => caches.open(names[0]))
    .then((cache) => cache.keys()).then((requests) => requests.map((r) => new URL(r.url).pathname).join(' '))`))}`);

  // --- A new build: the first start after it still runs the old one (from
  // what was kept), and the next start runs the new one.
  await serve();
  const marker = '/* a new build */';
  served.changed.set('page.css', (body) => Buffer.concat([body, Buffer.from(`\n${marker}\n`)]));
  served.changed.set('service-worker.js', (body) => Buffer.from(body.toString().replace(/const Version = '[0-9a-f]+'/, "const Version = 'newbuild'")));
  await open();
  await until('the new build to be kept', `caches.keys().then((names) => names.includes('movarix-newbuild') && names.length === 1)`, 30000);
  await open();
  const css = await browser.evaluate(`Array.from(document.styleSheets).some((sheet) => sheet.href.endsWith('page.css') &&
    Array.from(sheet.cssRules).length > 0) && fetch('page.css').then((r) => r.text())`);
  check('a new build replaces the old one at the next start, and the old one is dropped', css.includes(marker));
  served.changed.clear();

  // --- Opened from a link: the file plays at once, then the browser opens on it.
  await browser.navigate(origin + '?trace&open=anims/PLASMA.FLI');
  await playing();
  const quiet = (notices) => notices.every((text) => text === 'Loading\u2026' || text.startsWith('Drop a folder'));
  const linked = await state();
  check('?open= of a file on the site plays it at once as drive A:', quiet(linked.notices), JSON.stringify(linked.notices));
  await press('space');
  await idle();
  const listed = await browser.evaluate('movarix.trace()');
  check('a key ends it and the browser takes keys again', /mode 03[^]*$/.test(listed.slice(listed.lastIndexOf(' mode 13'))));

  const sentences = [
    ['anims/NOTHERE.FLI', 'NOTHERE.FLI could not be fetched: the server answered 404.'],
    [`http://localhost:${port}/anims/PLASMA.FLI`, `http://localhost:${port}/anims/PLASMA.FLI is not on this site or a place it opens files from, so it was not fetched.`],
    ['javascript:alert(1)', 'javascript:alert(1) is not on this site or a place it opens files from, so it was not fetched.'],
  ];
  for (const [address, sentence] of sentences) {
    await open('?open=' + encodeURIComponent(address));
    const refused = await state();
    check(`?open=${address} says so in one sentence and the program starts as usual`,
      refused.running && refused.notices.includes(sentence), JSON.stringify(refused.notices));
  }
  served.siteJson = JSON.stringify({ open_from: [`http://localhost:${port}/anims/`] });
  await browser.navigate(origin + '?trace&open=' + encodeURIComponent(`http://localhost:${port}/anims/MORE/STARS.FLI`));
  await playing();
  check('?open= of a place the site lists in site.json plays the file', quiet((await state()).notices));
  served.siteJson = JSON.stringify({ open_from: [`http://localhost:${port}/anims/MORE/`] });
  await open('?open=' + encodeURIComponent(`http://localhost:${port}/anims/PLASMA.FLI`));
  check('a place outside the listed folder is not fetched', (await state()).notices.some((text) => text.includes('was not fetched')));
  served.siteJson = null;

  // --- The screen alone, for an <iframe>.
  await open('?embed=1');
  const bar = await browser.evaluate(`getComputedStyle(document.getElementById('bar')).display`);
  const box = await browser.evaluate(`(() => { const r = document.getElementById('screen').getBoundingClientRect(); return [r.width, r.height]; })()`);
  check('?embed=1 shows the screen alone, at 4:3', bar === 'none' && Math.abs(box[0] * 3 - box[1] * 4) <= 4, `${bar} ${box}`);

  // --- The installed page, handed a file by the desktop.
  const scratch = mkdtempSync(join(tmpdir(), 'movarix-app-'));
  try {
    const handed = join(scratch, 'Handed Over.fli');
    copyFileSync(join(samples, 'PLASMA.FLI'), handed);
    let launchedTarget = null;
    if (!browser.can.install) {
      console.log(`skip the installed page's file handlers: ${kind} installs no pages`);
    } else {
      try {
        await browser.cdp('PWA.install', { manifestId: origin });
        ({ targetId: launchedTarget } = await browser.cdp('PWA.launchFilesInApp', { manifestId: origin, files: [handed] })
          .then((result) => ({ targetId: result.targetIds[0] })));
      } catch (error) {
        console.log(`skip the installed page's file handlers: this Chromium cannot install a page headless (${error.message})`);
      }
    }
    if (launchedTarget) {
      // The manifest asks for the window the page already has (focus-existing):
      // the page takes the files, and the program starts afresh on the first.
      await until('the handed file to play', `(() => { const s = movarix.state();
        return s.picture.width === 320 && s.notices.some((text) => text.startsWith('Drive A: now holds 1 file')); })()`);
      check('a file the desktop hands the installed page becomes drive A: and plays at once', true);
      await press('space');
      await idle();
      check('a key ends it and the browser comes back', (await state()).picture.width === 720);
    }
  } finally {
    rmSync(scratch, { recursive: true, force: true });
  }

  const missing = served.missing.filter((name) => name !== '/site.json');
  check('nothing the page asked for was missing', missing.length === 0, missing.join(' '));
  check('no error in the page', pageErrors.length === 0, pageErrors.join('; '));
} catch (error) {
  check('the web app tests ran to the end', false, error.stack);
} finally {
  await browser.close();
  server.close();
  for (const socket of sockets) socket.destroy();
}
if (failures.length > 0) {
  console.log(`web app tests failed: ${failures.join(', ')}`);
  process.exit(1);
}
console.log('web app tests passed');
