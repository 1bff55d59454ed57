// The page around the program: the canvas, the keyboard, the files dropped
// or chosen as drive A:, fullscreen, the farewell and the start again.
// Nothing leaves the page: files are read here and written into the
// program's own file system.
'use strict';

// Past this a file is left out: the page holds every file in memory.
const LargestFileBytes = 256 * 1024 * 1024;
const LargestDropBytes = 1024 * 1024 * 1024;
// The VGA's retrace and the cursor's blink of 8 on and 8 off.
const RetracePeriodMs = 14.268123;
const BlinkPeriodMs = 8 * RetracePeriodMs;

const stage = document.getElementById('stage');
const screenCanvas = document.getElementById('screen');
const statusLine = document.getElementById('status');
const againButton = document.getElementById('again');
const query = new URLSearchParams(location.search);
const wantsTrace = query.has('trace');
// ?embed=1: the screen alone, for an <iframe> on a page about one animation.
if (query.get('embed') === '1') document.body.classList.add('embedded');

// The picture as the renderer made it, and the canvas that shows it scaled.
const picture = document.createElement('canvas');
const pictureContext = picture.getContext('2d');
const screenContext = screenCanvas.getContext('2d', { alpha: false });
let scale = { x: 1, y: 1 };

let instance = null;       // the running program's module
let keys = [];             // key events the program has not taken yet
let waiter = null;         // the program's current wait: { resolve, timer }
let waiting = false;       // the program waits for a key and none is there
let exited = null;         // the farewell: { code, pictures, timer }
let presents = 0;
let lastPresentAt = 0;
let firstPresentAt = 0;    // since the page was opened
let dropped = [];          // drive A:'s files: { path: [names], bytes }
let openingName = '';      // a file in A:'s folder that the next start plays at once
let generation = 0;        // which start the running program is
let paused = false;        // the machine stands still at the Pause key
const notices = [];

function say(text) {
  statusLine.textContent = text;
  notices.push(text);
}

// --- The screen: the renderer's pixels at a whole multiple of their size
// on each axis, as large as fits, and the rest of the way to a 4:3 picture
// that fills the page left to the browser's smooth scaling: sharp, and with
// every pixel as wide as its neighbours.
function layout() {
  if (picture.width === 0) return;
  const box = stage.getBoundingClientRect();
  const width = Math.max(1, Math.floor(Math.min(box.width, (box.height * 4) / 3)));
  const height = Math.max(1, Math.floor((width * 3) / 4));
  screenCanvas.style.width = width + 'px';
  screenCanvas.style.height = height + 'px';
  const ratio = window.devicePixelRatio || 1;
  const next = {
    x: Math.max(1, Math.floor((width * ratio) / picture.width)),
    y: Math.max(1, Math.floor((height * ratio) / picture.height)),
  };
  if (screenCanvas.width !== picture.width * next.x || screenCanvas.height !== picture.height * next.y) {
    screenCanvas.width = picture.width * next.x;
    screenCanvas.height = picture.height * next.y;
  }
  scale = next;
  draw();
}

function draw() {
  screenContext.imageSmoothingEnabled = false;
  screenContext.drawImage(picture, 0, 0, screenCanvas.width, screenCanvas.height);
}

let pixels = null;  // the picture's ImageData, kept from one present to the next
function showPixels(rgba, width, height) {
  const resized = picture.width !== width || picture.height !== height;
  if (resized) {
    picture.width = width;
    picture.height = height;
    pixels = pictureContext.createImageData(width, height);
  }
  pixels.data.set(rgba);
  pictureContext.putImageData(pixels, 0, 0);
  if (resized) layout();
  else draw();
  presents += 1;
  lastPresentAt = performance.now();
  if (firstPresentAt === 0) firstPresentAt = lastPresentAt;
}

window.addEventListener('resize', layout);
document.addEventListener('fullscreenchange', layout);

// In fullscreen Escape is the program's, as everywhere else, where the
// browser lets the page lock it (holding it down still leaves fullscreen).
function toggleFullscreen() {
  if (document.fullscreenElement) {
    document.exitFullscreen().catch(() => {});
  } else {
    stage.requestFullscreen().then(() => {
      if (navigator.keyboard && navigator.keyboard.lock) {
        navigator.keyboard.lock(['Escape']).catch(() => {});
      } else {
        // No keyboard lock here (Firefox): the browser takes that Escape.
        say('This browser keeps Escape to leave fullscreen: the Escape after that one is the program\'s.');
      }
    }, () => say('The browser did not allow fullscreen.'));
  }
  screenCanvas.focus();
}
document.getElementById('fullscreen').addEventListener('click', toggleFullscreen);

