// Playback as the user starts it, in the real program: ui.play from the click on a channel row to
// its first frame shown over the preview region, against play_url called directly in the same run
// (the player's own start, the anchor); ui.pip from the picture-in-picture button to the video
// shown in the window "pip". Times are taken here; the X server says where the video window is.
// Run by bench/ui/run under a virtual display.
import { performance } from 'node:perf_hooks';
import { rmSync } from 'node:fs';
import {
  elementRect,
  LIVE_NAME,
  makeClips,
  OTHER_LIVE_NAME,
  parentOf,
  seedPlayerCatalogue,
  startLiveServer,
  startMediaServer,
  startPulse,
  windowGeometry,
  windowsCovering,
} from '../../tests/e2e/player_rig.js';
import { bridgeCall, newDataHome, startProgram, waitFor } from '../../tests/e2e/support.js';
import { button, clickButton, waitForText } from '../../tests/e2e/ui.js';

const ROUNDS = Number(process.env.LUMORA_BENCH_ROUNDS ?? 7);
const POLL_MS = 5;

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
const median = (values) => {
  const sorted = [...values].sort((a, b) => a - b);
  const mid = Math.floor(sorted.length / 2);
  return sorted.length % 2 ? sorted[mid] : (sorted[mid - 1] + sorted[mid]) / 2;
};

async function invoke(browser, cmd, args = {}) {
  const { log } = await bridgeCall(browser, 'invoke', cmd, args);
  const reply = log[log.length - 1];
  if (!reply.ok) throw new Error(`${cmd}: ${JSON.stringify(reply.value)}`);
  return reply.value;
}

// Polls check() without a pause beyond POLL_MS; the time at which it first held.
async function until(check, what, timeoutMs = 30000) {
  const deadline = performance.now() + timeoutMs;
  for (;;) {
    if (await check()) return performance.now();
    if (performance.now() > deadline) throw new Error(`timed out waiting for ${what}`);
    await sleep(POLL_MS);
  }
}

const covering = (rect) => windowsCovering(rect).find((w) => windowGeometry(w.id).viewable);

async function rowOf(browser, name) {
  const row = await browser.$(`//div[@role="option"]//button[contains(normalize-space(.), "${name}")]`);
  await row.waitForExist({ timeout: 15000 });
  return row;
}

// Nothing plays and the video is out of sight: the page's own stop when it plays something (so
// that every round starts from "off"), then the player's.
async function stopped(browser, region) {
  const stop = await browser.$('//section//button[@aria-label="Detener"]');
  if (await stop.isExisting()) await stop.click();
  await invoke(browser, 'stop');
  await waitFor(() => !covering(region), 'the video to leave the region');
}

async function main() {
  const binary = process.env.LUMORA_PROGRAM;
  if (!binary) throw new Error('LUMORA_PROGRAM is not set');
  const clips = makeClips();
  const media = await startMediaServer(clips);
  const live = await startLiveServer(clips);
  const pulse = await startPulse();
  const dataHome = newDataHome();
  seedPlayerCatalogue(dataHome, { liveUrl: live.url, movieUrl: `${media.base}/movie.ts` }, binary);
  const run = await startProgram({ dataHome, binary, env: pulse.env });
  try {
    const { browser } = run;
    await waitForText(browser, 'Bienvenido');
    await clickButton(browser, 'TV en Vivo');
    await (await browser.$('[role="listbox"]')).waitForExist({ timeout: 15000 });
    await clickButton(browser, 'Todas', '//aside');

    // A first play finds the region and the video window; it warms the player up too.
    await (await rowOf(browser, LIVE_NAME)).click();
    await button(browser, 'Pausar', '//section');
    const region = await elementRect(browser, 'video-region');
    const video = await waitFor(() => covering(region), 'the video over the region', 30000);
    const mainWindow = parentOf(video.id);
    await stopped(browser, region);

    const vh = await browser.execute(() => window.innerHeight);
    const urls = { [LIVE_NAME]: live.url, [OTHER_LIVE_NAME]: live.url.replace(/live\.ts$/, 'other.ts') };
    const direct = [];
    const clicked = [];
    for (let round = 0; round < ROUNDS; round += 1) {
      const name = round % 2 ? OTHER_LIVE_NAME : LIVE_NAME;
      // The anchor: play_url and the rectangle at once, until the player shows a frame there.
      let start = performance.now();
      await invoke(browser, 'play_url', { url: urls[name], start: null });
      await invoke(browser, 'set_video_rect', { ...region, vh });
      let end = await until(async () => (await invoke(browser, 'player_status')).time_pos > 0 && covering(region),
        'the first frame of play_url');
      direct.push(end - start);
      await stopped(browser, region);

      const row = await rowOf(browser, name);
      start = performance.now();
      await row.click();
      end = await until(() => covering(region), 'the first frame shown from the click');
      clicked.push(end - start);
      await stopped(browser, region);
    }
    const anchor = median(direct);
    const ui = median(clicked);
    console.log(`bench ui.play.play_url ${anchor.toFixed(1)} ms`);
    console.log(`bench ui.play ${ui.toFixed(1)} ms ratio ${(ui / anchor).toFixed(3)} vs ui.play.play_url`);

    await (await rowOf(browser, LIVE_NAME)).click();
    await button(browser, 'Pausar', '//section');
    await waitFor(() => covering(region), 'the video over the region', 30000);
    const pip = [];
    for (let round = 0; round < ROUNDS; round += 1) {
      const pipButton = await button(browser, 'Picture in picture', '//section');
      const start = performance.now();
      await pipButton.click();
      const end = await until(() => {
        if (parentOf(video.id) === mainWindow) return false;
        const g = windowGeometry(video.id);
        return g.viewable && g.w > 2 && g.x > -1000;
      }, 'the video in pip');
      pip.push(end - start);
      await clickButton(browser, 'Volver');
      await waitFor(
        async () => !(await bridgeCall(browser, 'shell', 'window.exists', { label: 'pip' })).log[0].value,
        'pip to go',
      );
      await waitFor(() => covering(region), 'the video back over the region', 30000);
    }
    console.log(`bench ui.pip ${median(pip).toFixed(1)} ms`);
    console.error(`ui.play.play_url ${direct.map((t) => t.toFixed(0)).join(' ')}`);
    console.error(`ui.play ${clicked.map((t) => t.toFixed(0)).join(' ')}`);
    console.error(`ui.pip ${pip.map((t) => t.toFixed(0)).join(' ')}`);
  } finally {
    await run.stop();
    live.stop();
    media.stop();
    pulse.stop();
    rmSync(clips, { recursive: true, force: true });
  }
}

main().then(
  () => process.exit(0),
  (error) => {
    console.error(error);
    process.exit(1);
  },
);
