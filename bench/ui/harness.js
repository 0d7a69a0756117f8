// The page benchmarks' harness: data folders seeded through the real set-up, the program started
// under WebKitWebDriver with its start time, waits that run inside the page, and the figure lines.
import { spawnSync } from 'node:child_process';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { runHeadless } from '../../tests/e2e/catalogue.js';
import { newDataHome, sleep, startProgram } from '../../tests/e2e/support.js';

const here = dirname(fileURLToPath(import.meta.url));
const seedScript = join(here, '../../tests/e2e/seed_catalogue.py');
export const program = process.env.LUMORA_PROGRAM;

// A data folder whose iptv.db the headless driver created; with channels > 0 it then holds one
// playlist of that many generated live channels.
export function seededDataHome(channels = 0) {
  const dataHome = newDataHome();
  runHeadless(dataHome, [{ cmd: 'list_playlists', args: {} }], program);
  if (channels > 0) {
    const db = join(dataHome, 'com.lumoracast.app', 'iptv.db');
    const seeded = spawnSync('python3', [seedScript, db, '--generate', String(channels)], { encoding: 'utf8' });
    if (seeded.status !== 0) throw new Error(`seeding failed: ${seeded.stderr}`);
  }
  return dataHome;
}

// Starts the program on dataHome: { browser, stop, startedAt } with startedAt the wall clock
// (ms) just before the driver was spawned.
export async function start(dataHome) {
  const startedAt = Date.now();
  const run = await startProgram({ dataHome, binary: program });
  await run.browser.setTimeout({ script: 170_000 });
  return { ...run, startedAt };
}

// Runs fn (a function of the page, which may return a promise) with args once the page's own
// document answers; retries while the driver still shows no page of the program.
export async function inPage(browser, fn, ...args) {
  for (let tries = 0; ; ++tries) {
    try {
      return await browser.execute(fn, ...args);
    } catch (error) {
      if (tries > 200) throw error;
      await sleep(25);
    }
  }
}

// Installs window.__bench in the page: until(check) resolves with the wall clock and the page's
// clock of the first animation frame after a document change (or frame) in which check() holds.
export async function installPageTools(browser) {
  await inPage(browser, () => {
    if (window.__bench) return;
    window.__bench = {
      until(check, timeoutMs = 60000) {
        return new Promise((resolve, reject) => {
          const deadline = performance.now() + timeoutMs;
          let done = false;
          const settle = () => {
            if (done) return;
            if (check()) {
              done = true;
              observer.disconnect();
              requestAnimationFrame(() => resolve({ wall: Date.now(), page: performance.now() }));
            } else if (performance.now() > deadline) {
              done = true;
              observer.disconnect();
              reject(new Error('timed out'));
            } else requestAnimationFrame(settle);
          };
          const observer = new MutationObserver(settle);
          observer.observe(document.body, { childList: true, subtree: true, characterData: true });
          settle();
        });
      },
      // Calls cmd with args count times, one after another, straight through the page's bridge;
      // resolves with each call's time from its post to its reply's arrival (page clock, ms)
      // and the last reply's value.
      async timeCalls(cmd, args, count) {
        const shell = window.__lumoraShell;
        const waiting = new Map();
        const previous = shell.onReply;
        shell.onReply = function (id, ok, value) {
          const settle = waiting.get(id);
          if (!settle) return previous.call(this, id, ok, value);
          waiting.delete(id);
          settle({ at: performance.now(), ok, value });
        };
        const times = [];
        let last = null;
        try {
          for (let i = 0; i < count; ++i) {
            // Ids far above the page's own, so its pending calls never see these replies.
            const id = 1_000_000_000 + i;
            const reply = new Promise((resolve) => waiting.set(id, resolve));
            const began = performance.now();
            shell.post({ type: 'invoke', id, cmd, args });
            const { at, ok, value } = await reply;
            if (!ok) throw new Error(`${cmd}: ${JSON.stringify(value)}`);
            times.push(at - began);
            last = value;
          }
        } finally {
          shell.onReply = previous;
        }
        return { times, last };
      },
      // Wall-clock time (page clock) at which replies of cmd arrived, in order.
      replies: {},
      watchReplies(cmd) {
        const shell = window.__lumoraShell;
        if (shell.__benchWatched) return;
        shell.__benchWatched = true;
        const names = new Map();
        const post = shell.post.bind(shell);
        shell.post = (message) => {
          names.set(message.id, message.cmd);
          return post(message);
        };
        const previous = shell.onReply;
        shell.onReply = function (id, ...rest) {
          const name = names.get(id);
          if (name === cmd) (window.__bench.replies[name] ??= []).push(performance.now());
          names.delete(id);
          return previous.call(this, id, ...rest);
        };
      },
    };
  });
}

export function median(values) {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)];
}

// One figure line as `make bench` prints them.
export function report(name, value, unit, ratio) {
  const digits = unit === 'count' ? 0 : 3;
  let line = `bench ${name} ${value.toFixed(digits)} ${unit}`;
  if (ratio) line += ` ratio ${ratio.value.toFixed(3)} vs ${ratio.anchor}`;
  console.log(line);
}

// Ends a run by closing its main window, so the page's storage is written; then stops the driver.
export async function closeAndStop(run) {
  try {
    await run.browser.execute(() => {
      window.__lumoraShell.post({ type: 'shell', id: 1, cmd: 'window.close', args: {} });
    });
  } catch {
    // the session ended with the program
  }
  const deadline = Date.now() + 10_000;
  while (run.exitCode() === null && Date.now() < deadline) await sleep(50);
  await run.stop();
}