// --- Waiting: a timer, a key, or the tab coming back; a hidden tab sets no
// timer. A browser's timer counts whole milliseconds and drops the rest, so
// a wait for a fraction of one would end at once, short of its time, and be
// waited again and again until the time came: each wait is rounded up to
// the next millisecond (the machine keeps a retrace it overslept as begun).
// A timer set from a timer's callback, as each wait's would be, waits 4 ms at
// least once they nest five deep; the VGA's retrace lasts 64 us. So a timer
// wakes the program itself only while few have nested, and hands the wake
// to a message otherwise, from which the next wait starts its timer afresh.
const wakeChannel = new MessageChannel();
const NestedWakes = 3;  // below the 5 a browser lets nest before it slows them
let waits = 0;
let nestedWakes = 0;
wakeChannel.port1.onmessage = (message) => {
  nestedWakes = 0;
  if (waiter && message.data === waiter.number) wake(false);
};

function wake(byKey) {
  if (!waiter) return;
  const { resolve, timer } = waiter;
  waiter = null;
  if (timer !== null) clearTimeout(timer);
  resolve(byKey ? 1 : 0);
}

function timerWake(number) {
  if (nestedWakes < NestedWakes) {
    nestedWakes += 1;
    if (waiter && number === waiter.number) wake(false);
  } else {
    wakeChannel.port2.postMessage(number);
  }
}

function wait(delayMs) {
  if (keys.length > 0) return Promise.resolve(1);
  return new Promise((resolve) => {
    const number = ++waits;
    const timer = document.hidden ? null : setTimeout(() => timerWake(number), Math.ceil(delayMs));
    waiter = { resolve, timer, number };
  });
}

document.addEventListener('visibilitychange', () => {
  if (!document.hidden) wake(false);
});

// --- Keys: every key the program can read is the program's, so the browser
// does not scroll on arrows or search on a slash. Keys the PC has not and
// the browser's own shortcuts (reload, the tools) stay the browser's.
const BrowserKeys = new Set(['F5', 'F12', 'MetaLeft', 'MetaRight', 'OSLeft', 'OSRight']);

function modifiersOf(event) {
  const altGraph = event.getModifierState('AltGraph');
  // Where AltGr arrives as Ctrl and Alt together, it is AltGr alone.
  return (event.shiftKey ? 1 : 0) | (event.ctrlKey && !altGraph ? 2 : 0) | (event.altKey && !altGraph ? 4 : 0) |
    (altGraph ? 8 : 0) | (event.getModifierState('CapsLock') ? 16 : 0) | (event.getModifierState('NumLock') ? 32 : 0);
}

window.addEventListener('keydown', (event) => {
  if (event.target instanceof HTMLInputElement || event.target instanceof HTMLButtonElement) {
    if (event.code === 'Enter' || event.code === 'Space') return;
  }
  // Ctrl+F12 is the program's picture of the screen; F12 alone stays the browser's.
  if ((BrowserKeys.has(event.code) && !(event.ctrlKey && event.code === 'F12')) || event.metaKey) return;
  if (event.ctrlKey && event.shiftKey && event.code === 'KeyI') return;
  event.preventDefault();
  if (event.code === 'F11' || (event.altKey && (event.code === 'Enter' || event.code === 'NumpadEnter'))) {
    if (!event.repeat) toggleFullscreen();
    return;
  }
  if (exited) {
    if (event.code === 'Enter' || event.code === 'NumpadEnter' || event.code === 'Space') start();
    return;
  }
  if (!instance) return;
  keys.push({ code: event.code, key: event.key, modifiers: modifiersOf(event) | (event.repeat ? 64 : 0) });
  waiting = false;
  wake(true);
});

// --- Drive A:: what is dropped on the page or chosen with a button.
function cleanPath(parts) {
  const names = parts.filter((name) => name !== '' && name !== '.' && name !== '..');
  return names.length > 0 ? names : null;
}

async function readEntry(entry, into) {
  if (entry.isFile) {
    const file = await new Promise((resolve, reject) => entry.file(resolve, reject));
    into.push({ file, path: entry.fullPath.split('/') });
  } else if (entry.isDirectory) {
    const reader = entry.createReader();
    into.push({ file: null, path: entry.fullPath.split('/') });
    for (;;) {
      const batch = await new Promise((resolve, reject) => reader.readEntries(resolve, reject));
      if (batch.length === 0) break;
      for (const child of batch) await readEntry(child, into);
    }
  }
}

