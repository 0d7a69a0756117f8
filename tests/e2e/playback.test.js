// Playback in the real program: a clip from a loopback server played from the page into the
// native video window, placed over a region of the page, moved into "pip" and back, surviving
// the close of "pip", and a clean exit afterwards. WebDriver screenshots do not show native
// windows: the screen itself is taken with ImageMagick's import.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdirSync } from 'node:fs';
import { join } from 'node:path';
import { describe, test } from 'node:test';
import { startClipServer } from './clips.js';
import { rootTree } from './player_rig.js';
import { artifacts, bridgeCall, sleep, startProgram, switchToLabel, waitFor, waitForMount } from './support.js';

const pipOptions = {
  url: 'index.html',
  title: 'Lumoracast',
  width: 440,
  height: 300,
  x: 600,
  y: 300,
  resizable: true,
  decorations: false,
  alwaysOnTop: true,
  skipTaskbar: true,
  focus: false,
};

async function invoke(browser, cmd, args = {}) {
  const { log } = await bridgeCall(browser, 'invoke', cmd, args);
  return log[log.length - 1];
}

// The windows without a name whose geometry relative to their parent is geometry ("WxH+X+Y"),
// outermost first, with their absolute position.
function windowsAt(geometry) {
  const tree = rootTree();
  const found = [];
  for (const line of tree.split('\n')) {
    const match = line.match(/^\s*(0x[0-9a-f]+) \(has no name\): \(\)\s+(\S+)\s+\+(-?\d+)\+(-?\d+)/);
    if (match && match[2] === geometry) found.push({ id: match[1], x: Number(match[3]), y: Number(match[4]) });
  }
  return found;
}

function absolutePosition(id) {
  const info = execFileSync('xwininfo', ['-id', id], { encoding: 'utf8' });
  return { x: Number(info.match(/Absolute upper-left X:\s+(-?\d+)/)[1]), y: Number(info.match(/Absolute upper-left Y:\s+(-?\d+)/)[1]) };
}

function mapState(id) {
  return execFileSync('xwininfo', ['-id', id], { encoding: 'utf8' }).match(/Map State: (\w+)/)[1];
}

function parentOf(id) {
  const info = execFileSync('xwininfo', ['-id', id, '-children'], { encoding: 'utf8' });
  return info.match(/Parent window id: (0x[0-9a-f]+)/)[1];
}

// The standard deviation of the screen's pixels inside a rectangle: a black or flat window
// gives about 0, the test pattern far more.
function spread(file, width, height, x, y) {
  return Number(execFileSync('convert', [file, '-crop', `${width}x${height}+${x}+${y}`, '+repage', '-format',
    '%[fx:standard_deviation]', 'info:'], { encoding: 'utf8' }));
}

