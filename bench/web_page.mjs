// What the web page costs, measured in headless Chromium: the time from
// opening the page to its first picture and to the main screen waiting for a
// key, the processor time of the page's renderer while it waits for a key,
// while it plays and while its tab is hidden, and the size of the site. As
// the bound for playing: the same animation as a GIF (flidump --gif), shown
// by the browser itself in a page of its own at the size the screen had.
//
//   scripts/build_web.sh && node bench/web_page.mjs build-web/site [FLIDUMP]
//
// FLIDUMP is the native build's flidump (build/tools/flidump/flidump).
import { execFileSync } from 'node:child_process';
import { mkdtempSync, readdirSync, readFileSync, rmSync, statSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { createServer } from 'node:http';
import { extname, join, resolve } from 'node:path';
import { gzipSync } from 'node:zlib';
import { Browser } from '../tests/web/devtools.mjs';

const site = resolve(process.argv[2] ?? 'build-web/site');
const seconds = Number(process.env.SECONDS_EACH ?? 10);
const flidump = resolve(process.argv[3] ?? 'build/tools/flidump/flidump');
const scratch = mkdtempSync(join(tmpdir(), 'web_page.'));
execFileSync(flidump, ['--gif', join(scratch, 'plasma.gif'), 'samples/PLASMA.FLI']);
const gif = readFileSync(join(scratch, 'plasma.gif'));
rmSync(scratch, { recursive: true });
// The GIF on a black page, centred at the size given (w and h, CSS pixels),
// each of its pixels a block as on the program's screen.
function gifPage(url) {
  const width = Number(url.searchParams.get('w')) || 640;
  const height = Number(url.searchParams.get('h')) || 480;
  return '<!doctype html><html><body style="margin:0;height:100vh;background:#000;display:flex;' +
    'align-items:center;justify-content:center"><img src="plasma.gif" alt="" style="width:' + width +
    'px;height:' + height + 'px;image-rendering:pixelated"></body></html>';
}
const types = { '.html': 'text/html', '.js': 'text/javascript', '.css': 'text/css', '.wasm': 'application/wasm' };
const server = createServer((request, response) => {
  const url = new URL(request.url, 'http://x');
  const name = decodeURIComponent(url.pathname);
  if (name === '/gif-bound/') return response.writeHead(200, { 'Content-Type': 'text/html' }).end(gifPage(url));
  if (name === '/gif-bound/plasma.gif') return response.writeHead(200, { 'Content-Type': 'image/gif' }).end(gif);
  const file = join(site, name.endsWith('/') ? name + 'index.html' : name);
  if (!file.startsWith(site)) return response.writeHead(404).end();
  try {
    const body = readFileSync(file);
    response.writeHead(200, { 'Content-Type': types[extname(file)] ?? 'application/octet-stream' });
    response.end(body);
  } catch {
    response.writeHead(404).end();
  }
});
await new Promise((done) => server.listen(0, '127.0.0.1', done));
const origin = `http://127.0.0.1:${server.address().port}/`;

const sleep = (ms) => new Promise((done) => setTimeout(done, ms));
const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const browser = await Browser.launch('/usr/bin/chromium');
await browser.page('Runtime.enable');
await browser.page('Network.enable');
await browser.page('Network.setCacheDisabled', { cacheDisabled: true });

async function until(condition) {
  for (;;) {
    try {
      const value = await browser.evaluate(condition);
      if (value) return value;
    } catch {
      // The page is still loading.
    }
    await sleep(5);
  }
}

// Processor time of the renderers, in seconds, as the browser counts it.
async function rendererSeconds() {
  const { processInfo } = await browser.send('SystemInfo.getProcessInfo');
  return processInfo.filter((process) => process.type === 'renderer').reduce((sum, process) => sum + process.cpuTime, 0);
}

async function cpuShare(what) {
  const before = await rendererSeconds();
  const began = Date.now();
  await sleep(seconds * 1000);
  const share = (await rendererSeconds() - before) / ((Date.now() - began) / 1000);
  console.log(`${what}: ${(share * 100).toFixed(1)} % of one core (${seconds} s)`);
}

// Loads from an empty cache: the first picture, and the main screen waiting for a key.
const firstPicture = [];
const ready = [];
for (let run = 0; run < 5; run += 1) {
  await browser.page('Page.navigate', { url: origin });
  const times = await until('window.movarix && movarix.state().waiting && movarix.state().firstPresentMs');
  firstPicture.push(times);
  ready.push(await browser.evaluate('performance.now()'));
}
console.log(`load, empty cache, from 127.0.0.1: first picture ${median(firstPicture).toFixed(0)} ms, ` +
  `main screen waiting for a key by ${median(ready).toFixed(0)} ms (medians of 5)`);

await cpuShare('waiting for a key on the main screen');
const key = async (code, name, vk) => {
  await browser.page('Input.dispatchKeyEvent', { type: 'keyDown', code, key: name, windowsVirtualKeyCode: vk });
  await browser.page('Input.dispatchKeyEvent', { type: 'keyUp', code, key: name, windowsVirtualKeyCode: vk });
};
await key('ArrowDown', 'ArrowDown', 40);
await key('ArrowDown', 'ArrowDown', 40);
await key('Enter', 'Enter', 13);
await sleep(500);
await cpuShare('playing PLASMA.FLI');
// The same while the page records it (Ctrl+Shift+F12 starts and stops),
// and the size of the recording it downloads.
const recordKey = async (type) => browser.page('Input.dispatchKeyEvent',
  { type, code: 'F12', key: 'F12', windowsVirtualKeyCode: 123, modifiers: 2 | 8 });
await recordKey('keyDown');
await recordKey('keyUp');
await until('movarix.recording()');
await cpuShare('playing PLASMA.FLI and recording it');
await recordKey('keyDown');
await recordKey('keyUp');
const recordedBytes = await until('movarix.lastRecording().then((text) => text && atob(text).length)');
console.log(`the recording of ${seconds} s: ${recordedBytes} bytes`);
const shown = JSON.parse(await browser.evaluate(
  'JSON.stringify({ w: parseFloat(document.getElementById("screen").style.width), ' +
  'h: parseFloat(document.getElementById("screen").style.height) })'));
// Another tab in front hides this one.
const { targetId } = await browser.send('Target.createTarget', { url: 'about:blank' });
await sleep(500);
console.log(`hidden: ${await browser.evaluate('document.hidden')}`);
await cpuShare('playing, its tab hidden');
await browser.send('Target.closeTarget', { targetId });
await browser.page('Page.navigate', { url: `${origin}gif-bound/?w=${shown.w}&h=${shown.h}` });
await until('document.images.length === 1 && document.images[0].complete');
await sleep(500);
await cpuShare(`PLASMA.FLI as a GIF, ${shown.w}x${shown.h} on the page`);
await browser.close();
server.close();

let total = 0;
let compressed = 0;
const rows = [];
for (const name of readdirSync(site).sort()) {
  const bytes = readFileSync(join(site, name));
  total += statSync(join(site, name)).size;
  compressed += gzipSync(bytes, { level: 9 }).length;
  rows.push(`${name} ${bytes.length}`);
}
console.log(`site: ${total} bytes, ${compressed} gzipped file by file (${rows.join(', ')})`);