// Reads the chosen files; the first sentence that goes wrong is said, and
// whatever could be read becomes drive A: all the same.
async function takeFiles(chosen) {
  const files = [];
  let problem = null;
  let total = 0;
  const named = chosen.map(({ file, path }) => ({ file, names: cleanPath(path) })).filter(({ names }) => names);
  // One folder chosen or dropped is the root of A: itself.
  const top = named.length > 0 && named[0].names[0];
  if (named.every(({ file, names }) => names[0] === top && (names.length > 1 || file === null))) {
    for (const entry of named) entry.names = entry.names.slice(1);
  }
  for (const { file, names } of named) {
    if (names.length === 0) continue;
    if (file === null) {
      files.push({ path: names, bytes: null });
      continue;
    }
    if (file.size > LargestFileBytes || total + file.size > LargestDropBytes) {
      problem = problem || `${names.join('/')} is too big to open here, so it was left out.`;
      continue;
    }
    try {
      files.push({ path: names, bytes: new Uint8Array(await file.arrayBuffer()) });
      total += file.size;
    } catch (error) {
      problem = problem || `${names.join('/')} could not be read, so it was left out.`;
    }
  }
  if (files.length === 0) {
    say(problem || 'Nothing that was dropped is a file or a folder.');
    return;
  }
  dropped = files;
  if (instance && !exited) fillDriveA(instance.FS);
  const count = files.filter((file) => file.bytes !== null).length;
  say(problem || `Drive A: now holds ${count} file${count === 1 ? '' : 's'}; press A to see ${count === 1 ? 'it' : 'them'}.`);
  screenCanvas.focus();
  return files;
}

function removeTree(FS, path) {
  for (const name of FS.readdir(path)) {
    if (name === '.' || name === '..') continue;
    const child = path + '/' + name;
    if (FS.isDir(FS.stat(child).mode)) {
      removeTree(FS, child);
      FS.rmdir(child);
    } else {
      FS.unlink(child);
    }
  }
}

function fillDriveA(FS) {
  if (FS.analyzePath('/floppy').exists) removeTree(FS, '/floppy');
  else FS.mkdir('/floppy');
  for (const { path, bytes } of dropped) {
    let directory = '/floppy';
    const last = bytes === null ? path.length : path.length - 1;
    for (let at = 0; at < last; at += 1) {
      directory += '/' + path[at];
      if (!FS.analyzePath(directory).exists) FS.mkdir(directory);
    }
    if (bytes !== null) FS.writeFile(directory + '/' + path[path.length - 1], bytes);
  }
}

function fromInput(input) {
  const chosen = Array.from(input.files, (file) => ({
    file,
    path: (file.webkitRelativePath || file.name).split('/'),
  }));
  input.value = '';
  return chosen;
}

document.getElementById('pick-files').addEventListener('change', (event) => takeFiles(fromInput(event.target)));
document.getElementById('pick-folder').addEventListener('change', (event) => takeFiles(fromInput(event.target)));
// What this browser lacks is said once, with what works instead.
const lacks = [];
if (!('webkitdirectory' in document.createElement('input'))) {
  document.getElementById('folder-button').hidden = true;
  lacks.push('This browser cannot open a folder with a button: drop the folder on the page, or open its files.');
}
if (!('launchQueue' in window) && window.matchMedia && window.matchMedia('(display-mode: standalone)').matches) {
  lacks.push('This browser does not hand desktop files to the installed page: drop them on it, or open them.');
}

stage.addEventListener('dragover', (event) => {
  event.preventDefault();
  stage.classList.add('dropping');
});
stage.addEventListener('dragleave', () => stage.classList.remove('dropping'));
stage.addEventListener('drop', async (event) => {
  event.preventDefault();
  stage.classList.remove('dropping');
  const chosen = [];
  try {
    const items = Array.from(event.dataTransfer.items || []).filter((item) => item.kind === 'file');
    const entries = items.map((item) => (item.webkitGetAsEntry ? item.webkitGetAsEntry() : null));
    if (entries.length > 0 && entries.every((entry) => entry)) {
      for (const entry of entries) await readEntry(entry, chosen);
    } else {
      for (const file of event.dataTransfer.files) chosen.push({ file, path: [file.name] });
    }
  } catch (error) {
    say('What was dropped could not be read.');
    return;
  }
  takeFiles(chosen);
});

