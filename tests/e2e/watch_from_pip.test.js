// "Ver ahora" of the detail panel while the video plays in the picture-in-picture window, in the
// real program: the video comes back into the window "main" and fills it but the bar, the window
// "pip" goes, and a stop afterwards leaves no floating window; with the channel that went into
// the floating window still selected, and with another live channel chosen meanwhile. The screen,
// native video included, is taken with ImageMagick's import; the page with WebDriver.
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
import { bridgeCall, newDataHome, saveScreenshot, startProgram, waitFor } from './support.js';
import { button, clickButton, pageText, waitForText } from './ui.js';

async function pipExists(browser) {
  return (await bridgeCall(browser, 'shell', 'window.exists', { label: 'pip' })).log[0].value;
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
    seedPlayerCatalogue(dataHome, { liveUrl: live.url, movieUrl: `${media.base}/movie.ts` });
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
      await clickChannel(browser, LIVE_NAME);
      await button(browser, 'Pausar', '//section');
      const shown = await videoOver(await elementRect(browser, 'video-region'), 'the video over #video-region');
      const mainWindow = parentOf(shown.id);
      await clickButton(browser, 'Picture in picture', '//section');
      await waitFor(() => parentOf(shown.id) !== mainWindow, 'the video in pip', 30000);
      await waitForText(browser, 'En ventana flotante');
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
});
