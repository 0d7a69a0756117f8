// Starting the real program under WebKitWebDriver, and calling its page bridge from a test. A file
// that uses it fails when a window of any of its runs printed a script error.
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { mkdtempSync, readFileSync, existsSync, mkdirSync, rmSync, writeFileSync } from 'node:fs';
import { createServer } from 'node:net';
import { tmpdir } from 'node:os';
import { join, dirname } from 'node:path';
import { fileURLToPath } from 'node:url';
import { after } from 'node:test';
import { remote } from 'webdriverio';

const here = dirname(fileURLToPath(import.meta.url));
export const program = process.env.LUMORA_PROGRAM;
export const artifacts = process.env.LUMORA_ARTIFACTS ?? join(here, '../../test-artifacts');

// The folders the helpers make under the temporary folder. What a test has not removed of them
// goes when its process ends, whether its tests passed or failed.
const scratchFolders = new Set();
process.on('exit', () => {
  for (const dir of scratchFolders) rmSync(dir, { recursive: true, force: true });
});

// A fresh folder under the temporary folder whose name begins with prefix.
export function scratchFolder(prefix) {
  const dir = mkdtempSync(join(tmpdir(), prefix));
  scratchFolders.add(dir);
  return dir;
}

export function removeScratchFolder(dir) {
  rmSync(dir, { recursive: true, force: true });
  scratchFolders.delete(dir);
}

// What each run of this file printed on its standard error, where the program, a development
// build, prints the console messages of its windows' pages: { text, ended, stream }.
const runOutputs = [];

// The script errors the windows printed: uncaught exceptions and rejections, which WebKit writes
// as "[<source>:<line>:<column>: ]CONSOLE JS ERROR <message>".
export function printedScriptErrors() {
  return runOutputs
    .map((output) => output.text)
    .join('')
    .split('\n')
    .filter((line) => line.includes('CONSOLE JS ERROR'));
}

// Errors a test has a window print on purpose, by a text of their message: no fault of the page.
const expectedScriptErrors = [];
export function expectScriptError(text) {
  expectedScriptErrors.push(text);
}

// After the file's last test (every run stopped): no window printed any other script error. What
// the last runs printed is read to its end first, unless a process one left behind holds its pipe
// open.
after(async () => {
  await Promise.race([Promise.all(runOutputs.map((output) => output.ended)), sleep(1000)]);
  for (const output of runOutputs) output.stream.destroy();
  const expected = (line) => expectedScriptErrors.some((text) => line.includes(text));
  const faults = printedScriptErrors().filter((line) => !expected(line));
  assert.deepEqual(faults, [], 'a window of this file printed a script error');
});

export function newDataHome() {
  return scratchFolder('lumora-e2e-');
}

