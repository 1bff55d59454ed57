// The web page in a headless browser, against the headless host of the
// native build: the same key script must give the same pixels, a folder
// chosen on the page must list as the same tree does on Linux, and the
// page's playback must keep the headless host's frame times.
//
//   node tests/web/page_tests.mjs SITE_DIR MOVARIX_BINARY SAMPLES_DIR [chromium|firefox]
//
// Chromium by default; Firefox needs node's WebSocket client (node 20:
// --experimental-websocket). Skips (status 0, with a line that says so)
// when that browser is not installed.
import { execFileSync, spawnSync } from 'node:child_process';
import { copyFileSync, existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync, truncateSync, writeFileSync } from 'node:fs';
import { createServer } from 'node:http';
import { tmpdir } from 'node:os';
import { extname, join, resolve } from 'node:path';
import { crc32 } from 'node:zlib';
import { findBrowser, openBrowser, waitFor } from './drivers.mjs';

const [site, binary, samples] = process.argv.slice(2, 5).map((path) => resolve(path));
const kind = process.argv[5] ?? 'chromium';
const RetracePeriodMs = 14.268123;
const RetracePeriodNs = 14268123;
const TimerSlackMs = 2;
const executable = findBrowser(kind);
if (!executable) {
  console.log(`web page tests skipped: no ${kind} (Debian package ${kind === 'firefox' ? 'firefox-esr' : 'chromium'})`);
  process.exit(0);
}
console.log(`web page tests in ${kind}`);

const scratch = mkdtempSync(join(tmpdir(), 'movarix-web-'));
const failures = [];
function check(name, ok, detail = '') {
  console.log(`${ok ? 'ok  ' : 'FAIL'} ${name}${ok || !detail ? '' : ': ' + detail}`);
  if (!ok) failures.push(name);
}

// --- The site, served as any static server would.
const types = { '.html': 'text/html', '.js': 'text/javascript', '.css': 'text/css', '.wasm': 'application/wasm' };
// Under /altered/ the same site is served with a program that does not match its digest.
const server = createServer((request, response) => {
  let name = decodeURIComponent(new URL(request.url, 'http://x').pathname);
  const altered = name.startsWith('/altered/');
  if (altered) name = name.slice('/altered'.length);
  const path = join(site, name);
  const file = path.endsWith('/') ? join(path, 'index.html') : path;
  if (!file.startsWith(site) || !existsSync(file)) {
    response.writeHead(404).end();
    return;
  }
  let body = readFileSync(file);
  if (altered && file.endsWith('.wasm')) {
    body = Buffer.from(body);
    body[body.length - 1] ^= 1;
  }
  response.writeHead(200, { 'Content-Type': types[extname(file)] ?? 'application/octet-stream' });
  response.end(body);
});
await new Promise((done) => server.listen(0, '127.0.0.1', done));
const origin = `http://127.0.0.1:${server.address().port}/`;

// --- The headless host: a key script run in the samples folder with the
// page's drives, C: the samples and A: a folder (empty until a drop).
let runs = 0;
mkdirSync(join(scratch, 'empty'));
function headless(script, driveA = join(scratch, 'empty')) {
  const out = join(scratch, `headless-${runs++}`);
  mkdirSync(out);
  const result = spawnSync(binary, [], {
    cwd: samples,
    env: {
      ...process.env, MOVARIX_VIDEO: 'headless', MOVARIX_KEYS: script, MOVARIX_SNAPSHOTS: out,
      MOVARIX_TRACE: join(out, 'trace.txt'), MOVARIX_DRIVES: `C=${samples};A=${driveA}`,
    },
    encoding: 'utf8',
    timeout: 60000,
  });
  if (result.status !== 0) throw new Error(`headless run of "${script}" ended with ${result.status}: ${result.stderr}`);
  return out;
}

// A PNG's pixels as RGB bytes, read by ImageMagick.
function pngPixels(path) {
  const [width, height] = execFileSync('identify', ['-format', '%w %h', path], { encoding: 'utf8' }).split(' ').map(Number);
  return { width, height, rgb: execFileSync('convert', [path, '-depth', '8', 'rgb:-'], { maxBuffer: 1 << 26 }) };
}