// --- Opened on a file: a link's ?open=URL, or the files the desktop hands
// the installed page (its manifest's file handlers). The file becomes drive
// A: and plays at once, as "movarix FILE" does.

// A host name for a file named by an address: its last part, with nothing
// in it that a folder or a terminal would read.
function nameOfAddress(url) {
  let name = '';
  try {
    name = decodeURIComponent(url.pathname.split('/').pop() || '');
  } catch (error) {
    name = url.pathname.split('/').pop() || '';
  }
  name = name.replace(/[\x00-\x1f\x7f/\\]/g, '_');
  return name === '' || name === '.' || name === '..' ? 'LINKED.FLI' : name;
}

// Files come from this site, and from the places its owner lists in
// site.json beside the page: { "open_from": ["https://example.org/anims/"] }.
async function openableFrom(url) {
  if (url.protocol !== 'http:' && url.protocol !== 'https:') return false;
  if (url.origin === location.origin) return true;
  let places = [];
  try {
    const response = await fetch('site.json', { cache: 'no-cache' });
    if (response.ok) places = (await response.json()).open_from || [];
  } catch (error) {
    places = [];
  }
  return places.some((place) => {
    try {
      const allowed = new URL(place);
      const folder = allowed.pathname.endsWith('/') ? allowed.pathname : allowed.pathname + '/';
      return allowed.origin === url.origin && (url.pathname === allowed.pathname || url.pathname.startsWith(folder));
    } catch (error) {
      return false;
    }
  });
}

async function openLinked(address) {
  let url;
  try {
    url = new URL(address, location.href);
  } catch (error) {
    say(`The link names no file that can be fetched ("${address.replace(/[\x00-\x1f\x7f]/g, '?')}").`);
    return;
  }
  const name = nameOfAddress(url);
  if (!(await openableFrom(url))) {
    say(`${url.href} is not on this site or a place it opens files from, so it was not fetched.`);
    return;
  }
  const stop = new AbortController();
  const timer = setTimeout(() => stop.abort(), 30000);
  try {
    const response = await fetch(url.href, { signal: stop.signal, credentials: 'same-origin' });
    if (!response.ok) {
      say(`${name} could not be fetched: the server answered ${response.status}.`);
      return;
    }
    const length = Number(response.headers.get('Content-Length') || 0);
    if (length > LargestFileBytes) {
      say(`${name} is too big to open here, so it was not fetched.`);
      return;
    }
    const bytes = new Uint8Array(await response.arrayBuffer());
    if (bytes.length > LargestFileBytes) {
      say(`${name} is too big to open here, so it was not fetched.`);
      return;
    }
    dropped = [{ path: [name], bytes }];
    openingName = name;
  } catch (error) {
    say(`${name} could not be fetched: ${stop.signal.aborted ? 'the server took too long' : 'the server could not be reached or does not let this site read it'}.`);
  } finally {
    clearTimeout(timer);
  }
}

// The installed page's file handlers: the desktop's files become A:, and
// the first plays at once, in a fresh start of the program.
if ('launchQueue' in window) {
  window.launchQueue.setConsumer(async (launch) => {
    const chosen = [];
    for (const handle of launch.files || []) {
      try {
        const file = await handle.getFile();
        chosen.push({ file, path: [file.name] });
      } catch (error) {
        say('A file the desktop handed over could not be read.');
      }
    }
    const files = chosen.length > 0 ? await takeFiles(chosen) : null;
    const first = files && files.find((file) => file.bytes !== null);
    if (first) {
      openingName = first.path[first.path.length - 1];
      if (booted) start();
    }
  });
}

// --- The program: one module a run, so that starting again is a fresh start.
// A program of an earlier start is left waiting for ever: nothing it asks of
// the page is answered once another has started.
function pageFor(run) {
  const current = () => run === generation;
  return {
    wantsTrace,
    openingName,
    wait: (delayMs) => (current() ? wait(delayMs) : new Promise(() => {})),
    nextKey: () => (current() ? keys.shift() || null : null),
    show: (rgba, width, height, shownAtNs, wide, tall) => {
      if (!current()) return;
      showPixels(rgba, width, height);
      shownShape = { wide, tall };
      if (recording) recordPicture(rgba, width, height, shownAtNs, wide, tall);
    },
    record: (atNs) => (current() ? toggleRecording(atNs) : -1),
    recordEnd: (atNs) => {
      if (current()) finishRecording(atNs);
    },
    keyWanted: (nothingThere) => {
      if (current()) waiting = nothingThere && keys.length === 0;
    },
    paused: (on) => {
      if (!current()) return;
      paused = on;
      document.title = on ? 'Movarix - paused' : 'Movarix';
      if (on) say('Paused: the Pause key again shows the next picture, any other key goes on.');
    },
    savePicture: (rgba, width, height, wide, tall) => {
      if (current()) savePicture(rgba, width, height, wide, tall);
    },
    notice: (text) => {
      if (current()) say(text.charAt(0).toUpperCase() + text.slice(1) + '.');
    },
    farewell: (on, off, width, height, code) => {
      if (current()) farewell(on, off, width, height, code);
    },
  };
}

