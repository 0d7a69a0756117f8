// A channel whose address the player refuses (the real playlist's "[NO PUBLIC STREAM]"), chosen
// while another plays, in the real program: what played stops and its video window is unmapped,
// and the page shows the failure in the preview region and, after "Ver ahora", in fullscreen.
// The page is taken with WebDriver, the screen, native video included, with ImageMagick's import.
import assert from 'node:assert/strict';
import { rmSync } from 'node:fs';
import { after, before, describe, test } from 'node:test';
import { seedCatalogue } from './catalogue.js';
import { startClipServer } from './clips.js';
import { clickChannel, elementRect, screenshot, status, videoOver, windowGeometry } from './player_rig.js';
import { newDataHome, saveScreenshot, startProgram, waitFor } from './support.js';
import { clickButton, pageText, waitForNoText, waitForText } from './ui.js';

const PLAYING = 'NHK World Japan';
const REFUSED = 'NHK BSP4K';
const NOT_PLAYABLE = 'No se pudo reproducir. El contenido puede estar fuera de línea o no disponible.';
// The cover that fullscreen playback shows while its video loads or has failed.
const COVER = '//div[contains(@class, "fixed") and contains(@class, "inset-0")]';

// Whether the failure text is drawn: in the page and not hidden by its layout.
function failureShown(browser) {
  return browser.execute((text) => {
    const found = [...document.querySelectorAll('p')].find((p) => p.textContent === text);
    if (!found) return false;
    const r = found.getBoundingClientRect();
    return r.width > 0 && r.height > 0 && getComputedStyle(found).visibility === 'visible';
  }, NOT_PLAYABLE);
}

describe('a channel the player refuses', () => {
  let clips;
  let dataHome;
  let run;

  before(async () => {
    clips = await startClipServer();
    dataHome = newDataHome();
    seedCatalogue(dataHome, {
      catalogue: {
        playlists: [
          {
            id: 1,
            name: 'Free TV',
            kind: 'm3u_url',
            url: 'http://lists.lumoracast.invalid/free-tv.m3u8',
            username: null,
            created_at: 1_700_000_000,
            channels: [
              { name: PLAYING, url: clips.url, logo: null, group_title: 'Japan', content_type: 'live' },
              { name: REFUSED, url: '[NO PUBLIC STREAM]', logo: null, group_title: 'Japan', content_type: 'live' },
            ],
          },
        ],
      },
    });
    run = await startProgram({ dataHome });
    await waitForText(run.browser, 'Bienvenido');
    await clickButton(run.browser, 'TV en Vivo');
    await (await run.browser.$('[role="listbox"]')).waitForExist({ timeout: 15000 });
    await clickButton(run.browser, 'Todas', '//aside');
  });

  after(async () => {
    await run?.stop();
    clips?.stop();
    if (clips) rmSync(clips.dir, { recursive: true, force: true });
    if (dataHome) rmSync(dataHome, { recursive: true, force: true });
  });

  test('stops what played, unmaps its video and shows the failure in the preview and in fullscreen', async () => {
    const { browser } = run;
    await clickChannel(browser, PLAYING);
    await waitForText(browser, 'EN VIVO');
    const video = await videoOver(await elementRect(browser, 'video-region'), 'the video over #video-region');
    assert.equal((await status(browser)).active, true);

    await clickChannel(browser, REFUSED);
    await waitFor(() => failureShown(browser), 'the failure in the preview region');
    await waitFor(() => !windowGeometry(video.id).viewable, 'the video window unmapped');
    assert.equal((await status(browser)).active, false);
    const page = await pageText(browser);
    assert.ok(!page.includes('EN VIVO'), 'no live bar over a channel that does not play');
    assert.ok(page.includes(REFUSED));
    await saveScreenshot(browser, 'play-refused-preview-page.png');
    await screenshot('play-refused-preview.png');

    await clickButton(browser, 'Ver ahora');
    await (await browser.$(`${COVER}//p`)).waitForExist({ timeout: 15000 });
    await waitFor(() => failureShown(browser), 'the failure in fullscreen');
    assert.equal(windowGeometry(video.id).viewable, false);
    await saveScreenshot(browser, 'play-refused-fullscreen-page.png');
    await screenshot('play-refused-fullscreen.png');

    // Trying again is refused again; closing leaves nothing playing.
    await clickButton(browser, 'Reintentar', COVER);
    await waitFor(() => failureShown(browser), 'the failure after a retry');
    assert.equal(windowGeometry(video.id).viewable, false);
    await clickButton(browser, 'Cerrar', COVER);
    await waitForNoText(browser, NOT_PLAYABLE);
    assert.equal((await status(browser)).active, false);
  });
});
