// Headless Firefox driven over WebDriver BiDi, its own remote protocol, on a
// websocket to 127.0.0.1: node's own WebSocket client (node 20 needs
// --experimental-websocket), no package beyond node itself.
import { spawn } from 'node:child_process';
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

export class FirefoxBrowser {
  static async launch(executable, { width = 1280, height = 1024 } = {}) {
    if (typeof WebSocket !== 'function') throw new Error('this node has no WebSocket client: run it with --experimental-websocket');
    const profile = mkdtempSync(join(tmpdir(), 'movarix-firefox-'));
    // A quiet profile: no first-run pages, no updates, no network of its own.
    writeFileSync(join(profile, 'user.js'), [
      'user_pref("browser.shell.checkDefaultBrowser", false);',
      'user_pref("browser.startup.homepage_override.mstone", "ignore");',
      'user_pref("datareporting.policy.dataSubmissionEnabled", false);',
      'user_pref("app.update.auto", false);',
      'user_pref("app.update.enabled", false);',
      'user_pref("browser.aboutwelcome.enabled", false);',
      'user_pref("network.captive-portal-service.enabled", false);',
      'user_pref("network.connectivity-service.enabled", false);',
      'user_pref("browser.safebrowsing.malware.enabled", false);',
      'user_pref("browser.safebrowsing.phishing.enabled", false);',
      'user_pref("extensions.update.enabled", false);',
      'user_pref("dom.min_background_timeout_value", 4);',
      'user_pref("full-screen-api.allow-trusted-requests-only", false);',
      'user_pref("full-screen-api.warning.timeout", 0);',
      '',
    ].join('\n'));
    const child = spawn(executable, [
      '--headless', '--no-remote', '--profile', profile, '--remote-debugging-port=0',
      `--width=${width}`, `--height=${height}`, 'about:blank',
    ], { stdio: ['ignore', 'pipe', 'pipe'], env: { ...process.env, MOZ_CRASHREPORTER_DISABLE: '1' } });
    const browser = new FirefoxBrowser(child, profile);
    const address = await new Promise((resolve, reject) => {
      const timer = setTimeout(() => reject(new Error('firefox named no BiDi address: ' + browser.log.slice(-2000))), 30000);
      const look = (chunk) => {
        browser.log += chunk;
        const found = browser.log.match(/WebDriver BiDi listening on (ws:\/\/[^\s]+)/);
        if (found) {
          clearTimeout(timer);
          resolve(found[1]);
        }
      };
      child.stderr.on('data', look);
      child.stdout.on('data', look);
      child.on('exit', () => reject(new Error('firefox ended: ' + browser.log.slice(-2000))));
    });
    await browser.connect(address.replace(/\/$/, '') + '/session');
    await browser.send('session.new', { capabilities: { alwaysMatch: { acceptInsecureCerts: true, unhandledPromptBehavior: { default: 'ignore' } } } });
    const { contexts } = await browser.send('browsingContext.getTree', {});
    browser.context = contexts[0].context;
    return browser;
  }

  constructor(child, profile) {
    this.child = child;
    this.profile = profile;
    this.log = '';
    this.next = 1;
    this.pending = new Map();
    this.listeners = [];
  }

  connect(url) {
    return new Promise((resolve, reject) => {
      const socket = new WebSocket(url);
      socket.onopen = () => resolve();
      socket.onerror = () => reject(new Error(`cannot reach ${url}`));
      socket.onclose = () => {
        for (const { reject: fail } of this.pending.values()) fail(new Error('firefox closed its BiDi session'));
        this.pending.clear();
      };
      socket.onmessage = (event) => this.receive(JSON.parse(event.data));
      this.socket = socket;
    });
  }

  receive(message) {
    if (message.id !== undefined) {
      const waiting = this.pending.get(message.id);
      this.pending.delete(message.id);
      if (!waiting) return;
      if (message.type === 'error') waiting.reject(new Error(`${waiting.method}: ${message.error}: ${message.message}`));
      else waiting.resolve(message.result);
      return;
    }
    for (const listener of this.listeners) listener(message);
  }

  send(method, params = {}) {
    const id = this.next++;
    this.socket.send(JSON.stringify({ id, method, params }));
    return new Promise((resolve, reject) => this.pending.set(id, { resolve, reject, method }));
  }

  on(listener) { this.listeners.push(listener); }

  async close() {
    try {
      await Promise.race([this.send('browser.close', {}), new Promise((resolve) => setTimeout(resolve, 3000))]);
    } catch (error) {
      // It may be gone already.
    }
    if (this.child.exitCode === null) {
      await new Promise((resolve) => {
        const timer = setTimeout(() => this.child.kill('SIGKILL'), 5000);
        this.child.once('exit', () => { clearTimeout(timer); resolve(); });
        this.child.kill();
      });
    }
    rmSync(this.profile, { recursive: true, force: true });
  }
}