function freePort() {
  return new Promise((resolve, reject) => {
    const server = createServer();
    server.unref();
    server.on('error', reject);
    server.listen(0, '127.0.0.1', () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
  });
}

export function sleep(ms) {
  return new Promise((resolve) => setTimeout(resolve, ms));
}

// Polls until check() gives a truthy value; fails with what after the deadline.
export async function waitFor(check, what, timeoutMs = 15000) {
  const deadline = Date.now() + timeoutMs;
  for (;;) {
    const value = await check();
    if (value) return value;
    if (Date.now() > deadline) throw new Error(`timed out waiting for ${what}`);
    await sleep(100);
  }
}

// One run of the program driven by its own WebKitWebDriver: { browser, exitCode(), stop() }.
// dataHome becomes XDG_DATA_HOME, so runs that share it share the data folder; env adds
// variables to the program's environment (and the driver's), programEnv to the program's alone.
export async function startProgram({ dataHome = newDataHome(), binary = program, env = {}, programEnv = {} } = {}) {
  if (!binary) throw new Error('LUMORA_PROGRAM is not set: run the suite through tests/e2e/run');
  const port = await freePort();
  const exitFile = join(scratchFolder('lumora-exit-'), 'code');
  const driver = spawn('WebKitWebDriver', [`--port=${port}`, '--host=local'], {
    env: {
      ...process.env,
      XDG_DATA_HOME: dataHome,
      LUMORA_PROGRAM: binary,
      LUMORA_E2E_EXIT_FILE: exitFile,
      // GTK and WebKit keep memory to the end on purpose; their leak reports are noise.
      ASAN_OPTIONS: 'detect_leaks=0',
      NO_AT_BRIDGE: '1',
      LUMORA_E2E_PROGRAM_ENV: Object.entries(programEnv)
        .map(([name, value]) => `${name}=${value}`)
        .join('\n'),
      ...env,
    },
    // Our own pipe, not the test runner's: processes the program leaves behind (the
    // accessibility bus) must not hold the runner's output open.
    stdio: ['ignore', 'ignore', 'pipe'],
  });
  const output = {
    text: '',
    ended: new Promise((resolve) => driver.stderr.once('close', resolve)),
    stream: driver.stderr,
  };
  runOutputs.push(output);
  driver.stderr.setEncoding('utf8');
  driver.stderr.on('data', (chunk) => {
    output.text += chunk;
    process.stderr.write(chunk);
  });
  let browser;
  try {
    browser = await remote({
      hostname: '127.0.0.1',
      port,
      logLevel: 'silent',
      connectionRetryCount: 3,
      connectionRetryTimeout: 90000,
      capabilities: {
        'wdio:enforceWebDriverClassic': true,
        'webkitgtk:browserOptions': { binary: join(here, 'launch'), args: ['--automation'] },
      },
    });
  } catch (error) {
    driver.kill();
    rmSync(dirname(exitFile), { recursive: true, force: true });
    throw error;
  }
  const exitCode = () => (existsSync(exitFile) ? readFileSync(exitFile, 'utf8').trim() : null);
  const stop = async () => {
    try {
      await browser.deleteSession();
    } catch {
      // the program may be gone already
    }
    driver.kill();
    await new Promise((resolve) => (driver.exitCode !== null ? resolve() : driver.on('exit', resolve)));
    // Still read for the check after the file's tests; it no longer keeps the runner alive.
    driver.stderr.unref();
    // Tests read the exit code before they stop the run.
    rmSync(dirname(exitFile), { recursive: true, force: true });
  };
  return { browser, dataHome, exitCode, stop };
}

// Waits until the page has mounted something into #root.
export async function waitForMount(browser) {
  await waitFor(
    () => browser.execute(() => !!document.getElementById('root')?.children.length || !!document.getElementById('root')?.textContent),
    'the page to mount',
  );
}

// One call through the real page bridge: posts {type, id, cmd, args} with window.__lumoraShell
// and resolves with { log }, every channel message and the reply in the order they arrived.
// A channel object in args is written as { __channel__: true } and replaced by a fresh id.
export async function bridgeCall(browser, type, cmd, args = {}) {
  return browser.execute(
    (type, cmd, args) =>
      new Promise((resolve) => {
        const shell = window.__lumoraShell;
        const id = 900000000 + Math.floor(Math.random() * 1000000);
        const channelId = id + 1;
        const log = [];
        for (const key of Object.keys(args)) {
          if (args[key] && args[key].__channel__ === true) args[key] = { __channel__: channelId };
        }
        const previousReply = shell.onReply;
        const previousChannel = shell.onChannel;
        shell.onChannel = function (cid, message) {
          if (cid === channelId) log.push({ channel: message });
          else return previousChannel.apply(this, arguments);
        };
        shell.onReply = function (rid, ok, value) {
          if (rid !== id) return previousReply.apply(this, arguments);
          log.push({ ok, value });
          shell.onReply = previousReply;
          shell.onChannel = previousChannel;
          resolve({ log });
        };
        shell.post({ type, id, cmd, args });
      }),
    type,
    cmd,
    args,
  );
}

// Starts recording the events named in names on the current page (window.__e2eEvents).
export async function recordEvents(browser, names) {
  await browser.execute((names) => {
    const shell = window.__lumoraShell;
    window.__e2eEvents = [];
    const previous = shell.onEvent;
    shell.onEvent = function (name, payload) {
      if (names.includes(name)) window.__e2eEvents.push({ name, payload });
      return previous.apply(this, arguments);
    };
  }, names);
}

export async function recordedEvents(browser) {
  return browser.execute(() => window.__e2eEvents ?? []);
}

// WebKit's screenshot waits for the page's next paint, which a page painted without GL makes only
// when something on it changes: while the screenshot is pending, a pixel in its corner changes
// every 50 ms at 1 % opacity.
export async function saveScreenshot(browser, name) {
  mkdirSync(artifacts, { recursive: true });
  await browser.execute(() => {
    const dot = document.createElement('div');
    dot.id = '__e2e-repaint';
    Object.assign(dot.style, {
      position: 'fixed',
      left: '0',
      top: '0',
      width: '1px',
      height: '1px',
      background: '#000',
      opacity: '0',
      pointerEvents: 'none',
      zIndex: '2147483647',
    });
    document.documentElement.appendChild(dot);
    window.__e2eRepaint = setInterval(() => {
      dot.style.opacity = dot.style.opacity === '0' ? '0.01' : '0';
    }, 50);
  });
  try {
    const png = await browser.takeScreenshot();
    writeFileSync(join(artifacts, name), Buffer.from(png, 'base64'));
  } finally {
    await browser
      .execute(() => {
        clearInterval(window.__e2eRepaint);
        document.getElementById('__e2e-repaint')?.remove();
      })
      .catch(() => undefined);
  }
}

// Switches the session to the window whose page says it runs in the window `label`.
export async function switchToLabel(browser, label) {
  return waitFor(async () => {
    for (const handle of await browser.getWindowHandles()) {
      try {
        await browser.switchToWindow(handle);
        const current = await browser.execute(() => window.__lumoraShell?.label ?? null);
        if (current === label) return handle;
      } catch {
        // a window that went away meanwhile
      }
    }
    return null;
  }, `the window ${label}`);
}
