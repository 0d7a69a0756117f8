// The playback screens in the real program, driven as a user drives them: a channel clicked in the
// list plays over its preview region, the control bar pauses it, it goes into the picture-in-
// picture window and back; a movie is sought and switched to its second audio track from the
// fullscreen bar, stopped, and offered to resume on its next play; a live source that dies is
// reconnected and ends in the lost-connection text. The screen itself, native video included, is
// taken with ImageMagick's import (WebDriver screenshots show the page only).
import assert from 'node:assert/strict';
import { rmSync } from 'node:fs';
import { after, before, describe, test } from 'node:test';
import {
  brightness,
  elementRect,
  LIVE_NAME,
  makeClips,
  MOVIE_NAME,
  onScreen,
  MOVIE_SECONDS,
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
import { bridgeCall, newDataHome, sleep, startProgram, switchToLabel, waitFor } from './support.js';
import { button, clickButton, pageText, waitForText } from './ui.js';

const LOST_CONNECTION = 'Se perdió la conexión con el canal. Revisa tu red o el proveedor.';
const RECONNECTS = 6;

// The live channels, all categories: from the home screen, or from the browser's sidebar.
// The fullscreen bar on the screen: its time and seek bar move while the movie plays.
async function barOf(browser) {
  const rect = await browser.execute(() => {
    const r = document.querySelector('[data-testid="fullscreen-controls"]').getBoundingClientRect();
    return { x: Math.floor(r.left), y: Math.floor(r.top), w: Math.ceil(r.width) + 1, h: Math.ceil(r.height) + 1 };
  });
  const main = onScreen(mainWindow);
  return { ...rect, x: rect.x + main.x, y: rect.y + main.y };
}

async function openGuide(browser, entry = ['TV en Vivo']) {
  await clickButton(browser, ...entry);
  await (await browser.$('[role="listbox"]')).waitForExist({ timeout: 15000 });
  await clickButton(browser, 'Todas', '//aside');
}

let mainWindow;

describe('the playback screens', () => {
  let clips;
  let media;
  let live;
  let pulse;
  let run;
  let video;

  before(async () => {
    clips = makeClips();
    media = await startMediaServer(clips);
    live = await startLiveServer(clips);
    pulse = await startPulse();
    const dataHome = newDataHome();
    seedPlayerCatalogue(dataHome, { liveUrl: live.url, movieUrl: `${media.base}/movie.ts` });
    run = await startProgram({ dataHome, env: pulse.env });
    await waitForText(run.browser, 'Bienvenido');
  });

  after(async () => {
    await run?.stop();
    live?.stop();
    media?.stop();
    pulse?.stop();
    if (clips) rmSync(clips, { recursive: true, force: true });
  });

  test('a channel clicked in the list plays over its region; the control bar pauses and plays it', async () => {
    const { browser } = run;
    await openGuide(browser);
    await clickChannel(browser, LIVE_NAME);
    // The control bar shows once the picture is there, and the video lies over the region.
    await button(browser, 'Pausar', '//section');
    const region = await elementRect(browser, 'video-region');
    video = await videoOver(region, 'the video over #video-region');
    mainWindow = parentOf(video.id);
    const shot = await screenshot('player-preview.png', [onScreen(video.id)]);
    assert.ok(spread(shot, onScreen(video.id)) > 0.1, 'moving pictures over the region');
    assert.ok((await pageText(browser)).includes('EN VIVO'));

    await clickButton(browser, 'Pausar', '//section');
    await waitFor(async () => (await status(browser)).paused, 'the player to pause');
    const held = (await status(browser)).time_pos;
    await clickButton(browser, 'Reproducir', '//section');
    await waitFor(async () => (await status(browser)).time_pos > held + 0.5, 'the player to go on');
    assert.equal((await status(browser)).paused, false);
    await button(browser, 'Pausar', '//section');
  });

  test('the picture-in-picture button moves the video into "pip"; its back button and its close request bring it back', async () => {
    const { browser } = run;
    const mainHandle = await browser.getWindowHandle();
    const mainRegion = await elementRect(browser, 'video-region');
    for (const back of ['button', 'close request']) {
      await clickButton(browser, 'Picture in picture', '//section');
      await waitFor(() => parentOf(video.id) !== mainWindow, 'the video in pip', 30000);
      await waitForText(browser, 'En ventana flotante');
      await switchToLabel(browser, 'pip');
      const pipRegion = await waitFor(() => elementRect(browser, 'pip-video-region'), 'the pip page');
      await videoOver(pipRegion, 'the video over the pip region');
      assert.equal(windowsCovering(pipRegion).some((w) => w.id === video.id), true);
      if (back === 'button') {
        const shot = await screenshot('player-pip.png', [onScreen(video.id)]);
        assert.ok(spread(shot, onScreen(video.id)) > 0.1, 'moving pictures in pip');
        // Where the video was, main shows its page again (dark), not the window's bare background.
        const main = onScreen(mainWindow);
        const left = { ...mainRegion, x: mainRegion.x + main.x, y: mainRegion.y + main.y };
        assert.ok(brightness(shot, left) < 0.5, 'the page drawn again where the video was');
        await clickButton(browser, 'Volver a la app');
        await browser.switchToWindow(mainHandle);
      } else {
        // The page of "pip" takes its close requests over and hands them to main as "pip-exit".
        await browser.switchToWindow(mainHandle);
        assert.deepEqual((await bridgeCall(browser, 'shell', 'window.target_close', { label: 'pip' })).log, [
          { ok: true, value: null },
        ]);
      }
      await waitFor(
        async () => !(await bridgeCall(browser, 'shell', 'window.exists', { label: 'pip' })).log[0].value,
        'pip to go',
      );
      assert.equal(parentOf(video.id), mainWindow);
      await videoOver(await elementRect(browser, 'video-region'), 'the video back over #video-region');
      assert.ok(!(await pageText(browser)).includes('En ventana flotante'));
    }
    await screenshot('player-preview-back.png', [onScreen(video.id)]);
    assert.equal((await status(browser)).active, true);
  });

  test('a movie: seek and audio track from the fullscreen bar, stop, and the resume prompt on its next play', async () => {
    const { browser } = run;
    await clickButton(browser, 'Películas', '//nav');
    const poster = await browser.$(`//div[@role="grid"]//button[contains(normalize-space(.), "${MOVIE_NAME}")]`);
    await poster.waitForExist({ timeout: 15000 });
    await poster.click();
    await clickButton(browser, 'Ver ahora');
    await (await browser.$('[data-testid="fullscreen-controls"]')).waitForExist({ timeout: 30000 });
    const [width, height] = await browser.execute(() => [window.innerWidth, window.innerHeight]);
    await wakeBar(browser);
    await videoOver({ x: 0, y: 0, w: width, h: height - 50 }, 'the video over all but the bar');

    // A click at about 60 % of the seek bar.
    const seek = await browser.$('input[aria-label="seek"]');
    await wakeBar(browser);
    const seekWidth = (await seek.getSize()).width;
    await seek.click({ x: Math.round(seekWidth * 0.1) });
    await waitFor(async () => (await status(browser)).time_pos > MOVIE_SECONDS * 0.5, 'the seek');
    const sought = (await status(browser)).time_pos;
    assert.ok(sought < MOVIE_SECONDS * 0.7, `sought to ${sought}`);

    // The second audio track, from the tracks panel; the video moves aside meanwhile.
    await wakeBar(browser);
    const audioLabel = () => browser.execute(() => document.querySelector('button[title="Pistas de audio"]')?.textContent);
    assert.equal(await audioLabel(), 'SPA');
    await clickButton(browser, 'SPA', '//div[@data-testid="fullscreen-controls"]');
    await waitForText(browser, 'Audio y subtítulos');
    await clickButton(browser, 'ENG', '//aside');
    await waitFor(async () => {
      const tracks = (await status(browser)).audio_tracks;
      return tracks.find((t) => t.selected)?.lang === 'eng';
    }, 'the second audio track');
    await videoOver({ x: -320, y: 0, w: width, h: height - 50 }, 'the video moved aside for the panel');
    await screenshot('player-tracks.png', [onScreen(video.id), await barOf(browser)]);
    await clickButton(browser, 'Cerrar', '//aside');
    await videoOver({ x: 0, y: 0, w: width, h: height - 50 }, 'the video back in place');
    await waitFor(async () => (await audioLabel()) === 'ENG', 'the bar to name the second track');
    // Paused from the bar, so that its time and seek bar hold still for the picture; the bar
    // fades out again after a pause of the pointer, so it is taken soon after the press.
    await wakeBar(browser);
    await clickButton(browser, 'Pausar', '//div[@data-testid="fullscreen-controls"]');
    await waitFor(async () => (await status(browser)).paused, 'the movie to pause');
    await button(browser, 'Reproducir', '//div[@data-testid="fullscreen-controls"]');
    await wakeBar(browser);
    await sleep(400);
    await screenshot('player-fullscreen.png', [onScreen(video.id)]);

    await wakeBar(browser);
    const left = (await status(browser)).time_pos;
    await clickButton(browser, 'Detener', '//div[@data-testid="fullscreen-controls"]');
    await waitFor(async () => !(await status(browser)).active, 'the player to stop');
    // The stored positions are written a moment after their last change.
    const stored = () => browser.execute(() => JSON.parse(localStorage.getItem('iptv.resume') ?? '{}'));
    await waitFor(async () => (await stored())[`${media.base}/movie.ts`], 'the stored position');

    // The next play asks; resuming starts where it was left.
    await clickButton(browser, 'Ver ahora');
    await waitForText(browser, '¿Continuar viendo?');
    await screenshot('player-resume-prompt.png');
    await clickButton(browser, 'Reanudar desde');
    await waitFor(async () => (await status(browser)).time_pos > left - 1, 'the play from the stored position');
    assert.ok((await status(browser)).time_pos < MOVIE_SECONDS - 5);
    await wakeBar(browser);
    await clickButton(browser, 'Detener', '//div[@data-testid="fullscreen-controls"]');
    await waitFor(async () => !(await status(browser)).active, 'the player to stop');
    await clickButton(browser, 'Volver');
    await waitFor(async () => !(await pageText(browser)).includes('Ver ahora'), 'the overlay to close');
  });

  test('a live source that dies is reconnected, then shows the lost-connection text', async () => {
    const { browser } = run;
    await openGuide(browser, ['Guía TV', '//nav']);
    await clickChannel(browser, LIVE_NAME);
    await button(browser, 'Pausar', '//section');
    await videoOver(await elementRect(browser, 'video-region'), 'the video over #video-region');
    const before = live.requests();
    live.cut();
    await waitFor(() => live.isCut(), 'the cut');
    await waitForText(browser, LOST_CONNECTION, 90000);
    // Every reconnect asked the source again before the page gave up.
    assert.ok(live.requests() - before >= RECONNECTS, `${live.requests() - before} requests after the cut`);
    await waitFor(() => windowGeometry(video.id).x < -1000 || !windowGeometry(video.id).viewable, 'the video out of sight');
    await screenshot('player-lost-connection.png');
    await button(browser, 'Reintentar');
  });
});
