// The desktop's proxy settings in the real program: start-up takes no_proxy out of the
// environment, since FFmpeg in the player would otherwise read it on its own and open the hosts
// it names directly, around the proxy in use; without one, the player follows the desktop's
// proxy in the forms the HTTP clients take.
import assert from 'node:assert/strict';
import { describe, test } from 'node:test';
import { startTinyproxy } from './catalogue.js';
import { startClipServer } from './clips.js';
import { bridgeCall, startProgram, waitFor, waitForMount } from './support.js';

async function invoke(browser, cmd, args = {}) {
  const { log } = await bridgeCall(browser, 'invoke', cmd, args);
  return log[log.length - 1];
}

async function targets(clips, list) {
  return (await (await fetch(`${clips.base}/${list}`)).text()).split('\n').filter(Boolean);
}

// Plays the clip server's clip, then stops: every request of it came through tinyproxy.
async function playsOnlyThroughTheProxy(browser, clips) {
  assert.deepEqual(await invoke(browser, 'play_url', { url: clips.url, start: null }), { ok: true, value: null });
  await waitFor(async () => (await invoke(browser, 'player_status')).value.time_pos > 1, 'the clip to play');
  assert.deepEqual(await invoke(browser, 'stop'), { ok: true, value: null });
  assert.ok((await targets(clips, '__seen')).includes('/clip.ts'), 'the clip was asked for');
  assert.deepEqual(await targets(clips, '__direct'), [], 'every request came through tinyproxy');
}

describe('the desktop proxy settings', () => {
  test('with a proxy in use, a no_proxy list naming the stream host sends nothing around it', async () => {
    const clips = await startClipServer();
    // tinyproxy reaches 127.0.0.1 itself, adding its Via header to every request.
    const proxy = await startTinyproxy(Number(new URL(clips.base).port), { direct: ['127.0.0.1'] });
    let run;
    try {
      run = await startProgram({ env: { no_proxy: '127.0.0.1,localhost', NO_PROXY: '127.0.0.1' } });
      const { browser } = run;
      await waitForMount(browser);
      const config = { enabled: true, scheme: 'http', host: '127.0.0.1', port: proxy.port, username: null, password: null };
      assert.deepEqual(await invoke(browser, 'set_proxy', { config }), { ok: true, value: null });
      await playsOnlyThroughTheProxy(browser, clips);
    } finally {
      await run?.stop();
      proxy.child.kill();
      clips.stop();
    }
  });

  // Without a proxy in use the player takes the desktop's proxy as the HTTP clients do, in the
  // forms libcurl reads: no scheme, or only the upper-case name.
  for (const [variable, written] of [
    ['http_proxy', '127.0.0.1:PORT'],
    ['HTTP_PROXY', '127.0.0.1:PORT'],
    ['HTTP_PROXY', 'http://127.0.0.1:PORT'],
  ]) {
    test(`without a proxy in use, the stream goes through the desktop's ${variable}=${written}`, async () => {
      const clips = await startClipServer();
      const proxy = await startTinyproxy(Number(new URL(clips.base).port), { direct: ['127.0.0.1'] });
      let run;
      try {
        run = await startProgram({ programEnv: { [variable]: written.replace('PORT', String(proxy.port)) } });
        const { browser } = run;
        await waitForMount(browser);
        await playsOnlyThroughTheProxy(browser, clips);
      } finally {
        await run?.stop();
        proxy.child.kill();
        clips.stop();
      }
    });
  }
});
