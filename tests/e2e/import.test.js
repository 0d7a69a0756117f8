// Adding playlists through the dialog in the real window, from the fake provider on loopback: the
// real public playlist with its download progress, then browsed, searched and a channel started
// from its list; a loopback clip played from a list of its own; a cancel during a download; a
// missing list; an Xtream account with its stages and a cancel; the dialog in English.
// The proxy in use is tinyproxy: it reaches 127.0.0.1 itself and hands every other address (the
// real playlist's logos and streams) to the logo server, which stands in for the outside world
// and refuses them, so nothing leaves this machine.
import assert from 'node:assert/strict';
import { execFileSync, spawn } from 'node:child_process';
import { existsSync, mkdirSync, writeFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { createInterface } from 'node:readline';
import { after, before, describe, test } from 'node:test';
import { fileURLToPath } from 'node:url';
import { LOGO_HOST, startLogoServer, startTinyproxy, storeProxy } from './catalogue.js';
import { startClipServer } from './clips.js';
import { artifacts, bridgeCall, newDataHome, saveScreenshot, startProgram, waitFor } from './support.js';
import { channelRows, clickButton, dialogOpen, field, listLength, loadedImages, pageText, scrollListToEnd, waitForText } from './ui.js';

const here = dirname(fileURLToPath(import.meta.url));
const REAL_PLAYLIST = join(here, '../../../shared/data/free-tv-playlist.m3u8');
const hasRealPlaylist = existsSync(REAL_PLAYLIST);
const USER = 'abonado';
const PASSWORD = 'clave-7Qx2';
const ACCOUNT_ES =
  'El proveedor no reconoce estos datos. Revisa la dirección, el usuario y la contraseña; la cuenta puede estar vencida.';
const ACCOUNT_EN =
  "The provider doesn't recognize these details. Check the address, username and password; the account may have expired.";
const dialog = '//div[@role="dialog"]';
const fold = (text) => text.replace(/[A-Z]/g, (c) => c.toLowerCase());

async function startProvider() {
  const child = spawn(
    'python3',
    [join(here, '../fake_provider/provider.py'), '--mode', 'plain', '--host', '127.0.0.1', '--user', USER,
      '--password', PASSWORD, '--live', '300', '--vod', '120', '--series', '40', '--exit-with-stdin'],
    { stdio: ['pipe', 'pipe', 'inherit'] },
  );
  const line = await new Promise((resolve) => createInterface({ input: child.stdout }).once('line', resolve));
  const base = `http://127.0.0.1:${JSON.parse(line).port}`;
  const control = async (path, body) => {
    const reply = await fetch(base + path, body === undefined ? {} : { method: 'POST', body: JSON.stringify(body) });
    return reply.json();
  };
  return { base, control, stop: () => child.kill() };
}

async function invoke(browser, cmd, args = {}) {
  const { log } = await bridgeCall(browser, 'invoke', cmd, args);
  const reply = log[log.length - 1];
  assert.ok(reply.ok, `${cmd} failed: ${JSON.stringify(reply.value)}`);
  return reply.value;
}

const playlists = (browser) => invoke(browser, 'list_playlists');

// Back to the home screen through a reload, in that language; the last live channel is forgotten,
// so that home plays no preview and the live tile opens the whole list.
async function home(browser, language = 'es') {
  await browser.execute((language) => {
    localStorage.setItem('iptv.language', language);
    localStorage.removeItem('iptv.lastLive');
  }, language);
  await browser.refresh();
  await waitForText(browser, language === 'en' ? 'Welcome Back' : 'Bienvenido');
}

async function openAddDialog(browser, { lists = 'Listas', add = 'Añadir lista' } = {}) {
  await clickButton(browser, lists);
  await clickButton(browser, add);
  await (await browser.$('[role="dialog"]')).waitForExist({ timeout: 15000 });
}

async function typeInto(browser, label, text) {
  await (await field(browser, label)).setValue(text);
}

// Records every text the progress view's line of facts shows, in order (window.__facts).
async function recordFacts(browser) {
  await browser.execute(() => {
    window.__facts = [];
    const note = () => {
      const line = document.querySelector('[role="dialog"] h3 ~ p')?.textContent;
      if (line && window.__facts[window.__facts.length - 1] !== line) window.__facts.push(line);
    };
    window.__factsObserver?.disconnect();
    window.__factsObserver = new MutationObserver(note);
    window.__factsObserver.observe(document.body, { subtree: true, childList: true, characterData: true });
  });
}

const facts = (browser) => browser.execute(() => window.__facts ?? []);
const dialogText = (browser) => browser.execute(() => document.querySelector('[role="dialog"]')?.textContent ?? '');
const alertText = (browser) => browser.execute(() => document.querySelector('[role="dialog"] [role="alert"]')?.textContent ?? null);

// The download stage's line with its share and size (none before the first bytes), as
// [percent, megabytes].
function downloadFacts(line, label = 'Descargando lista') {
  const match = new RegExp(`^${label}  ·  (\\d+)%(?:  ·  (\\d+\\.\\d) MB)?$`).exec(line);
  return match ? [Number(match[1]), Number(match[2] ?? 0)] : null;
}

async function openLiveList(browser, { live = 'TV en Vivo', all = 'Todas' } = {}) {
  await clickButton(browser, live);
  await (await browser.$('[role="listbox"]')).waitForExist({ timeout: 15000 });
  await clickButton(browser, all, '//aside');
  await waitFor(async () => (await listLength(browser)) > 0, 'the channel rows');
}

async function search(browser, text) {
  const input = await browser.$('header input');
  await input.click();
  await browser.keys(['Control', 'a']);
  await browser.keys('Backspace');
  if (text) await browser.keys(text.split(''));
}

async function firstRowName(browser) {
  return waitFor(async () => (await channelRows(browser))[0]?.[1], 'the first row');
}

// Lets the logos of the rows in view settle, loaded or failed, before a picture is taken.
async function logosSettled(browser) {
  await waitFor(
    () =>
      browser.execute(() => {
        const view = document.querySelector('[role="listbox"]').getBoundingClientRect();
        return [...document.querySelectorAll('[role="listbox"] img')]
          .filter((img) => img.getBoundingClientRect().top < view.bottom)
          .every((img) => img.complete);
      }),
    'the logos to settle',
  );
}

// A picture of the window once a frame has been drawn since the last change, and once a moving
// progress bar has reached its width.
async function screenshot(browser, name) {
  await waitFor(
    () =>
      browser.execute(() => {
        const bar = document.querySelector('[role="progressbar"]');
        if (!bar) return true;
        const track = bar.parentElement.getBoundingClientRect().width;
        return Math.abs(bar.getBoundingClientRect().width - (parseFloat(bar.style.width) / 100) * track) < 1;
      }),
    'the bar to reach its width',
  );
  await browser.executeAsync((done) => requestAnimationFrame(() => requestAnimationFrame(done)));
  await saveScreenshot(browser, name);
}

describe('adding playlists through the dialog', () => {
  let provider;
  let outside;
  let proxy;
  let clips;
  let run;
  before(async () => {
    provider = await startProvider();
    outside = await startLogoServer();
    proxy = await startTinyproxy(outside.port, { direct: ['127.0.0.1'] });
    clips = await startClipServer();
    writeFileSync(
      join(clips.dir, 'clips.m3u'),
      `#EXTM3U\n#EXTINF:-1 tvg-logo="http://${LOGO_HOST}/logo/059669.png" group-title="Pruebas",Canal de prueba\n${clips.url}\n`,
    );
    const dataHome = newDataHome();
    storeProxy(dataHome, proxy.port);
    run = await startProgram({ dataHome });
    await waitForText(run.browser, 'Bienvenido');
  });
  after(async () => {
    await run?.stop();
    clips?.stop();
    proxy?.child.kill();
    outside?.child.kill();
    provider?.stop();
  });

  test('the real playlist is added with its download progress', { skip: !hasRealPlaylist && `${REAL_PLAYLIST} is absent` }, async () => {
    const { browser } = run;
    await openAddDialog(browser);
    await typeInto(browser, 'Nombre (opcional)', '  Free TV  ');
    // Small pieces with pauses between them, so that the download's stage stays in view.
    await typeInto(browser, 'URL de la lista', `${provider.base}/m3u/real.m3u8?drip=4096,0.1`);
    await recordFacts(browser);
    await clickButton(browser, 'Añadir', dialog);
    await waitFor(async () => {
      const seen = await facts(browser);
      const last = downloadFacts(seen[seen.length - 1] ?? '');
      return last && last[0] > 0 && last[0] < 90;
    }, 'the download under way');
    // Escape does not close the dialog while the list comes in (asked first, while the download
    // surely still runs on a busy machine).
    await browser.keys('Escape');
    assert.ok(await dialogOpen(browser));
    assert.ok((await dialogText(browser)).includes('Agregando lista…'));
    assert.ok((await dialogText(browser)).includes('Esto puede tardar según el tamaño de la lista. No cierres la app.'));
    await screenshot(browser, 'import-real-progress-es.png');
    await waitFor(async () => !(await dialogOpen(browser)), 'the dialog to close', 90000);

    const seen = await facts(browser);
    assert.equal(seen[0], 'Descargando lista', 'the label alone before the first message');
    const shares = seen.map((line) => downloadFacts(line)).filter(Boolean);
    assert.ok(shares.length >= 2 && shares.some(([percent, mb]) => percent > 0 && mb > 0), `the download's progress: ${JSON.stringify(seen)}`);
    for (let i = 1; i < shares.length; i += 1) {
      assert.ok(shares[i][0] >= shares[i - 1][0] && shares[i][1] >= shares[i - 1][1], JSON.stringify(shares));
    }
    assert.ok(seen.every((line) => downloadFacts(line) || ['Descargando lista', 'Guardando'].includes(line)), JSON.stringify(seen));

    const [added] = await playlists(browser);
    assert.equal(added.name, 'Free TV');
    assert.equal(added.kind, 'm3u_url');
    assert.ok(added.channel_count > 1500, `${added.channel_count} entries`);
    assert.equal(await browser.execute(() => localStorage.getItem('iptv.selectedPlaylistId')), String(added.id));
    const counts = await invoke(browser, 'content_counts', { playlistId: added.id });
    assert.equal(counts.live + counts.movie + counts.series, added.channel_count);
    const grouped = String(counts.live).replace(/\B(?=(\d{3})+$)/g, '.?');
    await waitFor(async () => new RegExp(`Accede a ${grouped}\\+ canales premium`).test(await pageText(browser)), 'the live count');
    await waitForText(browser, 'Expira: Ilimitada');
    await screenshot(browser, 'import-real-home-es.png');
  });

  test('the real playlist is browsed, searched, and a channel started from its list reaches the player', { skip: !hasRealPlaylist && `${REAL_PLAYLIST} is absent` }, async () => {
    const { browser } = run;
    const [{ id }] = await playlists(browser);
    const rows = (search, limit = 2000) =>
      invoke(browser, 'list_channels', { playlistId: id, group: null, search, contentType: 'live', limit, offset: 0 });
    await openLiveList(browser);
    assert.equal(await listLength(browser), 200);
    assert.equal(await firstRowName(browser), (await rows(null, 1))[0].name);
    const column = await browser.execute(() => document.querySelector('aside').textContent);
    for (const group of ['Italy', 'Spain', '日本 / Japan']) assert.ok(column.includes(group), `the category ${group}`);
    await logosSettled(browser);
    await screenshot(browser, 'import-real-live-es.png');
    await scrollListToEnd(browser);
    await waitFor(async () => (await listLength(browser)) === 400, 'the second page');

    for (const text of ['24', 'bBc']) {
      const expected = await rows(text);
      assert.ok(expected.length > 0 && expected.length < 200, `${expected.length} rows for ${text}`);
      assert.ok(expected.every((row) => fold(row.name).includes(fold(text))));
      await search(browser, text);
      await waitFor(async () => (await listLength(browser)) === expected.length, `the ${expected.length} rows of "${text}"`);
      assert.equal(await firstRowName(browser), expected[0].name);
    }
    await logosSettled(browser);
    await screenshot(browser, 'import-real-search-es.png');

    // Its streams are outside addresses: the player asks the proxy for the first one, which the
    // stand-in refuses, and the detail column shows the failure.
    const [first] = await rows('bBc', 1);
    const host = new URL(first.url).host;
    await clickButton(browser, first.name, '(//div[@role="option"])[1]');
    await waitFor(
      async () => (await (await fetch(`http://127.0.0.1:${outside.port}/__refused`)).json()).some((line) => line.includes(host)),
      `the player to ask for ${host}`,
    );
    const heading = await waitFor(() => browser.execute(() => document.querySelector('section h2.truncate')?.textContent), 'the detail column');
    assert.equal(heading, first.name);
    await waitFor(
      () => browser.execute(() => document.getElementById('video-region')?.textContent.includes('Reintentar')),
      'the failure in the video region',
      60000,
    );
    await screenshot(browser, 'import-real-play-es.png');
    await search(browser, '');
  });

  test('a channel of a loopback clip list added the same way plays in the detail column', async () => {
    const { browser } = run;
    await home(browser);
    const before = (await playlists(browser)).length;
    await openAddDialog(browser);
    await typeInto(browser, 'Nombre (opcional)', 'Clips');
    await typeInto(browser, 'URL de la lista', `${clips.base}/clips.m3u`);
    await clickButton(browser, 'Añadir', dialog);
    await waitFor(async () => !(await dialogOpen(browser)), 'the dialog to close', 30000);
    assert.equal((await playlists(browser)).length, before + 1);
    await openLiveList(browser);
    assert.equal(await listLength(browser), 1);
    await clickButton(browser, 'Canal de prueba', '(//div[@role="option"])[1]');
    await waitFor(async () => (await invoke(browser, 'player_status')).time_pos > 1.5, 'the clip to play', 60000);
    const region = await browser.execute(() => {
      const r = document.getElementById('video-region').getBoundingClientRect();
      return [r.width, r.height].map(Math.round);
    });
    assert.ok(region[0] > 100 && region[1] > 50, `the video region ${region}`);
    await waitFor(async () => (await loadedImages(browser, 'listbox')) === 1, 'the logo');
    await screenshot(browser, 'import-clip-play-es.png');
    // WebDriver pictures leave out the native video window; the screen shows it.
    mkdirSync(artifacts, { recursive: true });
    execFileSync('import', ['-window', 'root', join(artifacts, 'import-clip-play-screen.png')]);
    await clickButton(browser, 'Detener', '//section');
    await waitFor(async () => !(await invoke(browser, 'player_status')).active, 'the player to stop');
  });

  test('a cancel during the download returns to the form as typed, and nothing is stored', async () => {
    const { browser } = run;
    await home(browser);
    const before = await playlists(browser);
    await openAddDialog(browser);
    const url = `${provider.base}/m3u/sized.m3u?bytes=4000000&entries=20&drip=65536,0.25`;
    await typeInto(browser, 'Nombre (opcional)', 'Lenta');
    await typeInto(browser, 'URL de la lista', url);
    await recordFacts(browser);
    await clickButton(browser, 'Añadir', dialog);
    await waitFor(async () => downloadFacts((await facts(browser)).at(-1) ?? '')?.[0] > 0, 'the download under way');
    await screenshot(browser, 'import-cancel-progress-es.png');
    await clickButton(browser, 'Cancelar', dialog);
    await (await field(browser, 'URL de la lista')).waitForExist({ timeout: 30000 });
    assert.equal(await (await field(browser, 'URL de la lista')).getValue(), url);
    assert.equal(await (await field(browser, 'Nombre (opcional)')).getValue(), 'Lenta');
    assert.equal(await alertText(browser), null, 'no error after a cancel');
    assert.ok(downloadFacts((await facts(browser)).at(-1))[0] < 100, 'cancelled before the end');
    await screenshot(browser, 'import-cancel-form-es.png');
    assert.deepEqual(await playlists(browser), before);
    await clickButton(browser, 'Cancelar', dialog);
    await waitFor(async () => !(await dialogOpen(browser)), 'the dialog to close');
    await waitForText(browser, 'Bienvenido');
  });

  test('a missing list shows the account text, and nothing is stored', async () => {
    const { browser } = run;
    await home(browser);
    const before = await playlists(browser);
    await openAddDialog(browser);
    await typeInto(browser, 'URL de la lista', `${provider.base}/m3u/gone.m3u`);
    await clickButton(browser, 'Añadir', dialog);
    assert.equal(await waitFor(() => alertText(browser), 'the error'), ACCOUNT_ES);
    await screenshot(browser, 'import-missing-es.png');
    assert.deepEqual(await playlists(browser), before);
  });

  test('an Xtream account: a cancel while the live channels come in, then the whole account with its stages', async () => {
    const { browser } = run;
    await home(browser);
    const before = await playlists(browser);
    await provider.control('/__fake/reset', {});
    await provider.control('/__fake/answer', { action: 'get_live_streams', drip: [1024, 0.25] });
    await openAddDialog(browser);
    await clickButton(browser, 'Xtream Codes', dialog);
    await typeInto(browser, 'Nombre (opcional)', 'Mi cuenta');
    await typeInto(browser, 'Servidor', provider.base);
    await typeInto(browser, 'Usuario', USER);
    await typeInto(browser, 'Contraseña', ` ${PASSWORD} `);
    await recordFacts(browser);
    await clickButton(browser, 'Añadir', dialog);
    await waitFor(async () => (await facts(browser)).includes('Canales en vivo'), 'the live stage');
    await screenshot(browser, 'import-xtream-live-es.png');
    await clickButton(browser, 'Cancelar', dialog);
    await (await field(browser, 'Servidor')).waitForExist({ timeout: 30000 });
    assert.equal(await (await field(browser, 'Usuario')).getValue(), USER);
    assert.equal(await alertText(browser), null);
    assert.deepEqual(await playlists(browser), before);

    // Each list in pieces, so that each stage is seen; the movies' the longest, for its picture.
    for (const [action, piece] of [['get_live_streams', 16384], ['get_vod_streams', 2048], ['get_series', 4096]]) {
      await provider.control('/__fake/answer', { action, drip: [piece, 0.2] });
    }
    await recordFacts(browser);
    await clickButton(browser, 'Añadir', dialog);
    await waitFor(async () => (await facts(browser)).at(-1) === 'Películas', 'the movies stage');
    await screenshot(browser, 'import-xtream-movies-es.png');
    await waitFor(async () => !(await dialogOpen(browser)), 'the dialog to close', 90000);
    const stages = (await facts(browser)).filter((line) => line !== 'Descargando lista');
    assert.deepEqual(stages.filter((line) => line !== 'Guardando'), ['Canales en vivo', 'Películas', 'Series'], JSON.stringify(stages));
    const account = (await playlists(browser)).find((p) => p.name === 'Mi cuenta');
    assert.equal(account.kind, 'xtream');
    assert.equal(account.username, USER);
    const logged = await provider.control('/__fake/log');
    assert.ok(logged.some((r) => r.params.some(([k, v]) => k === 'password' && v === PASSWORD)), 'the password sent trimmed');
    await waitForText(browser, '120 títulos');
    await waitForText(browser, '40 series');
    await screenshot(browser, 'import-xtream-home-es.png');
    await provider.control('/__fake/reset', {});

    // The chooser shows every playlist added, the account selected.
    await clickButton(browser, 'Listas');
    await waitForText(browser, 'Choose your playlist');
    const chooser = await pageText(browser);
    for (const p of await playlists(browser)) {
      assert.ok(chooser.includes(`${p.name}${p.kind === 'xtream' ? 'Xtream' : 'M3U'} · ${p.channel_count} canales`), p.name);
    }
    await screenshot(browser, 'import-chooser-es.png');
    await clickButton(browser, 'Cerrar');
  });

  test('in English: the progress of an add, its cancel, and a missing list', async () => {
    const { browser } = run;
    await home(browser, 'en');
    await openAddDialog(browser, { lists: 'Playlists', add: 'Add Playlist' });
    assert.equal(await (await browser.$('[role="dialog"] h2')).getText(), 'Add playlist');
    await typeInto(browser, 'Playlist URL', `${provider.base}/m3u/sized.m3u?bytes=4000000&entries=20&drip=65536,0.25`);
    await recordFacts(browser);
    await clickButton(browser, 'Add', dialog);
    await waitFor(async () => downloadFacts((await facts(browser)).at(-1) ?? '', 'Downloading playlist')?.[0] > 0,
      'the download under way');
    const text = await dialogText(browser);
    for (const expected of ['Adding playlist…', "This may take a while depending on the playlist size. Don't close the app."]) {
      assert.ok(text.includes(expected), `the progress view shows "${expected}"`);
    }
    await screenshot(browser, 'import-progress-en.png');
    await clickButton(browser, 'Cancel', dialog);
    const url = await field(browser, 'Playlist URL');
    await url.waitForExist({ timeout: 30000 });
    await url.setValue(`${provider.base}/m3u/gone.m3u`);
    await clickButton(browser, 'Add', dialog);
    assert.equal(await waitFor(() => alertText(browser), 'the error'), ACCOUNT_EN);
    await screenshot(browser, 'import-missing-en.png');
    await clickButton(browser, 'Cancel', dialog);
    await waitForText(browser, 'Welcome Back');
  });
});