// --- Pictures of the screen: the renderer's pixels as a PNG of their own
// size, with the pixel shape of a 4:3 screen in a pHYs chunk after IHDR.
const crcTable = Array.from({ length: 256 }, (_, n) => {
  let c = n;
  for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
  return c >>> 0;
});

// The CRC-32 of the parts one after the other.
function crc32(...parts) {
  let c = 0xffffffff;
  for (const bytes of parts) {
    for (let at = 0; at < bytes.length; at++) c = crcTable[(c ^ bytes[at]) & 0xff] ^ (c >>> 8);
  }
  return (c ^ 0xffffffff) >>> 0;
}

function withPixelShape(png, wide, tall) {
  const chunk = new Uint8Array(21);
  const view = new DataView(chunk.buffer);
  view.setUint32(0, 9);
  chunk.set([0x70, 0x48, 0x59, 0x73], 4); // pHYs
  view.setUint32(8, tall); // pixels a unit across
  view.setUint32(12, wide); // and down
  chunk[16] = 0; // the unit is unknown: only the shape counts
  view.setUint32(17, crc32(chunk.subarray(4, 17)));
  const afterHeader = 8 + 25;
  const out = new Uint8Array(png.length + chunk.length);
  out.set(png.subarray(0, afterHeader), 0);
  out.set(chunk, afterHeader);
  out.set(png.subarray(afterHeader), afterHeader + chunk.length);
  return out;
}

let savedPictures = 0;
let lastPicture = null; // the last PNG saved, for the page's tests

async function savePicture(rgba, width, height, wide, tall) {
  const canvas = document.createElement('canvas');
  canvas.width = width;
  canvas.height = height;
  canvas.getContext('2d').putImageData(new ImageData(new Uint8ClampedArray(rgba.buffer), width, height), 0, 0);
  const blob = await new Promise((resolve) => canvas.toBlob(resolve, 'image/png'));
  if (!blob) {
    say('The picture of the screen could not be made.');
    return;
  }
  const png = withPixelShape(new Uint8Array(await blob.arrayBuffer()), wide, tall);
  lastPicture = png;
  const stamp = new Date().toISOString().replace(/[-:]/g, '').replace('T', '-').slice(0, 15);
  const name = 'movarix-' + stamp + (++savedPictures > 1 ? '-' + savedPictures : '') + '.png';
  const link = document.createElement('a');
  link.href = URL.createObjectURL(new Blob([png], { type: 'image/png' }));
  link.download = name;
  link.click();
  setTimeout(() => URL.revokeObjectURL(link.href), 60000);
  say('Saved the screen as ' + name + ' in the downloads.');
}

// --- Recordings of the screen: an animated PNG of every picture the
// program shows, each standing for the time it stood on the screen by the
// machine's clock (from the start of the retrace that showed it to that of
// the next picture's), so the file plays at the pace the program kept,
// pauses left out. Each picture is compressed whole as it comes; the file is
// put together and downloaded when the recording stops. A recording holds a
// minute at most, and 200 MB of pictures.
const RecordingLongestNs = 60e9;
const RecordingLargestBytes = 200 * 1024 * 1024;
// Delays are written in ten-thousandths of a second while they fit in 16
// bits, then in thousandths, each chosen against the running total of those
// written, so that the file's time never strays by half a unit; a picture
// that stood longer than one delay can say is continued by a one-pixel
// picture that changes nothing.
const FineUnitNs = 100000;
const CoarseUnitNs = 1000000;
const LongestDelay = 65535;

let shownShape = { wide: 0, tall: 0 };  // the pixel shape of the picture shown
let recording = null;     // { width, height, wide, tall, firstNs, lastNs, frames, last, held }
let recordingWork = Promise.resolve();  // recordings being put together, in turn
let savedRecordings = 0;
let lastRecording = null; // the last recording saved (a Blob), for the page's tests