describe('playback', () => {
  test('a clip plays over the page, moves into pip and back, and the program ends with 0', async () => {
    const clips = await startClipServer();
    let run;
    try {
      run = await startProgram();
      const { browser } = run;
      await waitForMount(browser);
      const mainHandle = await browser.getWindowHandle();
      assert.deepEqual(await invoke(browser, 'play_url', { url: clips.url, start: null }), { ok: true, value: null });
      const vh = await browser.execute(() => window.innerHeight);
      assert.deepEqual(await invoke(browser, 'set_video_rect', { x: 100, y: 80, w: 640, h: 360, vh }), {
        ok: true,
        value: null,
      });
      await waitFor(async () => (await invoke(browser, 'player_status')).value.time_pos > 1.5, 'the clip to play');

      // The video window lies over the region, mapped, inside the window main.
      const [video] = await waitFor(() => windowsAt('640x360+100+80').length && windowsAt('640x360+100+80'),
        'the video window over the region');
      assert.equal(mapState(video.id), 'IsViewable');
      const mainWindow = parentOf(video.id);
      mkdirSync(artifacts, { recursive: true });
      const shot = join(artifacts, 'playback-screen.png');
      execFileSync('import', ['-window', 'root', shot]);
      assert.ok(spread(shot, 640, 360, video.x, video.y) > 0.1, 'moving pictures in the video window');

      // A left press on the video drags the window that holds it.
      const before = absolutePosition(mainWindow);
      const [cx, cy] = [video.x + 320, video.y + 180];
      execFileSync('xdotool', ['mousemove', String(cx), String(cy), 'mousedown', '1']);
      for (let step = 1; step <= 5; step += 1) {
        execFileSync('xdotool', ['mousemove', String(cx + step * 12), String(cy + step * 8)]);
        await sleep(50);
      }
      execFileSync('xdotool', ['mouseup', '1']);
      await waitFor(() => absolutePosition(mainWindow).x !== before.x, 'the window to move');
      const after = absolutePosition(mainWindow);
      assert.deepEqual([after.x - before.x, after.y - before.y], [60, 40]);

      // Into pip: the video goes over the region of pip's page.
      assert.deepEqual((await bridgeCall(browser, 'shell', 'window.create', { label: 'pip', options: pipOptions })).log,
        [{ ok: true, value: null }]);
      await switchToLabel(browser, 'pip');
      await waitForMount(browser);
      // On a busy machine the new window may not have its size yet.
      await waitFor(() => browser.execute(() => window.innerWidth === 440 && window.innerHeight === 300), 'pip at its size');
      const region = await browser.execute(() => {
        const r = document.getElementById('pip-video-region').getBoundingClientRect();
        return `${Math.round(r.width)}x${Math.round(r.height)}+${Math.round(r.left)}+${Math.round(r.top)}`;
      });
      // pip's own page places the video over its region at mount and for 5 s after, before the
      // video is there; set_pip is asked for once that is over: the back end kept that placement.
      await sleep(6000);
      await browser.switchToWindow(mainHandle);
      assert.deepEqual(await invoke(browser, 'set_pip', { enabled: true }), { ok: true, value: null });
      await waitFor(() => parentOf(video.id) !== mainWindow, 'the video in pip');
      const pipWindow = parentOf(video.id);
      // The placement follows the re-parent in the X server's own time: wait for it as for the parent.
      await waitFor(() => windowsAt(region).some((w) => w.id === video.id), `the video over pip's region ${region}`);
      assert.equal(mapState(video.id), 'IsViewable');
      execFileSync('import', ['-window', 'root', join(artifacts, 'playback-pip.png')]);

      // Back, then into pip again and pip destroyed while it holds the video: parked in main.
      assert.deepEqual(await invoke(browser, 'set_pip', { enabled: false }), { ok: true, value: null });
      assert.equal(parentOf(video.id), mainWindow);
      assert.deepEqual(await invoke(browser, 'set_pip', { enabled: true }), { ok: true, value: null });
      assert.equal(parentOf(video.id), pipWindow);
      // The pip page turns a close request into "pip-exit" for the player state; destroying the
      // window is the path on which the back end alone must save the video.
      await bridgeCall(browser, 'shell', 'window.target_destroy', { label: 'pip' });
      await waitFor(async () => !(await bridgeCall(browser, 'shell', 'window.exists', { label: 'pip' })).log[0].value,
        'pip to close');
      assert.equal(parentOf(video.id), mainWindow);
      assert.ok(windowsAt('2x2+-10000+0').some((w) => w.id === video.id), 'parked off screen');

      // Playing again shows the same window over the page.
      assert.deepEqual(await invoke(browser, 'play_url', { url: clips.url, start: 2 }), { ok: true, value: null });
      await invoke(browser, 'set_video_rect', { x: 40, y: 40, w: 320, h: 180, vh });
      await waitFor(() => windowsAt('320x180+40+40').some((w) => w.id === video.id), 'the video placed again');
      assert.equal(mapState(video.id), 'IsViewable');
      await waitFor(async () => (await invoke(browser, 'player_status')).value.time_pos > 3, 'the clip to play again');
      execFileSync('import', ['-window', 'root', join(artifacts, 'playback-again.png')]);

      // Closing main while playing: the player and its threads end, and so does the program.
      try {
        await browser.execute(() => window.__lumoraShell.post({ type: 'shell', id: 1, cmd: 'window.close', args: {} }));
      } catch {
        // the session ended with the program
      }
      await waitFor(() => run.exitCode() !== null, 'the program to end', 30000);
      assert.equal(run.exitCode(), '0');
    } finally {
      if (run) await run.stop();
      clips.stop();
    }
  });
});
