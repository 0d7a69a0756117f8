// "Ver ahora" of the detail panel while the video plays in the picture-in-picture window, in the
// real program: the video comes back into the window "main" and fills it but the bar, the window
// "pip" goes, and a stop afterwards leaves no floating window; with the channel that went into
// the floating window still selected, and with another live channel chosen meanwhile. Also a
// channel the player refuses chosen in pip, and another live one while its stop is answered: the
// video goes back over the floating window's video area, its controls free. The screen, native
// video included, is taken with ImageMagick's import; the page with WebDriver.
import assert from 'node:assert/strict';
import { rmSync } from 'node:fs';
import { after, before, describe, test } from 'node:test';
import {
  elementRect,
  LIVE_NAME,
  makeClips,
  onScreen,
  OTHER_LIVE_NAME,
  parentOf,
  screenshot,
  seedPlayerCatalogue,
  spread,
  startLiveServer,
  startMediaServer,
  startPulse,
  windowGeometry,
  windowsCovering,
  clickChannel,
  status,
  videoOver,
  wakeBar,
} from './player_rig.js';
import { bridgeCall, newDataHome, saveScreenshot, sleep, startProgram, switchToLabel, waitFor } from './support.js';
import { button, clickButton, pageText, waitForText } from './ui.js';

const REFUSED_NAME = 'Canal Sin Señal';

async function pipExists(browser) {
  return (await bridgeCall(browser, 'shell', 'window.exists', { label: 'pip' })).log[0].value;
}

// Plays the first live channel in the preview, then moves it into pip: its video window, and the
// window main it came from.
async function liveIntoPip(browser) {
  await clickChannel(browser, LIVE_NAME);
  await button(browser, 'Pausar', '//section');
  const shown = await videoOver(await elementRect(browser, 'video-region'), 'the video over #video-region');
  const mainWindow = parentOf(shown.id);
  await clickButton(browser, 'Picture in picture', '//section');
  await waitFor(() => parentOf(shown.id) !== mainWindow, 'the video in pip', 30000);
  await waitForText(browser, 'En ventana flotante');
  return { shown, mainWindow };
}

// Holds back from the page the answer of the next "stop" it sends (the back end has stopped by
// then); window.__e2eStop.release() hands it over.
function holdNextStopAnswer(browser) {
  return browser.execute(() => {
    const shell = window.__lumoraShell;
    const { post, takeReply } = shell;
    const held = { id: null, answer: null };
    const restore = () => Object.assign(shell, { post, takeReply });
    held.release = () => {
      restore();
      if (held.answer) takeReply.call(shell, held.answer);
    };
    shell.post = function (message) {
      if (held.id === null && message.type === 'invoke' && message.cmd === 'stop') held.id = message.id;
      return post.call(this, message);
    };
    shell.takeReply = function (answer) {
      if (held.id !== null && answer[0] === held.id) held.answer = answer;
      else takeReply.call(this, answer);
    };
    window.__e2eStop = held;
  });
}