// An animated PNG as Pillow reads it: its size and each picture's delay in
// milliseconds; with a picture's number, that picture as the canvas is read.
function readPillow(path, picture = -1) {
  const script = `
import base64, json, sys
from PIL import Image, ImageSequence
image = Image.open(sys.argv[1])
if int(sys.argv[2]) < 0:
    durations = [frame.info.get('duration') for frame in ImageSequence.Iterator(image)]
    print(json.dumps({'size': image.size, 'durations': durations}))
else:
    image.seek(int(sys.argv[2]))
    rgba = image.convert('RGBA')
    print(json.dumps({'width': rgba.width, 'height': rgba.height, 'rgba': base64.b64encode(rgba.tobytes()).decode()}))
`;
  const python = existsSync('/usr/bin/python3') ? '/usr/bin/python3' : 'python3';
  return JSON.parse(execFileSync(python, ['-c', script, path, String(picture)], { encoding: 'utf8', maxBuffer: 1 << 26 }));
}

// The trace's presents, as { ms, crc }.
function presentsOf(trace) {
  return trace.split('\n').filter((line) => line.includes(' present ')).map((line) => {
    const [us, , crc] = line.split(' ');
    return { ms: Number(us) / 1000, crc };
  });
}

// Marks each present after which the page went a retrace or more without
// running a timer. The canvas shows the trace's presents one for one while
// an animation plays, so the last ones of each belong together; when their
// clocks do not keep one offset, nothing is marked.
function markStalls(presents, shows) {
  const count = Math.min(presents.length, shows.length);
  const pairs = presents.slice(-count).map((present, i) => ({ present, show: shows[shows.length - count + i] }));
  const offsets = pairs.map(({ present, show }) => show.ms - present.ms).sort((a, b) => a - b);
  const offset = offsets[Math.floor(offsets.length / 2)];
  if (!pairs.every(({ present, show }) => Math.abs(show.ms - present.ms - offset) < 1)) return;
  for (const { present, show } of pairs) present.stalled = show.stall > RetracePeriodMs;
}

// --- The page.
const browser = await openBrowser(kind, executable);
const pageErrors = [];
// The refusal of the damaged program under /altered/ is meant; Firefox also
// reports it on the page's console.
browser.onPageError((text) => {
  if (!/integrity attribute match the content of the subresource at .*\/altered\/movarix\.wasm/.test(text)) pageErrors.push(text);
});
// On every page, before its own script: when each picture was put on a
// canvas, and the longest the page went without running a timer up to it.
// A picture shown after such a stall came late because the machine was
// busy, not because of the program's pace.
await browser.addInitScript(`(() => {
  const probe = window.movarixTestProbe = { shows: [], worst: 0, last: performance.now() };
  const tick = () => {
    const now = performance.now();
    probe.worst = Math.max(probe.worst, now - probe.last);
    probe.last = now;
    setTimeout(tick, 1);
  };
  tick();
  const put = CanvasRenderingContext2D.prototype.putImageData;
  CanvasRenderingContext2D.prototype.putImageData = function (...args) {
    const now = performance.now();
    probe.shows.push({ ms: now, stall: Math.max(probe.worst, now - probe.last) });
    if (probe.shows.length > 4000) probe.shows.splice(0, 2000);
    probe.worst = 0;
    return put.apply(this, args);
  };
})()`);

const until = (what, condition, timeoutMs) => waitFor(browser, what, condition, timeoutMs);

// Idle as the headless host means it: the program waits for a key, none is
// queued, and the screen has stood still for a few retraces.
const idle = () => until('the program to wait for a key',
  'window.movarix && (s => s.running && s.waiting)(movarix.state())');

// Keys as the browser sends them, by the names of the key scripts.
const press = (names) => browser.press(names);

// What the canvas shows, as its backing store holds it; an expression may
// make the read wait for a moment (null: not yet).
async function canvasPixels(ready = 'true') {
  return until('the canvas', `(() => {
    if (!(${ready})) return null;
    const trace = movarix.trace();
    const canvas = document.getElementById('screen');
    const data = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
    let text = '';
    for (let at = 0; at < data.length; at += 0x8000) text += String.fromCharCode.apply(null, data.subarray(at, at + 0x8000));
    const shows = window.movarixTestProbe ? movarixTestProbe.shows.slice(-2000) : [];
    return { width: canvas.width, height: canvas.height, state: movarix.state(), trace, shows, rgba: btoa(text) };
  })()`);
}