function deflated(bytes) {
  const stream = new Blob([bytes]).stream().pipeThrough(new CompressionStream('deflate'));
  return new Response(stream).arrayBuffer().then((buffer) => new Uint8Array(buffer));
}

// The picture's RGB rows, each after its filter byte (none).
function pngRows(rgba, width, height) {
  const rows = new Uint8Array((width * 3 + 1) * height);
  let out = 0;
  for (let y = 0, from = 0; y < height; y++) {
    rows[out++] = 0;
    for (let x = 0; x < width; x++, from += 4) {
      rows[out++] = rgba[from];
      rows[out++] = rgba[from + 1];
      rows[out++] = rgba[from + 2];
    }
  }
  return rows;
}

function samePixels(a, b) {
  if (a.length !== b.length) return false;
  for (let at = 0; at < a.length; at++) if (a[at] !== b[at]) return false;
  return true;
}

// The picture shown from atNs on, as it is compressed; the sizes held count
// a picture whole until it is compressed.
function recordedFrame(rec, rgba, atNs) {
  const rows = pngRows(rgba, rec.width, rec.height);
  const frame = { startNs: atNs, corner: [rgba[0], rgba[1], rgba[2]], size: rows.length, data: null, dropped: false };
  rec.held += rows.length;
  frame.data = deflated(rows).then((data) => {
    if (!frame.dropped) {
      rec.held += data.length - frame.size;
      frame.size = data.length;
    }
    return data;
  });
  return frame;
}

function beginRecording(rgba, width, height, atNs, wide, tall) {
  recording = { width, height, wide, tall, firstNs: atNs, lastNs: atNs, frames: [], last: null, held: 0 };
  recording.frames.push(recordedFrame(recording, rgba, atNs));
  recording.last = rgba.slice();  // its own copy, kept from one picture to the next
  say('Recording the screen: the same key again stops it and saves it in the downloads.');
}

function toggleRecording(atNs) {
  if (recording) {
    finishRecording(atNs);
    return 0;
  }
  if (typeof CompressionStream === 'undefined') {
    say('This browser cannot compress pictures for a recording, so the screen is not recorded.');
    return -1;
  }
  if (!pixels) {
    say('There is no picture to record yet.');
    return -1;
  }
  beginRecording(pixels.data, picture.width, picture.height, atNs, shownShape.wide, shownShape.tall);
  return 1;
}

// The program has just shown this picture, from atNs on.
function recordPicture(rgba, width, height, atNs, wide, tall) {
  const rec = recording;
  if (width !== rec.width || height !== rec.height) {
    // A recording keeps one size: a change of mode goes on in a new one.
    finishRecording(atNs);
    beginRecording(rgba, width, height, atNs, wide, tall);
    return;
  }
  if (atNs - rec.firstNs >= RecordingLongestNs) {
    finishRecording(rec.firstNs + RecordingLongestNs, 'The recording stopped at its limit of a minute');
    return;
  }
  rec.lastNs = Math.max(rec.lastNs, atNs);
  const frames = rec.frames;
  const pending = frames[frames.length - 1];
  if (atNs <= pending.startNs) {
    // The picture before stood for no time: this one takes its place.
    rec.held -= pending.size;
    pending.dropped = true;
    frames[frames.length - 1] = recordedFrame(rec, rgba, pending.startNs);
  } else if (samePixels(rgba, rec.last)) {
    return;  // the picture before only stands longer
  } else {
    frames.push(recordedFrame(rec, rgba, atNs));
  }
  rec.last.set(rgba);
  if (rec.held > RecordingLargestBytes) {
    finishRecording(atNs, `The recording stopped at its limit of ${RecordingLargestBytes >> 20} MB of pictures`);
  }
}

function finishRecording(endNs, why = '') {
  const rec = recording;
  if (!rec) return;
  recording = null;
  if (endNs > rec.firstNs + RecordingLongestNs) {
    endNs = rec.firstNs + RecordingLongestNs;
    why = why || 'The recording stopped at its limit of a minute';
  }
  recordingWork = recordingWork.then(() => saveRecording(rec, endNs, why)).catch(() => {
    say('The recording could not be put together, so it was not saved.');
  });
}

function pngChunk(type, ...parts) {
  const head = new Uint8Array(8);
  const view = new DataView(head.buffer);
  view.setUint32(0, parts.reduce((total, part) => total + part.length, 0));
  for (let at = 0; at < 4; at++) head[4 + at] = type.charCodeAt(at);
  const tail = new Uint8Array(4);
  new DataView(tail.buffer).setUint32(0, crc32(head.subarray(4), ...parts));
  return [head, ...parts, tail];
}

