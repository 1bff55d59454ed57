// One face for the page tests over two browsers: headless Chromium on the
// DevTools protocol (devtools.mjs) and headless Firefox on WebDriver BiDi
// (bidi.mjs). What a browser cannot be asked to do is said in `can`.
import { existsSync } from 'node:fs';
import { Browser } from './devtools.mjs';
import { FirefoxBrowser } from './bidi.mjs';

export const Browsers = {
  chromium: ['/usr/bin/chromium', '/usr/bin/chromium-browser'],
  firefox: ['/usr/bin/firefox-esr', '/usr/bin/firefox'],
};

// The executable of a browser of that kind, or null when none is installed.
export function findBrowser(kind) {
  return (Browsers[kind] || []).find((path) => existsSync(path)) ?? null;
}

// Keys by the names of the key scripts: what each protocol sends for them.
const Keys = {
  down: { code: 'ArrowDown', key: 'ArrowDown', vk: 40, value: '\uE015' },
  up: { code: 'ArrowUp', key: 'ArrowUp', vk: 38, value: '\uE013' },
  enter: { code: 'Enter', key: 'Enter', vk: 13, value: '\uE007' },
  esc: { code: 'Escape', key: 'Escape', vk: 27, value: '\uE00C' },
  period: { code: 'Period', key: '.', vk: 190, value: '.' },
  backslash: { code: 'Backslash', key: '\\', vk: 220, value: '\\' },
  a: { code: 'KeyA', key: 'a', vk: 65, value: 'a' },
  end: { code: 'End', key: 'End', vk: 35, value: '\uE010' },
  space: { code: 'Space', key: ' ', vk: 32, value: ' ' },
  f11: { code: 'F11', key: 'F11', vk: 122, value: '\uE03B' },
  pause: { code: 'Pause', key: 'Pause', vk: 19, value: '\uE00B' },
  ctrlf12: { code: 'F12', key: 'F12', vk: 123, value: '\uE03C', ctrl: true },
  ctrlshiftf12: { code: 'F12', key: 'F12', vk: 123, value: '\uE03C', ctrl: true, shift: true },
};
const Control = { code: 'ControlLeft', key: 'Control', vk: 17, value: '\uE009' };
const Shift = { code: 'ShiftLeft', key: 'Shift', vk: 16, value: '\uE008' };

// The value of an expression, awaited, as JSON carries it.
const asJson = (expression) => `(async () => JSON.stringify(await (${expression})))()`;

class ChromiumDriver {
  constructor(browser) {
    this.browser = browser;
    this.name = 'chromium';
    this.can = { dropFolders: true, pickFolders: true, keyboardLock: true, install: true };
  }

  async start() {
    await this.browser.page('Runtime.enable');
    await this.browser.page('Page.enable');
    await this.browser.page('DOM.enable');
  }

  onPageError(listener) {
    this.browser.on((message) => {
      if (message.method === 'Runtime.exceptionThrown') {
        listener(message.params.exceptionDetails.exception?.description ?? message.params.exceptionDetails.text);
      }
    });
  }

  addInitScript(source) { return this.browser.page('Page.addScriptToEvaluateOnNewDocument', { source }); }

  navigate(url) { return this.browser.page('Page.navigate', { url }); }

  // A command of the DevTools protocol to the page, for what only Chromium has.
  cdp(method, params) { return this.browser.page(method, params); }

  async evaluate(expression) {
    const text = await this.browser.evaluate(asJson(expression));
    return text === undefined ? undefined : JSON.parse(text);
  }

  async press(names) {
    const send = (type, { code, key, vk }, modifiers = 0) =>
      this.browser.page('Input.dispatchKeyEvent', { type, code, key, windowsVirtualKeyCode: vk, modifiers });
    for (const name of names.split(' ')) {
      const held = (Keys[name].ctrl ? 2 : 0) | (Keys[name].shift ? 8 : 0);
      if (Keys[name].ctrl) await send('rawKeyDown', Control, held & 2);
      if (Keys[name].shift) await send('rawKeyDown', Shift, held);
      await send('keyDown', Keys[name], held);
      await send('keyUp', Keys[name], held);
      if (Keys[name].shift) await send('keyUp', Shift, held & 2);
      if (Keys[name].ctrl) await send('keyUp', Control);
    }
  }

