// A window the program closes or destroys first lets its page run its beforeunload handlers (the
// debounced preference writes flush there), and a page that hangs or refuses in them still loses
// its window: the program ends with 0. "pip", destroyed as "main" closes, goes at once: its page
// runs none of them.
import assert from 'node:assert/strict';
import { describe, test } from 'node:test';
import { bridgeCall, newDataHome, startProgram, switchToLabel, waitFor, waitForMount } from './support.js';

const pipOptions = {
  url: 'index.html',
  title: 'Lumoracast',
  width: 440,
  height: 300,
  x: 100,
  y: 100,
  resizable: true,
  decorations: false,
  alwaysOnTop: true,
  skipTaskbar: true,
  focus: false,
};

// How the page's beforeunload handler behaves: writes its key, hangs, or asks to stay.
async function installUnload(browser, mode, key) {
  await browser.execute(
    (mode, key) => {
      window.addEventListener('beforeunload', (event) => {
        if (mode === 'write') localStorage.setItem(key, 'written at unload');
        if (mode === 'hang') for (;;);
        if (mode === 'refuse') {
          event.preventDefault();
          event.returnValue = 'stay';
        }
      });
    },
    mode,
    key,
  );
}

// Posts a command of the shell from the current page without waiting: the window may go first.
async function post(browser, cmd) {
  try {
    await browser.execute((cmd) => {
      window.__lumoraShell.post({ type: 'shell', id: 1, cmd, args: {} });
    }, cmd);
  } catch {
    // the session ended with the program
  }
}

async function openPip(browser) {
  const { log } = await bridgeCall(browser, 'shell', 'window.create', { label: 'pip', options: pipOptions });
  assert.deepEqual(log, [{ ok: true, value: null }]);
  await switchToLabel(browser, 'pip');
  await waitForMount(browser);
}

async function storedValues(dataHome, keys) {
  const run = await startProgram({ dataHome });
  try {
    await waitForMount(run.browser);
    return await run.browser.execute((keys) => keys.map((key) => localStorage.getItem(key)), keys);
  } finally {
    await run.stop();
  }
}

// Each case: what main's and pip's pages do at unload (pip: null when there is none), how main
// goes, and the keys kept after a restart.
const cases = [
  { name: 'main closed on request', main: 'write', pip: null, end: 'window.close', kept: ['main'] },
  { name: 'main destroyed by its page', main: 'write', pip: null, end: 'window.destroy', kept: ['main'] },
  { name: 'main closed takes pip at once, without its unload handlers', main: 'write', pip: 'write', interceptPip: true, end: 'window.close', kept: ['main'] },
  { name: 'main closed takes pip at once, also when pip does not keep its close requests', main: 'write', pip: 'write', end: 'window.close', kept: ['main'] },
  { name: 'pip hangs at unload', main: 'write', pip: 'hang', end: 'window.close', kept: ['main'] },
  { name: 'pip asks to stay', main: 'write', pip: 'refuse', interceptPip: true, end: 'window.close', kept: ['main'] },
  { name: 'main hangs at unload', main: 'hang', pip: null, end: 'window.close', kept: [] },
  { name: 'main asks to stay', main: 'refuse', pip: null, end: 'window.destroy', kept: [] },
];

describe('unload handlers before a window goes', () => {
  for (const c of cases) {
    test(c.name, async () => {
      const dataHome = newDataHome();
      const keys = { main: 'iptv.e2e.unload.main', pip: 'iptv.e2e.unload.pip' };
      const run = await startProgram({ dataHome });
      try {
        const { browser } = run;
        await waitForMount(browser);
        const mainHandle = await browser.getWindowHandle();
        if (c.pip) {
          await openPip(browser);
          if (c.interceptPip) {
            const { log } = await bridgeCall(browser, 'shell', 'window.intercept_close', { enabled: true });
            assert.deepEqual(log, [{ ok: true, value: null }]);
          }
          await installUnload(browser, c.pip, keys.pip);
          await browser.switchToWindow(mainHandle);
        }
        await installUnload(browser, c.main, keys.main);
        await post(browser, c.end);
        await waitFor(() => run.exitCode() !== null, 'the program to end');
        assert.equal(run.exitCode(), '0');
      } finally {
        await run.stop();
      }
      const expected = ['main', 'pip'].map((w) => (c.kept.includes(w) ? 'written at unload' : null));
      assert.deepEqual(await storedValues(dataHome, [keys.main, keys.pip]), expected);
    });
  }
});