function bigEndian(...fields) {
  const bytes = new Uint8Array(fields.reduce((total, [size]) => total + size, 0));
  const view = new DataView(bytes.buffer);
  let at = 0;
  for (const [size, value] of fields) {
    if (size === 4) view.setUint32(at, value);
    else if (size === 2) view.setUint16(at, value);
    else view.setUint8(at, value);
    at += size;
  }
  return bytes;
}

async function saveRecording(rec, endNs, why) {
  const frames = rec.frames.slice();
  // A last picture shown only as the recording stopped stood for no time.
  if (frames.length > 1 && endNs <= frames[frames.length - 1].startNs) frames.pop();
  const datas = await Promise.all(frames.map((frame) => frame.data));
  const body = [];
  let sequence = 0;
  let count = 0;
  let writtenNs = 0;
  const put = (x, y, width, height, units, den, data) => {
    body.push(...pngChunk('fcTL', bigEndian([4, sequence++], [4, width], [4, height], [4, x], [4, y], [2, units], [2, den],
      [1, 0], [1, 0])));  // leave it as it is for the next; replace what is under it
    if (count === 0) body.push(...pngChunk('IDAT', data));
    else body.push(...pngChunk('fdAT', bigEndian([4, sequence++]), data));
    count += 1;
  };
  for (let index = 0; index < frames.length; index++) {
    const frame = frames[index];
    const next = index + 1 < frames.length ? frames[index + 1].startNs : Math.max(endNs, frame.startNs);
    const end = next - rec.firstNs;
    let data = datas[index];
    let [x, y, width, height] = [0, 0, rec.width, rec.height];
    for (let first = true; ; first = false) {
      const left = end - writtenNs;
      let units = Math.floor((left + FineUnitNs / 2) / FineUnitNs);
      let unitNs = FineUnitNs;
      if (units > LongestDelay) {
        unitNs = CoarseUnitNs;
        units = Math.min(Math.floor((left + CoarseUnitNs / 2) / CoarseUnitNs), LongestDelay);
      }
      if (!first && units === 0) break;
      put(x, y, width, height, units, 1e9 / unitNs, data);
      writtenNs += units * unitNs;
      if (end - writtenNs < FineUnitNs / 2) break;
      // What follows changes nothing: one pixel, as it is.
      [x, y, width, height] = [0, 0, 1, 1];
      data = await deflated(new Uint8Array([0, ...frame.corner]));
    }
  }
  const signature = new Uint8Array([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]);
  const parts = [signature,
    ...pngChunk('IHDR', bigEndian([4, rec.width], [4, rec.height], [1, 8], [1, 2], [1, 0], [1, 0], [1, 0]))];
  // The unit of pHYs is unknown: only the shape counts.
  if (rec.wide && rec.tall) parts.push(...pngChunk('pHYs', bigEndian([4, rec.tall], [4, rec.wide], [1, 0])));
  parts.push(...pngChunk('acTL', bigEndian([4, count], [4, 0])), ...body, ...pngChunk('IEND'));
  const blob = new Blob(parts, { type: 'image/png' });
  lastRecording = blob;
  const stamp = new Date().toISOString().replace(/[-:]/g, '').replace('T', '-').slice(0, 15);
  const name = 'movarix-' + stamp + (++savedRecordings > 1 ? '-' + savedRecordings : '') + '-recording.png';
  const link = document.createElement('a');
  link.href = URL.createObjectURL(blob);
  link.download = name;
  link.click();
  setTimeout(() => URL.revokeObjectURL(link.href), 60000);
  const seconds = (writtenNs / 1e9).toFixed(1);
  say(why ? `${why}; it is saved (${seconds} s) as ${name} in the downloads.`
    : `Saved the recording (${seconds} s) as ${name} in the downloads.`);
}

function farewell(on, off, width, height, code) {
    showPixels(on, width, height);
    const pictures = off ? [on, off] : [on];
    const blink = () => {
      exited.phase = (exited.phase + 1) % pictures.length;
      showPixels(pictures[exited.phase], width, height);
      exited.timer = setTimeout(blink, BlinkPeriodMs);
    };
    exited = { code, phase: 0, timer: pictures.length > 1 ? setTimeout(blink, BlinkPeriodMs) : null };
    againButton.hidden = false;
    againButton.focus();
}

