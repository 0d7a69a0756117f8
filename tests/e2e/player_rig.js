// What the playback screens are driven with: generated clips on loopback servers (a live channel
// that can be cut, a movie with two audio tracks), a catalogue that points at them, and the X
// server's view of the native video window.
import { execFileSync, spawn } from 'node:child_process';
import { existsSync, mkdirSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { createInterface } from 'node:readline';
import { fileURLToPath } from 'node:url';
import { seedCatalogue } from './catalogue.js';
import { artifacts, bridgeCall, program, scratchFolder, sleep, waitFor } from './support.js';

const here = dirname(fileURLToPath(import.meta.url));

export const LIVE_SECONDS = 90;
// Long enough that a loaded machine's slow steps after the seek to 60 % never reach its end.
export const MOVIE_SECONDS = 300;

function ffmpeg(args) {
  execFileSync('ffmpeg', ['-v', 'error', '-y', ...args]);
}

// A live clip with moving colours and a tone, and a movie with two audio tracks in two languages.
export function makeClips() {
  const dir = scratchFolder('lumora-play-clips-');
  const video = (seconds, rate) => ['-f', 'lavfi', '-i', `testsrc2=size=640x360:rate=${rate}:duration=${seconds}`];
  const tone = (seconds, frequency) => ['-f', 'lavfi', '-i', `sine=frequency=${frequency}:duration=${seconds}`];
  const h264 = ['-c:v', 'libx264', '-preset', 'ultrafast', '-pix_fmt', 'yuv420p', '-g', '25', '-c:a', 'aac'];
  ffmpeg([...video(LIVE_SECONDS, 25), ...tone(LIVE_SECONDS, 440), ...h264, '-b:v', '600k', '-f', 'mpegts',
    join(dir, 'live.ts')]);
  ffmpeg([...video(MOVIE_SECONDS, 25), ...tone(MOVIE_SECONDS, 330), ...tone(MOVIE_SECONDS, 880),
    '-map', '0:v', '-map', '1:a', '-map', '2:a', ...h264,
    '-metadata:s:a:0', 'language=spa', '-metadata:s:a:1', 'language=eng',
    '-f', 'mpegts', join(dir, 'movie.ts')]);
  return dir;
}

function firstLine(child, pattern) {
  return new Promise((resolve, reject) => {
    const lines = createInterface({ input: child.stdout });
    lines.on('line', (line) => {
      const match = pattern.exec(line);
      if (match) resolve(match);
    });
    child.on('exit', () => reject(new Error('the server ended')));
  });
}

// The movie folder with byte ranges, so the player can seek.
export async function startMediaServer(dir) {
  const child = spawn('python3', [join(here, '../support/media_server.py'), dir], { stdio: ['ignore', 'pipe', 'inherit'] });
  const [, port] = await firstLine(child, /^(\d+)$/);
  return { base: `http://127.0.0.1:${port}`, stop: () => child.kill() };
}

// The live clip at its own pace; requests() counts the requests seen, cut() kills the source.
export async function startLiveServer(dir) {
  const child = spawn('python3', [join(here, 'live_server.py'), join(dir, 'live.ts'), String(LIVE_SECONDS)], {
    stdio: ['pipe', 'pipe', 'inherit'],
  });
  let requests = 0;
  let cutSeen = false;
  createInterface({ input: child.stdout }).on('line', (line) => {
    if (line.startsWith('GET ')) requests += 1;
    if (line === 'CUT') cutSeen = true;
  });
  const [, port] = await firstLine(child, /^PORT (\d+)$/);
  return {
    url: `http://127.0.0.1:${port}/live.ts`,
    requests: () => requests,
    isCut: () => cutSeen,
    cut: () => child.stdin.write('cut\n'),
    stop: () => child.kill(),
  };
}

export const LIVE_NAME = 'Canal Prueba';
export const OTHER_LIVE_NAME = 'Canal Vecino';
export const MOVIE_NAME = 'La película de prueba';

// A playlist of two live channels (both from the live server), one movie and the live rows of extra,
// written into the data folder through the real set-up.
export function seedPlayerCatalogue(dataHome, { liveUrl, movieUrl, extra = [] }, binary = program) {
  const catalogue = {
    playlists: [
      {
        id: 1,
        name: 'Pruebas',
        kind: 'm3u_url',
        url: 'http://lists.lumoracast.invalid/pruebas.m3u',
        username: null,
        created_at: 1_700_000_000,
        channels: [
          { name: LIVE_NAME, url: liveUrl, logo: null, group_title: 'Noticias', content_type: 'live' },
          { name: OTHER_LIVE_NAME, url: liveUrl.replace(/live\.ts$/, 'other.ts'), logo: null, group_title: 'Noticias',
            content_type: 'live' },
          { name: MOVIE_NAME, url: movieUrl, logo: null, group_title: 'Cine', content_type: 'movie' },
          ...extra.map(({ name, url }) => ({ name, url, logo: null, group_title: 'Noticias', content_type: 'live' })),
        ],
      },
    ],
  };
  seedCatalogue(dataHome, { catalogue, binary });
}

// The root's window tree. A window destroyed while xwininfo walks the tree ends the walk with
// "Bad Window": that walk is taken again.
export function rootTree() {
  for (let attempt = 1; ; attempt++) {
    try {
      return execFileSync('xwininfo', ['-root', '-tree'], { encoding: 'utf8', stdio: ['ignore', 'pipe', 'pipe'] });
    } catch (error) {
      if (attempt >= 20 || !/Bad (Window|Drawable)/.test(String(error.stderr))) throw error;
    }
  }
}

// The unnamed windows of the X server with their geometry relative to their parent.
function windowTree() {
  const tree = rootTree();
  const found = [];
  for (const line of tree.split('\n')) {
    const match = line.match(/^\s*(0x[0-9a-f]+) \(has no name\): \(\)\s+(\d+)x(\d+)\+(-?\d+)\+(-?\d+)/);
    if (match) {
      const [, id, w, h, x, y] = match;
      found.push({ id, w: Number(w), h: Number(h), x: Number(x), y: Number(y) });
    }
  }
  return found;
}

// The unnamed windows whose rectangle in their parent is rect, give or take a pixel of rounding.
export function windowsCovering(rect) {
  const near = (a, b) => Math.abs(a - b) <= 1;
  return windowTree().filter((w) => near(w.x, rect.x) && near(w.y, rect.y) && near(w.w, rect.w) && near(w.h, rect.h));
}

export function windowGeometry(id) {
  const info = execFileSync('xwininfo', ['-id', id], { encoding: 'utf8' });
  const number = (label) => Number(info.match(new RegExp(`${label}:\\s+(-?\\d+)`))[1]);
  return {
    absX: number('Absolute upper-left X'),
    absY: number('Absolute upper-left Y'),
    x: number('Relative upper-left X'),
    y: number('Relative upper-left Y'),
    w: number('Width'),
    h: number('Height'),
    viewable: /Map State: IsViewable/.test(info),
  };
}

// Where a window is on the screen: its absolute rectangle.
export function onScreen(id) {
  const g = windowGeometry(id);
  return { x: g.absX, y: g.absY, w: g.w, h: g.h };
}

export function parentOf(id) {
  const info = execFileSync('xwininfo', ['-id', id, '-children'], { encoding: 'utf8' });
  return info.match(/Parent window id: (0x[0-9a-f]+)/)[1];
}

// The screen as the user sees it, native video included, into test-artifacts, once the page has
// drawn its latest state: the web view reaches the screen a little after the page changes, so two
// takes a moment apart must agree outside the moving video (the rectangles in moving, absolute).
export async function screenshot(name, moving = []) {
  mkdirSync(artifacts, { recursive: true });
  const file = join(artifacts, name);
  const mask = moving.flatMap(({ x, y, w, h }) => ['-draw', `rectangle ${x},${y} ${x + w - 1},${y + h - 1}`]);
  let previous = null;
  for (let take = 0; take < 10; take += 1) {
    execFileSync('import', ['-window', 'root', file]);
    const masked = execFileSync('convert', [file, '-fill', 'black', ...mask, 'RGB:-'], { maxBuffer: 64 << 20 });
    if (previous && previous.equals(masked)) break;
    previous = masked;
    await sleep(250);
  }
  return file;
}

// The standard deviation of the screen's pixels in a rectangle: about 0 for a flat area, far more
// for the test pattern.
export function spread(file, { x, y, w, h }) {
  return Number(execFileSync('convert', [file, '-crop', `${w}x${h}+${x}+${y}`, '+repage', '-format',
    '%[fx:standard_deviation]', 'info:'], { encoding: 'utf8' }));
}

// The mean brightness (0 to 1) of the screen's pixels in a rectangle.
export function brightness(file, { x, y, w, h }) {
  return Number(execFileSync('convert', [file, '-crop', `${w}x${h}+${x}+${y}`, '+repage', '-colorspace', 'Gray',
    '-format', '%[fx:mean]', 'info:'], { encoding: 'utf8' }));
}

// The rectangle of an element of the page, in CSS pixels rounded as the X server keeps them.
export function elementRect(browser, id) {
  return browser.execute((id) => {
    const element = document.getElementById(id);
    if (!element) return null;
    const r = element.getBoundingClientRect();
    return { x: Math.round(r.left), y: Math.round(r.top), w: Math.round(r.width), h: Math.round(r.height) };
  }, id);
}

// A PulseAudio server with a null sink, so the player has an audio output and its audio tracks
// play; the environment to give the program, and stop().
export async function startPulse() {
  const home = scratchFolder('lumora-pulse-');
  const socket = join(home, 'pulse.sock');
  const child = spawn('pulseaudio', ['-n', '--daemonize=no', '--exit-idle-time=-1', '--disable-shm=yes',
    '--log-target=stderr', '--log-level=0', '--load=module-null-sink sink_name=lumora_null',
    `--load=module-native-protocol-unix socket=${socket} auth-anonymous=1`], {
    env: { ...process.env, HOME: home, XDG_RUNTIME_DIR: home },
    stdio: 'ignore',
  });
  for (let i = 0; i < 200 && !existsSync(socket); i += 1) await sleep(50);
  if (!existsSync(socket)) {
    child.kill();
    throw new Error('PulseAudio did not start');
  }
  // The player's output probe wants a runtime folder; the session's own one stays when there is one.
  const env = { PULSE_SERVER: `unix:${socket}`, ...(process.env.XDG_RUNTIME_DIR ? {} : { XDG_RUNTIME_DIR: home }) };
  return { env, stop: () => child.kill() };
}

// What the page's player says now.
export async function status(browser) {
  const { log } = await bridgeCall(browser, 'invoke', 'player_status', {});
  return log[log.length - 1].value;
}

// The video window of the player: the one window lying over rect, viewable.
export function videoOver(rect, what) {
  return waitFor(() => windowsCovering(rect).find((w) => windowGeometry(w.id).viewable), what, 30000);
}

// A row of the channel list by its name.
export async function clickChannel(browser, name) {
  const row = await browser.$(`//div[@role="option"]//button[contains(normalize-space(.), "${name}")]`);
  await row.waitForExist({ timeout: 15000 });
  await row.click();
}

// The fullscreen bar hides after a pause of the pointer: a move brings it back. The page keeps
// moving for a few seconds more, so that a press right after still finds the bar on a machine
// slow enough for the pause to pass between two WebDriver calls.
export async function wakeBar(browser, keepMs = 8000) {
  await browser.execute((keepMs) => {
    const move = () => window.dispatchEvent(new MouseEvent('mousemove'));
    clearInterval(window.__lumoraKeepBar);
    move();
    const until = Date.now() + keepMs;
    window.__lumoraKeepBar = setInterval(() => (Date.now() < until ? move() : clearInterval(window.__lumoraKeepBar)), 500);
  }, keepMs);
  await waitFor(
    () => browser.execute(() => document.querySelector('[data-testid="fullscreen-controls"]')?.classList.contains('opacity-100')),
    'the fullscreen bar',
  );
}
