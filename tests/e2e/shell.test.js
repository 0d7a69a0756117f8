// The real program driven end to end: its page, the bridge to the back end, the shell's own
// commands under the permission check, the content security policy, the windows and the data
// that outlives a run.
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { after, before, describe, test } from 'node:test';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import {
  bridgeCall,
  expectScriptError,
  newDataHome,
  printedScriptErrors,
  recordEvents,
  recordedEvents,
  saveScreenshot,
  startProgram,
  switchToLabel,
  waitFor,
  waitForMount,
} from './support.js';

const here = dirname(fileURLToPath(import.meta.url));
const shellConfig = JSON.parse(readFileSync(join(here, '../../shell-config/shell.json'), 'utf8'));
const policy = (directives) => directives.map(([name, sources]) => `${name} ${sources}`).join('; ');

const pipOptions = {
  url: 'index.html',
  title: 'Lumoracast',
  width: 440,
  height: 300,
  minWidth: 280,
  minHeight: 180,
  x: 100,
  y: 100,
  resizable: true,
  decorations: false,
  transparent: false,
  alwaysOnTop: true,
  skipTaskbar: true,
  shadow: true,
  focus: false,
};

describe('the window main', () => {
  let run;
  before(async () => {
    run = await startProgram();
    await waitForMount(run.browser);
  });
  after(async () => run?.stop());

  test('mounts the page and shows it', async () => {
    const { browser } = run;
    assert.equal(await browser.getTitle(), 'Lumoracast');
    const shell = await browser.execute(() => ({
      label: window.__lumoraShell.label,
      platform: window.__lumoraShell.platform,
      version: window.__lumoraShell.version,
      origin: window.location.origin,
    }));
    assert.deepEqual(shell, {
      label: 'main',
      platform: { profile: 'windows', imageBase: 'img://localhost/' },
      version: '1.0.1',
      origin: 'app://localhost',
    });
    const size = await browser.execute(() => [window.innerWidth, window.innerHeight]);
    assert.deepEqual(size, [1100, 700]);
    await saveScreenshot(browser, 'main-window.png');
  });

  test('a command goes through the bridge to the back end and back', async () => {
    const { log } = await bridgeCall(run.browser, 'invoke', 'content_counts', { playlistId: null });
    assert.deepEqual(log, [{ ok: true, value: { live: 0, movie: 0, series: 0, playlists: 0 } }]);
  });

  test('an unknown command is rejected with its name', async () => {
    const { log } = await bridgeCall(run.browser, 'invoke', 'no_such_command', {});
    assert.deepEqual(log, [{ ok: false, value: 'Command no_such_command not found' }]);
  });

  test('bad arguments are rejected with their text; a page that throws blocks nothing', async () => {
    const missing = await bridgeCall(run.browser, 'invoke', 'rename_playlist', { id: 1 });
    assert.equal(missing.log[0].ok, false);
    assert.match(missing.log[0].value, /name/);
    const wrongType = await bridgeCall(run.browser, 'invoke', 'rename_playlist', { id: '1', name: 'x' });
    assert.equal(wrongType.log[0].ok, false);
    assert.match(wrongType.log[0].value, /id/);
    // A page whose reply handler throws loses that answer only. Its error is printed, and the
    // harness sees it.
    expectScriptError('page failure');
    await run.browser.execute(() => {
      const shell = window.__lumoraShell;
      const previous = shell.onReply;
      shell.onReply = () => {
        shell.onReply = previous;
        throw new Error('page failure');
      };
      shell.post({ type: 'invoke', id: 555001, cmd: 'content_counts', args: { playlistId: null } });
    });
    const after = await bridgeCall(run.browser, 'invoke', 'content_counts', { playlistId: null });
    assert.equal(after.log[0].ok, true);
    await waitFor(
      () => printedScriptErrors().some((line) => line.includes('Error: page failure')),
      'the page failure among the printed script errors',
    );
  });

  test("a call's progress messages all arrive before its reply", async () => {
    const { log } = await bridgeCall(run.browser, 'invoke', 'test_progress', {
      steps: 50,
      onProgress: { __channel__: true },
    });
    assert.equal(log.length, 51);
    assert.deepEqual(log.at(-1), { ok: true, value: 50 });
    assert.deepEqual(
      log.slice(0, 50).map((entry) => entry.channel?.step),
      Array.from({ length: 50 }, (_, i) => i),
    );
  });

  test('shell commands: granted ones answer, others are refused', async () => {
    const version = await bridgeCall(run.browser, 'shell', 'app.version', {});
    assert.deepEqual(version.log, [{ ok: true, value: '1.0.1' }]);
    const exists = await bridgeCall(run.browser, 'shell', 'window.exists', { label: 'pip' });
    assert.deepEqual(exists.log, [{ ok: true, value: false }]);
    // Commands of the shell that no page uses are not granted either: emit_to, and the update
    // plugin's own download, install and release of an offer (the page only checks and installs).
    for (const cmd of ['window.set_size', 'window.set_position', 'window.set_always_on_top', 'event.emit_to',
      'updater.download', 'updater.install', 'resources.close']) {
      const { log } = await bridgeCall(run.browser, 'shell', cmd, { width: 10, height: 10 });
      assert.equal(log.length, 1);
      assert.equal(log[0].ok, false, `${cmd} must be refused`);
      assert.match(log[0].value, /not allowed/);
    }
    const badArgs = await bridgeCall(run.browser, 'shell', 'window.set_fullscreen', {});
    assert.equal(badArgs.log[0].ok, false);
  });

  test('a window of another label may call program commands but no shell command', async () => {
    const { browser } = run;
    const created = await bridgeCall(browser, 'shell', 'window.create', {
      label: 'other',
      options: { url: 'index.html', width: 300, height: 200 },
    });
    assert.deepEqual(created.log, [{ ok: true, value: null }]);
    const mainHandle = await browser.getWindowHandle();
    await switchToLabel(browser, 'other');
    const version = await bridgeCall(browser, 'shell', 'app.version', {});
    assert.deepEqual(version.log, [{ ok: false, value: 'app.version not allowed for window other' }]);
    const counts = await bridgeCall(browser, 'invoke', 'content_counts', { playlistId: null });
    assert.equal(counts.log[0].ok, true);
    await browser.switchToWindow(mainHandle);
    const destroyed = await bridgeCall(browser, 'shell', 'window.target_destroy', { label: 'other' });
    assert.deepEqual(destroyed.log, [{ ok: true, value: null }]);
  });

  test('only the top frame may call: a frame of our own page gets no bridge and no answer', async () => {
    const result = await run.browser.execute(
      () =>
        new Promise((resolve) => {
          const shell = window.__lumoraShell;
          const previous = shell.onReply;
          const replies = [];
          shell.onReply = function (id, ok, value) {
            if (id === 777001) replies.push({ ok, value });
            return previous.apply(this, arguments);
          };
          const frame = document.createElement('iframe');
          frame.onload = () => {
            const inner = frame.contentWindow;
            const bridge = inner.__lumoraShell === undefined;
            inner.webkit.messageHandlers.lumora.postMessage(
              JSON.stringify({ type: 'shell', id: 777001, cmd: 'app.version', args: {} }),
            );
            setTimeout(() => {
              shell.onReply = previous;
              frame.remove();
              resolve({ noBridgeInFrame: bridge, replies });
            }, 1000);
          };
          frame.src = '/index.html';
          document.body.appendChild(frame);
        }),
    );
    assert.deepEqual(result, { noBridgeInFrame: true, replies: [] });
  });

  test('a page may not open windows on other addresses', async () => {
    const { log } = await bridgeCall(run.browser, 'shell', 'window.create', {
      label: 'outside',
      options: { url: 'http://127.0.0.1:9/' },
    });
    assert.equal(log[0].ok, false);
    assert.match(log[0].value, /not allowed/);
  });

  test('the page is served with the content security policy of this build', async () => {
    const header = await run.browser.execute(() =>
      fetch('/index.html').then((response) => response.headers.get('content-security-policy')),
    );
    assert.ok(
      [policy(shellConfig.security.csp.development), policy(shellConfig.security.csp.release)].includes(header),
      header,
    );
    // Neither policy admits an outside address or eval.
    const refused = await run.browser.execute(() => {
      let evalRan = false;
      try {
        eval('1');
        evalRan = true;
      } catch {}
      return { evalRan };
    });
    assert.deepEqual(refused, { evalRan: false });
  });

  test('the img scheme answers (404 until the image proxy is wired in)', async () => {
    const outcome = await run.browser.execute(
      () =>
        new Promise((resolve) => {
          const image = new Image();
          image.onload = () => resolve('loaded');
          image.onerror = () => resolve('failed');
          image.src = `${window.__lumoraShell.platform.imageBase}?u=${encodeURIComponent('http://127.0.0.1:9/a.png')}`;
        }),
    );
    assert.equal(outcome, 'failed');
  });

  test('navigation away from our pages and window.open are refused', async () => {
    const { browser } = run;
    await browser.execute(() => {
      window.open('http://127.0.0.1:9/');
      window.location.href = 'http://127.0.0.1:9/';
    });
    await new Promise((resolve) => setTimeout(resolve, 1000));
    assert.equal(await browser.execute(() => window.location.origin), 'app://localhost');
    assert.equal((await browser.getWindowHandles()).length, 1);
  });
});
