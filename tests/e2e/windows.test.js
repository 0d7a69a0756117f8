// The two windows of the program: "pip" made by the page, events that reach both, closing
// "main" taking "pip" with it, and local storage shared by the windows and kept across runs.
import assert from 'node:assert/strict';
import { describe, test } from 'node:test';
import {
  bridgeCall,
  newDataHome,
  recordEvents,
  recordedEvents,
  saveScreenshot,
  startProgram,
  switchToLabel,
  waitFor,
  waitForMount,
} from './support.js';

// The options the page gives the window "pip".
const pipOptions = {
  url: 'index.html',
  title: 'Lumoracast',
  width: 440,
  height: 300,
  minWidth: 280,
  minHeight: 180,
  x: 1456,
  y: 732,
  resizable: true,
  decorations: false,
  transparent: false,
  alwaysOnTop: true,
  skipTaskbar: true,
  shadow: true,
  focus: false,
};

async function openPip(browser) {
  const { log } = await bridgeCall(browser, 'shell', 'window.create', { label: 'pip', options: pipOptions });
  assert.deepEqual(log, [{ ok: true, value: null }]);
}

// Closes the current window from its page. The window may go while the driver still waits for
// the script, which then fails: that is expected.
async function closeCurrentWindow(browser) {
  try {
    await browser.execute(() => {
      window.__lumoraShell.post({ type: 'shell', id: 1, cmd: 'window.close', args: {} });
    });
  } catch {
    // the session ended with the program
  }
}

describe('the windows main and pip', () => {
  test('an event reaches both windows; closing main destroys pip and ends the program with 0', async () => {
    const run = await startProgram();
    try {
      const { browser } = run;
      await waitForMount(browser);
      const mainHandle = await browser.getWindowHandle();
      await openPip(browser);
      const again = await bridgeCall(browser, 'shell', 'window.create', { label: 'pip', options: pipOptions });
      assert.equal(again.log[0].ok, false, 'a second window pip is refused');
      assert.deepEqual((await bridgeCall(browser, 'shell', 'window.exists', { label: 'pip' })).log, [
        { ok: true, value: true },
      ]);

      const pipHandle = await switchToLabel(browser, 'pip');
      await waitForMount(browser);
      assert.deepEqual(await browser.execute(() => [window.innerWidth, window.innerHeight]), [440, 300]);
      await recordEvents(browser, ['pip-ready', 'lumora://close-requested']);
      // Like the picture-in-picture page: it takes its close requests over and never answers.
      assert.deepEqual((await bridgeCall(browser, 'shell', 'window.intercept_close', { enabled: true })).log, [
        { ok: true, value: null },
      ]);
      await saveScreenshot(browser, 'pip-window.png');

      await browser.switchToWindow(mainHandle);
      await recordEvents(browser, ['pip-ready']);
      await switchToLabel(browser, 'pip');
      const sent = await bridgeCall(browser, 'shell', 'event.emit', { event: 'pip-ready', payload: null });
      assert.deepEqual(sent.log, [{ ok: true, value: null }]);
      await waitFor(async () => (await recordedEvents(browser)).length === 1, 'the event in pip');
      assert.deepEqual(await recordedEvents(browser), [{ name: 'pip-ready', payload: null }]);
      await browser.switchToWindow(mainHandle);
      await waitFor(async () => (await recordedEvents(browser)).length === 1, 'the event in main');
      assert.deepEqual(await recordedEvents(browser), [{ name: 'pip-ready', payload: null }]);

      // A close request of pip goes to its page, which keeps the window open.
      const closePip = await bridgeCall(browser, 'shell', 'window.target_close', { label: 'pip' });
      assert.deepEqual(closePip.log, [{ ok: true, value: null }]);
      await switchToLabel(browser, 'pip');
      await waitFor(async () => (await recordedEvents(browser)).some((e) => e.name === 'lumora://close-requested'), 'the close request in pip');
      await browser.switchToWindow(mainHandle);
      assert.deepEqual((await bridgeCall(browser, 'shell', 'window.exists', { label: 'pip' })).log, [
        { ok: true, value: true },
      ]);

      // Closing main destroys pip without asking its page, and the program ends.
      await closeCurrentWindow(browser);
      await waitFor(() => run.exitCode() !== null, 'the program to end');
      assert.equal(run.exitCode(), '0');
      void pipHandle;
    } finally {
      await run.stop();
    }
  });

  test('local storage is shared by the windows and survives a restart', async () => {
    const dataHome = newDataHome();
    const first = await startProgram({ dataHome });
    try {
      const { browser } = first;
      await waitForMount(browser);
      await browser.execute(() => localStorage.setItem('iptv.e2e', 'kept'));
      await openPip(browser);
      await switchToLabel(browser, 'pip');
      await waitForMount(browser);
      assert.equal(await browser.execute(() => localStorage.getItem('iptv.e2e')), 'kept');
      await closeCurrentWindow(browser);
      // pip is asked to close (its page refuses and asks main instead); closing main takes it along.
      await switchToLabel(browser, 'main');
      // Written just before the window closes: still kept.
      await browser.execute(() => localStorage.setItem('iptv.e2e.late', 'kept too'));
      await closeCurrentWindow(browser);
      await waitFor(() => first.exitCode() !== null, 'the first run to end');
      assert.equal(first.exitCode(), '0');
    } finally {
      await first.stop();
    }

    const second = await startProgram({ dataHome });
    try {
      await waitForMount(second.browser);
      assert.deepEqual(
        await second.browser.execute(() => [localStorage.getItem('iptv.e2e'), localStorage.getItem('iptv.e2e.late')]),
        ['kept', 'kept too'],
      );
    } finally {
      await second.stop();
    }
  });
});