// The program, fetched once for every run, with the SHA-256 the build wrote
// beside it as the fetch's integrity: the browser refuses a damaged or
// altered file before any of it runs.
let program = null;
const AlteredProgram = 'The program file movarix.wasm does not match the digest the build made for it: it is ' +
  'damaged or has been altered since it was built, so it does not start. Build or copy the site again.';

async function loadProgram() {
  if (program) return program;
  const digest = await fetch('movarix.sha256').then((response) => (response.ok ? response.text() : ''), () => '');
  const hex = digest.trim().match(/^[0-9a-f]{64}$/i) ? digest.trim() : null;
  const options = hex ? { integrity: 'sha256-' + btoa(String.fromCharCode(...hex.match(/../g).map((pair) => parseInt(pair, 16)))) } : {};
  let response;
  try {
    response = await fetch('movarix.wasm', options);
  } catch (error) {
    // Refused for its integrity, if the file itself can be fetched.
    const plain = hex ? await fetch('movarix.wasm').catch(() => null) : null;
    throw new Error(plain && plain.ok ? AlteredProgram : 'The program could not be loaded; reload the page to try again.');
  }
  if (!response.ok) throw new Error('The program could not be loaded; reload the page to try again.');
  program = { wasm: new Uint8Array(await response.arrayBuffer()), checked: hex !== null };
  return program;
}

async function start() {
  // A recording of the run before ends with the last picture it showed.
  if (recording) finishRecording(recording.lastNs);
  paused = false;
  document.title = 'Movarix';
  if (exited && exited.timer !== null) clearTimeout(exited.timer);
  exited = null;
  againButton.hidden = true;
  keys = [];
  waiting = false;
  instance = null;
  if (waiter && waiter.timer !== null) clearTimeout(waiter.timer);
  waiter = null;
  const run = ++generation;
  const page = pageFor(run);
  openingName = '';
  say('Loading\u2026');
  try {
    const { wasm, checked } = await loadProgram();
    page.programChecked = checked;
    const module = await createMovarix({
      page,
      wasmBinary: wasm,
      // Until something is dropped, A: is there and empty.
      preRun: [(module) => fillDriveA(module.FS)],
      print: (text) => console.log(text),
      printErr: (text) => console.warn(text),
      onAbort: () => {
        say('The program stopped with an error; start it again with the button.');
        exited = { code: null, phase: 0, timer: null };
        againButton.hidden = false;
      },
    });
    if (run !== generation) return;
    instance = module;
    if (statusLine.textContent === 'Loading\u2026') say(lacks.shift() || 'Drop a folder or .FLI files here for drive A:.');
    screenCanvas.focus();
  } catch (error) {
    say(error.message);
  }
}
againButton.addEventListener('click', start);

// The site kept for use without a network: the service worker beside the
// page holds every file of this build, and a new build replaces it at the
// next start.
if ('serviceWorker' in navigator && location.protocol !== 'file:') {
  navigator.serviceWorker.register('service-worker.js').catch(() => {});
}

let booted = false;
async function startMovarix() {
  if (query.has('open')) await openLinked(query.get('open'));
  booted = true;
  start();
}

// What the page's tests look at, and what a curious user may read.
window.movarix = {
  state: () => ({
    running: instance !== null && !exited,
    waiting: waiting && keys.length === 0,
    queued: keys.length,
    presents,
    sincePresentMs: performance.now() - lastPresentAt,
    firstPresentMs: firstPresentAt,
    exited: exited ? exited.code : null,
    farewellCursorOn: exited ? exited.phase === 0 : false,
    notices: notices.slice(),
    offlineReady: Boolean(navigator.serviceWorker && navigator.serviceWorker.controller),
    scale: { ...scale },
    picture: { width: picture.width, height: picture.height },
    paused,
    title: document.title,
  }),
  lastPicture: () => (lastPicture ? Array.from(lastPicture) : null),
  recording: () => recording !== null,
  // The last recording saved, in base64 (a promise of it).
  lastRecording: async () => {
    if (!lastRecording) return null;
    const bytes = new Uint8Array(await lastRecording.arrayBuffer());
    let text = '';
    for (let at = 0; at < bytes.length; at += 0x8000) text += String.fromCharCode.apply(null, bytes.subarray(at, at + 0x8000));
    return btoa(text);
  },
  trace: () => (instance && wantsTrace ? instance.FS.readFile('/trace.txt', { encoding: 'utf8' }) : ''),
};