describe('"Ver ahora" during picture-in-picture', () => {
  let clips;
  let media;
  let live;
  let pulse;
  let run;

  before(async () => {
    clips = makeClips();
    media = await startMediaServer(clips);
    live = await startLiveServer(clips);
    pulse = await startPulse();
    const dataHome = newDataHome();
    seedPlayerCatalogue(dataHome, {
      liveUrl: live.url,
      movieUrl: `${media.base}/movie.ts`,
      extra: [{ name: REFUSED_NAME, url: '[NO PUBLIC STREAM]' }],
    });
    run = await startProgram({ dataHome, env: pulse.env });
    await waitForText(run.browser, 'Bienvenido');
    await clickButton(run.browser, 'TV en Vivo');
    await (await run.browser.$('[role="listbox"]')).waitForExist({ timeout: 15000 });
    await clickButton(run.browser, 'Todas', '//aside');
  });

  after(async () => {
    await run?.stop();
    live?.stop();
    media?.stop();
    pulse?.stop();
    if (clips) rmSync(clips, { recursive: true, force: true });
  });

  for (const [selected, name] of [
    [LIVE_NAME, 'same'],
    [OTHER_LIVE_NAME, 'other'],
  ]) {
    test(`with ${selected} selected, the video comes back into main in fullscreen and pip goes`, async () => {
      const { browser } = run;
      const { mainWindow } = await liveIntoPip(browser);
      // Another live row chosen meanwhile plays in the floating window.
      if (selected !== LIVE_NAME) await clickChannel(browser, selected);

      // The floating window's card lies over all of the button but its left end, where the user clicks.
      const watch = await button(browser, 'Ver ahora');
      await watch.click({ x: 12 - Math.round((await watch.getSize()).width / 2) });
      await waitFor(async () => !(await pipExists(browser)), 'pip to go', 30000);
      await (await browser.$('[data-testid="fullscreen-controls"]')).waitForExist({ timeout: 30000 });
      const [width, height] = await browser.execute(() => [window.innerWidth, window.innerHeight]);
      const back = await videoOver({ x: 0, y: 0, w: width, h: height - 50 }, 'the video over all of main but the bar');
      assert.equal(parentOf(back.id), mainWindow);
      assert.ok(!(await pageText(browser)).includes('En ventana flotante'));
      assert.equal((await status(browser)).active, true);
      await saveScreenshot(browser, `watch-from-pip-${name}-page.png`);
      const shot = await screenshot(`watch-from-pip-${name}.png`, [onScreen(back.id)]);
      assert.ok(spread(shot, onScreen(back.id)) > 0.1, 'moving pictures over main');

      // Back to the preview, then the detail panel's stop.
      await wakeBar(browser);
      await clickButton(browser, 'Minimizar', '//div[@data-testid="fullscreen-controls"]');
      await clickButton(browser, 'Detener', '//section');
      await waitFor(async () => !(await status(browser)).active, 'the player to stop');
      assert.equal(await pipExists(browser), false);
    });
  }

  test("a refused channel, then another live one while its stop is answered: the video over pip's region", async () => {
    const { browser } = run;
    const mainHandle = await browser.getWindowHandle();
    const { shown } = await liveIntoPip(browser);
    const pipWindow = parentOf(shown.id);
    await switchToLabel(browser, 'pip');
    const region = await waitFor(() => elementRect(browser, 'pip-video-region'), 'the pip page');
    await videoOver(region, 'the video over the pip region');
    await browser.switchToWindow(mainHandle);
    // The pip page places the video for 5 s after its rectangle last changed: past them, only what
    // the back end does with the video decides where it lies.
    await sleep(6000);

    await holdNextStopAnswer(browser);
    await clickChannel(browser, REFUSED_NAME);
    await waitFor(() => browser.execute(() => window.__e2eStop.answer !== null), 'the refused play stopped');
    assert.equal(windowGeometry(shown.id).viewable, false);
    await clickChannel(browser, OTHER_LIVE_NAME);
    await waitFor(async () => (await status(browser)).active, 'the other channel to play');
    await browser.execute(() => window.__e2eStop.release());

    const inRegion = () => {
      const g = windowGeometry(shown.id);
      return g.viewable && parentOf(shown.id) === pipWindow && g.x >= region.x - 1 && g.y >= region.y - 1 &&
        g.x + g.w <= region.x + region.w + 1 && g.y + g.h <= region.y + region.h + 1 &&
        windowsCovering(region).some((w) => w.id === shown.id);
    };
    await waitFor(inRegion, 'the video over the pip region, its controls free', 30000).catch((error) => {
      throw new Error(`${error.message}: ${JSON.stringify({ region, video: windowGeometry(shown.id) })}`);
    });
    assert.ok((await pageText(browser)).includes('En ventana flotante'));
    const since = (await status(browser)).time_pos;
    await waitFor(async () => (await status(browser)).time_pos > since + 1, 'the other channel to play on');
    const shot = await screenshot('watch-from-pip-refused-then-live.png', [onScreen(shown.id)]);
    assert.ok(spread(shot, onScreen(shown.id)) > 0.1, 'moving pictures in pip');

    // The floating window's card lies over the detail panel's stop: its own.
    await clickButton(browser, 'Detener', '//div[div/div[normalize-space(.)="En ventana flotante"]]');
    await waitFor(async () => !(await pipExists(browser)), 'pip to go', 30000);
    await waitFor(async () => !(await status(browser)).active, 'the player to stop');
  });
});