  async setInputFiles(selector, files) {
    const { root } = await this.browser.page('DOM.getDocument');
    const { nodeId } = await this.browser.page('DOM.querySelector', { nodeId: root.nodeId, selector });
    await this.browser.page('DOM.setFileInputFiles', { nodeId, files });
  }

  async dropFiles(files, x, y) {
    const drag = { items: [], files, dragOperationsMask: 1 };
    for (const type of ['dragEnter', 'dragOver', 'drop']) {
      await this.browser.page('Input.dispatchDragEvent', { type, x, y, data: drag });
    }
  }

  close() { return this.browser.close(); }
}

class FirefoxDriver {
  constructor(browser) {
    this.browser = browser;
    this.name = 'firefox';
    // BiDi drags no files from outside the page and chooses no folder, and
    // Firefox has no keyboard lock and no installable pages.
    this.can = { dropFolders: false, pickFolders: false, keyboardLock: false, install: false };
    this.errorListeners = [];
  }

  async start() {
    await this.browser.send('session.subscribe', { events: ['log.entryAdded'] });
    this.browser.on((message) => {
      if (message.method === 'log.entryAdded' && message.params.type === 'javascript' && message.params.level === 'error') {
        for (const listener of this.errorListeners) listener(message.params.text);
      }
    });
  }

  onPageError(listener) { this.errorListeners.push(listener); }

  addInitScript(source) {
    return this.browser.send('script.addPreloadScript', { functionDeclaration: `() => { ${source} }` });
  }

  navigate(url) {
    return this.browser.send('browsingContext.navigate', { context: this.browser.context, url, wait: 'none' });
  }

  async evaluate(expression) {
    const answer = await this.browser.send('script.evaluate', {
      expression: asJson(expression), target: { context: this.browser.context }, awaitPromise: true,
    });
    if (answer.type === 'exception') {
      throw new Error(`${expression}: ${answer.exceptionDetails.text}`);
    }
    const { result } = answer;
    return result.type === 'string' ? JSON.parse(result.value) : undefined;
  }

  async press(names) {
    const actions = [];
    for (const name of names.split(' ')) {
      if (Keys[name].ctrl) actions.push({ type: 'keyDown', value: Control.value });
      if (Keys[name].shift) actions.push({ type: 'keyDown', value: Shift.value });
      actions.push({ type: 'keyDown', value: Keys[name].value }, { type: 'keyUp', value: Keys[name].value });
      if (Keys[name].shift) actions.push({ type: 'keyUp', value: Shift.value });
      if (Keys[name].ctrl) actions.push({ type: 'keyUp', value: Control.value });
    }
    await this.browser.send('input.performActions', {
      context: this.browser.context, actions: [{ type: 'key', id: 'keyboard', actions }],
    });
  }

  async setInputFiles(selector, files) {
    const answer = await this.browser.send('script.evaluate', {
      expression: `document.querySelector(${JSON.stringify(selector)})`, target: { context: this.browser.context },
      awaitPromise: false, resultOwnership: 'root',
    });
    await this.browser.send('input.setFiles', {
      context: this.browser.context, element: { sharedId: answer.result.sharedId }, files,
    });
  }

  close() { return this.browser.close(); }
}

// Waits until the expression in the page gives something true, and gives it;
// an expression that fails (the page between two documents) is tried again.
export async function waitFor(browser, what, condition, timeoutMs = 20000) {
  const deadline = Date.now() + timeoutMs;
  for (;;) {
    let value = null;
    try {
      value = await browser.evaluate(condition);
    } catch (error) {
      value = null;
    }
    if (value) return value;
    if (Date.now() > deadline) throw new Error(`timed out waiting for ${what}`);
    await new Promise((done) => setTimeout(done, 25));
  }
}

// A browser of that kind, started, behind the one face.
export async function openBrowser(kind, executable) {
  const driver = kind === 'firefox'
    ? new FirefoxDriver(await FirefoxBrowser.launch(executable))
    : new ChromiumDriver(await Browser.launch(executable));
  await driver.start();
  return driver;
}