// Pixel for pixel: each of the snapshot's pixels is a whole block of the canvas.
function samePicture(name, shown, snapshot) {
  const { width, height, rgb } = pngPixels(snapshot);
  const kx = shown.width / width;
  const ky = shown.height / height;
  if (!Number.isInteger(kx) || !Number.isInteger(ky)) {
    check(name, false, `canvas ${shown.width}x${shown.height} is no whole multiple of ${width}x${height}`);
    return;
  }
  const rgba = Buffer.from(shown.rgba, 'base64');
  let differing = 0;
  let first = '';
  for (let y = 0; y < shown.height; y += 1) {
    for (let x = 0; x < shown.width; x += 1) {
      const at = (y * shown.width + x) * 4;
      const from = (Math.floor(y / ky) * width + Math.floor(x / kx)) * 3;
      if (rgba[at] !== rgb[from] || rgba[at + 1] !== rgb[from + 1] || rgba[at + 2] !== rgb[from + 2]) {
        if (differing++ === 0) first = `first at ${x},${y}`;
      }
    }
  }
  check(`${name} (${width}x${height} at ${kx}x${ky})`, differing === 0, `${differing} pixels differ, ${first}`);
}

async function open(query = '') {
  await browser.navigate(origin + query);
  await idle();
}

try {
  // The main screen, and the browser after a few keys ("." and Enter included).
  await open('?trace');
  const main = await canvasPixels();
  samePicture('main screen', main, join(headless('snap=main esc'), 'main.png'));
  const ownTexts = ['Loading\u2026', 'Drop a folder or .FLI files here for drive A:.'];
  check('the program checked its own file and its drives and said nothing',
    main.state.notices.every((text) => ownTexts.includes(text)), main.state.notices.join(' | '));
  const browsing = 'enter down period down down';
  await press(browsing);
  await idle();
  samePicture('browser after a few keys', await canvasPixels(), join(headless(`${browsing} snap=browse esc`), 'browse.png'));

  // A playing frame: what the canvas shows, found by its CRC in the
  // headless host's trace of the same keys, and snapped there.
  const play = 'up enter';
  await press(play);
  await until('playback', '(() => movarix.trace().includes(" mode 13"))()');
  // The picture and the trace that says which frame it is, read together;
  // on a busy machine, read again later until enough frames came with the
  // page running on time.
  let playing;
  let webPresents;
  const playedFor = Date.now();
  do {
    await new Promise((done) => setTimeout(done, 3000));
    playing = await canvasPixels();
    webPresents = presentsOf(playing.trace.slice(playing.trace.lastIndexOf(' mode 13')));
    markStalls(webPresents, playing.shows);
  } while (webPresents.filter((present, i) => i > 0 && !present.stalled && !webPresents[i - 1].stalled).length < 40 &&
           Date.now() - playedFor < 24000);
  const webTrace = playing.trace;
  const shownCrc = webPresents[webPresents.length - 1].crc;
  const full = readFileSync(join(headless(`${browsing} ${play} wait=30 esc esc`), 'trace.txt'), 'utf8');
  const headlessPresents = presentsOf(full.slice(full.indexOf(' mode 13')));
  const index = headlessPresents.findIndex((present) => present.crc === shownCrc);
  check('the playing frame is one the headless host shows', index >= 0, `present ${shownCrc} not in its trace`);
  if (index >= 0) {
    const from = headlessPresents[index].ms;
    // The player decodes a frame just after a retrace and looks for a key
    // right after that; the next retrace shows it. So a snapshot due a
    // retrace and a half before the frame is shown is of that frame.
    const due = (headlessPresents[index].ms - 1.5 * RetracePeriodMs) / 1000;
    const snaps = headless(`${browsing} ${play} wait=${due.toFixed(6)} snap=play esc esc`);
    const idx = readFileSync(join(snaps, 'play.idx'));
    const pal = readFileSync(join(snaps, 'play.pal'));
    const snapCrc = ((crc32(pal, crc32(idx)) ^ 0x13) >>> 0).toString(16).toUpperCase().padStart(8, '0');
    check('the headless snapshot is of that frame', snapCrc === shownCrc, `${snapCrc} against ${shownCrc}`);
    samePicture('a playing frame', playing, join(snaps, 'play.png'));
  }

  // Pacing: from the first frame on, each frame the page showed came when
  // the headless host shows it, within a retrace.
  if (process.env.MOVARIX_WEB_KEEP) writeFileSync(join(scratch, 'web-trace.txt'), webTrace);
  // Frame times: from each frame the page showed to the next, against the
  // same two frames in the headless host's trace. The page also shows what
  // the program draws on the way (a palette half loaded), which the
  // headless host's clock, standing still while the program works, never
  // does: those have no match. Each frame lasts whole retraces, and where in
  // a retrace the two clocks' ticks fall differs, so a frame may last one
  // retrace more or less than its twin; the timers of the browser add their
  // fraction of a millisecond. The page runs on a real clock on a machine
  // that may be busy, and a frame the browser could not show in time makes
  // one frame long and the next short: the two together keep the time of
  // their twins, and so both keep the program's pace. Nearly every frame,
  // not each, must keep its time.
  const durations = [];
  let searchFrom = 0;
  let previous = null;
  for (const present of webPresents) {
    const at = headlessPresents.findIndex((other, i) => i >= searchFrom && other.crc === present.crc);
    if (at < 0) continue;
    searchFrom = at + 1;
    if (previous && previous.at === at - 1 && !present.stalled && !previous.stalled) {
      durations.push({ at, web: present.ms - previous.ms, headless: headlessPresents[at].ms - headlessPresents[at - 1].ms });
    }
    previous = { at, ms: present.ms, stalled: present.stalled };
  }
  const within = (web, headless) => Math.abs(web - headless) <= RetracePeriodMs + TimerSlackMs;
  // A frame shown late and the one after it, shown on time again.
  const caughtUp = (first, second) => first && second && second.at === first.at + 1 &&
    first.web > first.headless && second.web < second.headless &&
    within(first.web + second.web, first.headless + second.headless);
  const kept = durations.filter(({ web, headless }, i) =>
    within(web, headless) || caughtUp(durations[i], durations[i + 1]) || caughtUp(durations[i - 1], durations[i])).length;
  const heldUp = webPresents.filter((present) => present.stalled).length;
  check(`pacing: ${kept} of ${durations.length} frame times within a retrace of the headless host's` +
    (heldUp ? ` (frames next to ${heldUp} the busy page held up left out)` : ''),
    durations.length >= 30 && kept >= 0.9 * durations.length,
    durations.map(({ web, headless }) => `${web.toFixed(1)}/${headless.toFixed(1)}`).join(' '));

  // A recording: Ctrl+Shift+F12 starts it and stops it, and the page
  // downloads an animated PNG. Read back by Pillow, each picture starts when
  // the trace says the machine showed it (in the retrace that showed it, as
  // the trace's microseconds tell it, to the file's ten-thousandths), and a
  // picture of it is the headless host's.
  await press('ctrlshiftf12');
  await until('the recording to start', 'movarix.recording()');
  await new Promise((done) => setTimeout(done, 3000));
  await press('ctrlshiftf12');
  const recorded = Buffer.from(await until('the saved recording', 'movarix.lastRecording()'), 'base64');
  const recordedPath = join(scratch, 'recording.png');
  writeFileSync(recordedPath, recorded);
  const recordingTrace = await browser.evaluate('movarix.trace()');
  const startLine = recordingTrace.lastIndexOf(' record start ');
  const [startUs, stopUs] = [/ record start (\d+)/, / record stop (\d+)/].map((pattern) =>
    Number(recordingTrace.slice(startLine).match(pattern)?.[1] ?? NaN));
  const decoded = readPillow(recordedPath);
  check('the recording is a 320x200 animation that Pillow reads', decoded.size[0] === 320 && decoded.size[1] === 200 &&
    decoded.durations.length > 10, `${decoded.size} with ${decoded.durations.length} pictures`);
  // The retrace that showed a picture, to the nanosecond: one of two when
  // the trace's microsecond holds the start of one.
  const retracesOf = (us) => [Math.floor((us * 1000) / RetracePeriodNs), Math.floor((us * 1000 + 999) / RetracePeriodNs)];
  const firstNs = retracesOf(startUs)[1] * RetracePeriodNs;
  const expected = [];
  for (const present of presentsOf(recordingTrace.slice(startLine))) {
    const us = Math.round(present.ms * 1000);
    if (us > stopUs) break;
    expected.push({ retraces: retracesOf(us), crc: present.crc });
  }
  // One shown in the starting retrace took the first picture's place.
  while (expected.length > 0 && expected[0].retraces[0] * RetracePeriodNs <= firstNs) expected.shift();
  const stopNs = retracesOf(stopUs)[1] * RetracePeriodNs;
  // A picture shown in the stopping retrace stood for no time.
  while (expected.length > 0 && expected[expected.length - 1].retraces[0] * RetracePeriodNs >= stopNs) expected.pop();
  let atMs = 0;
  const misses = [];
  decoded.durations.forEach((ms, index) => {
    if (index > 0) {
      const present = expected[index - 1];
      const fits = present && present.retraces.some((retrace) =>
        Math.abs((retrace * RetracePeriodNs - firstNs) / 1e6 - atMs) <= 0.051);
      if (!fits) misses.push(`picture ${index} at ${atMs.toFixed(4)} ms`);
    }
    atMs += ms;
  });
  check(`the recording's ${decoded.durations.length} pictures start when the machine showed them`,
    decoded.durations.length === expected.length + 1 && misses.length === 0,
    `${expected.length + 1} presents; ${misses.slice(0, 5).join(', ')}`);
  check('the recording lasts from its start to its stop by the machine\'s clock',
    Math.abs(atMs - (stopNs - firstNs) / 1e6) <= 0.051, `${atMs.toFixed(4)} ms against ${((stopNs - firstNs) / 1e6).toFixed(4)}`);
  const pick = expected.findIndex((present, i) => i >= expected.length / 2 &&
    headlessPresents.some((other) => other.crc === present.crc));
  if (pick >= 0) {
    const at = headlessPresents.find((other) => other.crc === expected[pick].crc);
    const snaps = headless(`${browsing} ${play} wait=${((at.ms - 1.5 * RetracePeriodMs) / 1000).toFixed(6)} snap=rec esc esc`);
    const snapCrc = ((crc32(readFileSync(join(snaps, 'rec.pal')), crc32(readFileSync(join(snaps, 'rec.idx')))) ^ 0x13) >>> 0)
      .toString(16).toUpperCase().padStart(8, '0');
    check('the headless snapshot is of the recorded picture', snapCrc === expected[pick].crc, `${snapCrc} against ${expected[pick].crc}`);
    const frame = readPillow(recordedPath, pick + 1);
    samePicture('a recorded picture', frame, join(snaps, 'rec.png'));
  } else {
    check('a recorded picture is one the headless host shows', false);
  }

  // The recorder's edges, fed small pictures (grey levels) at machine times
  // in nanoseconds, all at once so that nothing the program shows comes
  // between: each case gives the pictures' delays in milliseconds and their
  // grey levels as Pillow reads them back.
  const recorderCases = [
    { name: 'a picture that stood longer than one delay says is continued by one that changes nothing',
      feed: 'begin(10, 1000); add(20, 1000 + 8.00005e9); stop(1000 + 9e9)', delays: [8000, 0.1, 999.9], greys: [10, 10, 20] },
    { name: 'of pictures shown in one retrace the last stands; one like it lengthens it; one shown as it stops is left out',
      feed: 'begin(10, 0); add(20, 0); add(20, 5e6); add(30, 20e6); add(40, 20e6); stop(20e6)', delays: [20], greys: [20] },
    { name: 'delays kept against their running total',
      feed: 'begin(0, 0); for (let k = 1; k < 30; k++) add(k, Math.round(k * 14268123 / 3)); stop(30 * 14268123 / 3)',
      delays: Array.from({ length: 30 }, (_, k) =>
        (Math.round(Math.round((k + 1) * 14268123 / 3) / 1e5) - Math.round(Math.round(k * 14268123 / 3) / 1e5)) / 10),
      greys: Array.from({ length: 30 }, (_, k) => k) },
    { name: 'a recording stops at a minute, and says so', feed: 'begin(10, 0); add(20, 10e9); add(30, 61e9)',
      delays: [10000, 50000], greys: [10, 20], says: 'The recording stopped at its limit of a minute' },
    { name: 'a start and a stop in one retrace give one picture of no time', feed: 'begin(10, 7); stop(7)', delays: [0], greys: [10] },
  ];
  for (const { name, feed, delays, greys, says } of recorderCases) {
    const before = await browser.evaluate('movarix.lastRecording()');
    await browser.evaluate(`(() => {
      const grey = (level) => new Uint8Array(32 * 20 * 4).map((_, at) => (at % 4 === 3 ? 255 : level));
      const begin = (level, ns) => beginRecording(grey(level), 32, 20, ns, 5, 6);
      const add = (level, ns) => recordPicture(grey(level), 32, 20, ns, 5, 6);
      const stop = (ns) => finishRecording(ns);
      ${feed};
    })()`);
    const file = join(scratch, 'recorder.png');
    writeFileSync(file, Buffer.from(await until(name, `movarix.lastRecording().then((text) => text !== ${JSON.stringify(before)} && text)`), 'base64'));
    const { durations } = readPillow(file);
    const levels = durations.map((_, index) => Buffer.from(readPillow(file, index).rgba, 'base64')[0]);
    const status = await browser.evaluate('document.getElementById("status").textContent');
    check(`recorder: ${name}`, durations.length === delays.length && durations.every((ms, i) => Math.abs(ms - delays[i]) < 1e-6) &&
      levels.join() === greys.join() && (!says || status.startsWith(says)),
      `delays ${durations.join(' ')}, greys ${levels.join(' ')}: ${status}`);
  }

  // The keys of the PC around the program: Pause stops the machine, the
  // title says so and nothing is shown; Pause again shows one picture;
  // Ctrl+F12 saves what the canvas shows at its own size and 4:3 shape;
  // any other key goes on, and none of them reaches the program, whose
  // playback would end at a key.
  await press('pause');
  await until('the pause', 'movarix.state().paused');
  const pausedAt = await browser.evaluate('movarix.state()');
  check('the title says that the machine is paused', pausedAt.title === 'Movarix - paused', pausedAt.title);
  await new Promise((done) => setTimeout(done, 700));
  const stood = await browser.evaluate('movarix.state()');
  check('nothing is shown while paused', stood.presents === pausedAt.presents, `${stood.presents - pausedAt.presents} shown`);
  await press('pause');
  await until('a step to the next picture', `(s => s.paused && s.presents === ${pausedAt.presents + 1})(movarix.state())`);
  await press('ctrlf12');
  const saved = Buffer.from(await until('the saved picture', 'movarix.lastPicture()'));
  const savedPath = join(scratch, 'saved.png');
  writeFileSync(savedPath, saved);
  samePicture('the saved picture is what the canvas shows', await canvasPixels(), savedPath);
  const shape = saved.indexOf('pHYs');
  check('the saved picture is 320x200 with pixels 5:6', saved.readUInt32BE(16) === 320 && saved.readUInt32BE(20) === 200 &&
    shape > 0 && saved.readUInt32BE(shape + 4) === 6 && saved.readUInt32BE(shape + 8) === 5);
  await press('space');
  await until('going on', '!movarix.state().paused');
  await new Promise((done) => setTimeout(done, 500));
  const goingOn = await canvasPixels();
  const afterPause = goingOn.trace.slice(goingOn.trace.lastIndexOf(' pause on'));
  check('the playback goes on, and no host key reached the program',
    goingOn.state.presents > pausedAt.presents + 5 && !/^\d+ key /m.test(afterPause) && goingOn.state.title === 'Movarix',
    `${goingOn.state.presents - pausedAt.presents} shown since`);

  // The farewell, blinking: read while its cursor is on.
  await press('esc');
  await idle();
  await press('esc');
  const farewell = await canvasPixels('movarix.state().farewellCursorOn');
  samePicture('farewell', farewell, join(headless(`${browsing} ${play} wait=2 esc esc`), 'exit.png'));
  check('the program ended with status 0', farewell.state.exited === 0, `status ${farewell.state.exited}`);

  // Start again: a fresh program on the same page.
  await browser.evaluate('document.getElementById("again").click()');
  await idle();
  samePicture('main screen after starting again', await canvasPixels(), join(headless('snap=main esc'), 'main.png'));

  // A paste far longer than any typing, all of it queued before the
  // program looks, then Escape: the program ends, as in the terminal and
  // the window, and the page can start it again.
  await browser.evaluate(`(() => {
    const type = (code, key) =>
      document.body.dispatchEvent(new KeyboardEvent('keydown', { code, key, bubbles: true, cancelable: true }));
    for (let i = 0; i < 4000; ++i) type('Digit' + (i % 10), String(i % 10));
    type('Escape', 'Escape');
  })()`);
  const afterPaste = await until('the end after a paste', `(() => {
    const s = movarix.state();
    return s.exited !== null ? s : null;
  })()`);
  check('Escape after a long paste ends the program', afterPaste.exited === 0, `status ${afterPaste.exited}`);
  await browser.evaluate('document.getElementById("again").click()');
  await idle();

  // A folder chosen through the page's own input becomes A:, named and
  // listed as the same tree on Linux; a broken file in it gets the dialog.
  const floppy = join(scratch, 'floppy');
  mkdirSync(join(floppy, 'Sub Folder'), { recursive: true });
  copyFileSync(join(samples, 'SMALL.FLI'), join(floppy, 'A Long Animation Name.fli'));
  copyFileSync(join(samples, 'SMALL.FLI'), join(floppy, 'animation-one.fli'));
  copyFileSync(join(samples, 'SMALL.FLI'), join(floppy, 'animation-two.fli'));
  copyFileSync(join(samples, 'SMALL.FLI'), join(floppy, 'Sub Folder', 'inner.fli'));
  writeFileSync(join(floppy, 'broken.fli'), Buffer.from('this is not an animation at all'));
  writeFileSync(join(floppy, 'notes.txt'), 'not listed');
  if (browser.can.pickFolders) {
    await browser.setInputFiles('#pick-folder', [floppy]);
  } else {
    // The folder's files through the files button, as its own tree on Linux.
    console.log(`${kind} cannot be made to choose a folder: its files are chosen instead`);
    rmSync(join(floppy, 'Sub Folder'), { recursive: true });
    const names = ['A Long Animation Name.fli', 'animation-one.fli', 'animation-two.fli', 'broken.fli', 'notes.txt'];
    await browser.setInputFiles('#pick-files', names.map((name) => join(floppy, name)));
  }
  await until('drive A:', '(() => movarix.state().notices.some((text) => text.startsWith("Drive A:")))()');
  await press('a');
  await idle();
  const floppyShown = await canvasPixels();
  if (process.env.MOVARIX_WEB_KEEP) writeFileSync(join(scratch, 'floppy-web.rgba'), Buffer.from(floppyShown.rgba, 'base64'));
  samePicture('a chosen folder as drive A:', floppyShown, join(headless('a snap=floppy esc', floppy), 'floppy.png'));
  const broken = 'end enter';
  await press(broken);
  await idle();
  samePicture('the failure dialog', await canvasPixels(), join(headless(`a ${broken} snap=failure esc esc`, floppy), 'failure.png'));

  // A drop of something that is not a file (text from another page) is
  // one sentence on the page; the program goes on as it was.
  await browser.evaluate(`(() => {
    const data = new DataTransfer();
    data.setData('text/plain', 'https://example.org/');
    document.getElementById('stage').dispatchEvent(new DragEvent('drop', { dataTransfer: data, bubbles: true, cancelable: true }));
  })()`);
  const afterDrop = await until('the sentence on the drop', `(() => {
    const s = movarix.state();
    return s.notices.includes('Nothing that was dropped is a file or a folder.') ? s : null;
  })()`);
  check('a drop of text is one sentence, and the program goes on', afterDrop.running && afterDrop.exited === null);

  // A folder dropped on the page replaces A:; a file too big to hold is left
  // out with one sentence, and the rest lists as the same tree on Linux.
  const dropped = join(scratch, 'dropped', 'My Animations');
  const same = join(scratch, 'same');
  for (const root of [dropped, same]) {
    mkdirSync(join(root, 'Deeper Down'), { recursive: true });
    copyFileSync(join(samples, 'SHAPES.FLI'), join(root, 'the first one.fli'));
    copyFileSync(join(samples, 'SMALL.FLI'), join(root, 'Deeper Down', 'inside.fli'));
  }
  // Sparse: its size is all the page looks at before it leaves it out.
  writeFileSync(join(dropped, 'huge.fli'), '');
  truncateSync(join(dropped, 'huge.fli'), 300 * 1024 * 1024);
  if (browser.can.dropFolders) {
    await browser.dropFiles([dropped], 200, 200);
    const afterBig = await until('the sentence on the big file', `(() => {
      const s = movarix.state();
      return s.notices.includes('huge.fli is too big to open here, so it was left out.') ? s : null;
    })()`);
    check('a file too big to hold is left out with one sentence', afterBig.running);
    await press('enter a');
    await idle();
    samePicture('a dropped folder as drive A:', await canvasPixels(), join(headless('a snap=dropped esc', same), 'dropped.png'));
  } else {
    console.log(`skip a folder dropped from the desktop: ${kind} cannot be made to drag one in from outside the page`);
  }

  // A program that does not match its digest: one sentence, nothing runs.
  await browser.navigate(origin + 'altered/');
  const refused = await until('the refusal', `(() => {
    const s = window.movarix && movarix.state();
    return s && s.notices.some((text) => text.startsWith('The program file movarix.wasm does not match')) ? s : null;
  })()`);
  check('a damaged program does not start', !refused.running && refused.presents === 0, JSON.stringify(refused));

  // The page keeps the keys the program reads from the browser (no
  // scrolling, no quick find) and leaves it reload and its tools.
  const keysKept = await browser.evaluate(`(() => {
    const codes = ['ArrowDown', 'PageDown', 'Space', 'Slash', 'Backspace', 'F1', 'F5', 'F12'];
    return codes.map((code) => {
      const event = new KeyboardEvent('keydown', { code, key: code, bubbles: true, cancelable: true });
      document.body.dispatchEvent(event);
      return code + (event.defaultPrevented ? ' kept' : ' left');
    }).join(', ');
  })()`);
  check('the page keeps the keys it uses', keysKept === 'ArrowDown kept, PageDown kept, Space kept, Slash kept, Backspace kept, ' +
    'F1 kept, F5 left, F12 left', keysKept);

  // Fullscreen: F11 fills the screen, keys still reach the program, and
  // Escape does too where the browser lets the page lock it; elsewhere the
  // page says how Escape behaves there.
  await open('?trace');
  await press('f11');
  const screenFilled = await until('fullscreen, or the sentence that it was refused', `(() =>
    document.fullscreenElement !== null ? 'filled' :
      movarix.state().notices.includes('The browser did not allow fullscreen.') ? 'refused' : null)()`);
  if (screenFilled === 'refused') {
    // Headless Firefox refuses every request for fullscreen.
    check(`${kind} refused fullscreen, and the page said so in one sentence`, true);
  } else {
  const before = await canvasPixels();
  await press('down');
  await idle();
  const after = await canvasPixels();
  check('in fullscreen the keys reach the program', before.rgba !== after.rgba);
  const lock = await browser.evaluate('Boolean(navigator.keyboard && navigator.keyboard.lock)');
  if (lock) {
    await press('esc');
    const ended = await until('the farewell', '(() => { const s = movarix.state(); return s.exited !== null ? s : null; })()');
    check('in fullscreen Escape is the program\'s (the page locks it)', ended.exited === 0);
  } else {
    const said = await until('the sentence on Escape', `(() => movarix.state().notices.find((text) => text.includes('Escape')))()`);
    check('without a keyboard lock the page says how Escape leaves fullscreen', said.includes('fullscreen'), said);
  }
  await browser.evaluate('document.fullscreenElement ? document.exitFullscreen() : null');
  }

  check('no error in the page', pageErrors.length === 0, pageErrors.join('; '));
} catch (error) {
  check('the page tests ran to the end', false, error.stack);
} finally {
  if (process.env.MOVARIX_WEB_KEEP) { console.log('kept ' + scratch); process.env.KEEP = '1'; }
  await browser.close();
  server.close();
  if (!process.env.MOVARIX_WEB_KEEP) rmSync(scratch, { recursive: true, force: true });
}
console.log(failures.length === 0 ? 'web page tests passed' : `web page tests failed: ${failures.join(', ')}`);
process.exit(failures.length === 0 ? 0 : 1);
