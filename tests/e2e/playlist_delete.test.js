// A playlist removed from the chooser in the real program takes along what the page kept in the
// web view's storage under its stream addresses (an Xtream address holds the account's password)
// and its last live channel; what belongs to other playlists stays. Removed after its movie played,
// in the window "main" or in "pip", nothing of it is stored again; an account whose password is
// edited keeps nothing under its old addresses.
import assert from 'node:assert/strict';
import { execFileSync, spawn } from 'node:child_process';
import { copyFileSync, mkdirSync, rmSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { createInterface } from 'node:readline';
import { fileURLToPath } from 'node:url';
import { after, before, describe, test } from 'node:test';
import { seedCatalogue } from './catalogue.js';
import { makeClips, startMediaServer, startPulse, status, wakeBar } from './player_rig.js';
import { bridgeCall, newDataHome, saveScreenshot, sleep, startProgram, waitFor } from './support.js';
import { clickButton, dialogOpen, field, waitForText } from './ui.js';

const here = dirname(fileURLToPath(import.meta.url));

const PASSWORD = 'pa/ss word';
const SEGMENT = encodeURIComponent(PASSWORD);
const XTREAM = 'http://xtream.lumoracast.invalid';
const ACCOUNT_MOVIE = `${XTREAM}/movie/demo/${SEGMENT}/9001.mp4`;
const ACCOUNT_EPISODE = `${XTREAM}/series/demo/${SEGMENT}/77.mkv`;
const LIST_MOVIE = 'http://m.lumoracast.invalid/film.mp4';
const ELSEWHERE = 'http://elsewhere.lumoracast.invalid/film.mp4';

const catalogue = {
  playlists: [
    {
      id: 1, name: 'Cuenta Demo', kind: 'xtream', url: XTREAM, username: 'demo', created_at: 1_700_000_000,
      channels: [{ name: 'Película de la cuenta', url: ACCOUNT_MOVIE, logo: null, group_title: 'Cine', content_type: 'movie' }],
    },
    {
      id: 2, name: 'Lista Cine', kind: 'm3u_url', url: 'http://lists.lumoracast.invalid/l.m3u', username: null,
      created_at: 1_700_000_100,
      channels: [{ name: 'Película de la lista', url: LIST_MOVIE, logo: null, group_title: 'Cine', content_type: 'movie' }],
    },
  ],
};

function storage(browser) {
  return browser.execute(() => ({
    resume: JSON.parse(localStorage.getItem('iptv.resume') ?? '{}'),
    watched: JSON.parse(localStorage.getItem('iptv.watched') ?? '{}'),
    lastLive: localStorage.getItem('iptv.lastLive'),
    all: Object.keys(localStorage).map((key) => `${key}=${localStorage.getItem(key)}`).join('\n'),
  }));
}

// The password as the database keeps it for a store without a credential vault.
function storePasswords(dataHome, passwords) {
  execFileSync('python3', ['-c', 'import json, sqlite3, sys\ndb = sqlite3.connect(sys.argv[1])\n' +
    'for id, password in json.loads(sys.argv[2]).items():\n' +
    '    db.execute("UPDATE playlists SET password = ? WHERE id = ?", (password, int(id)))\ndb.commit()',
  join(dataHome, 'com.lumoracast.app', 'iptv.db'), JSON.stringify(passwords)]);
}

// From the open chooser: the card's remove button, shown on hover, and its confirmation.
async function removePlaylist(browser, name) {
  const cardPath = `//div[button[contains(normalize-space(.), "${name}")]]`;
  const card = await browser.$(cardPath);
  await card.moveTo();
  await (await card.$('.//button[@aria-label="Quitar lista"]')).click();
  await (await card.$('.//button[normalize-space(.)="Eliminar"]')).click();
  // Asked inside the page: a handle found while the list re-renders can go stale.
  const cardGone = () => browser.execute((path) =>
    document.evaluate(path, document, null, XPathResult.FIRST_ORDERED_NODE_TYPE, null).singleNodeValue === null, cardPath);
  await waitFor(cardGone, `${name} to go`);
}

describe('removing a playlist', () => {
  let dataHome;
  let run;

  before(async () => {
    dataHome = newDataHome();
    seedCatalogue(dataHome, { catalogue });
    storePasswords(dataHome, { 1: PASSWORD });
    run = await startProgram({ dataHome });
    await waitForText(run.browser, 'Bienvenido');
    // What earlier runs left, read by the page when it loads.
    await run.browser.execute((entries) => {
      localStorage.setItem('iptv.resume', JSON.stringify(entries.resume));
      localStorage.setItem('iptv.watched', JSON.stringify(entries.watched));
      localStorage.setItem('iptv.lastLive', JSON.stringify(entries.lastLive));
      localStorage.setItem('iptv.selectedPlaylistId', '1');
    }, {
      resume: Object.fromEntries([ACCOUNT_MOVIE, LIST_MOVIE, ELSEWHERE].map((url) => [url, { pos: 50, dur: 100, at: 1 }])),
      watched: { [ACCOUNT_EPISODE]: 1 },
      lastLive: { id: 3, playlistId: 1, url: `${XTREAM}/live/demo/${SEGMENT}/3.ts`, name: 'Tres', logo: null, groupTitle: null },
    });
    await run.browser.refresh();
    await waitForText(run.browser, 'Bienvenido');
  });

  after(async () => {
    await run?.stop();
    if (dataHome) rmSync(dataHome, { recursive: true, force: true });
  });

  test('forgets the positions, marks and last live channel of its addresses, and no more', async () => {
    const { browser } = run;
    await clickButton(browser, 'Listas');
    await waitForText(browser, 'Choose your playlist');
    await removePlaylist(browser, 'Cuenta Demo');
    let kept = await storage(browser);
    assert.deepEqual(Object.keys(kept.resume).sort(), [ELSEWHERE, LIST_MOVIE].sort());
    assert.deepEqual(kept.watched, {});
    assert.equal(kept.lastLive, null);
    assert.ok(!kept.all.includes(SEGMENT) && !kept.all.includes(PASSWORD), 'no trace of the password');

    await removePlaylist(browser, 'Lista Cine');
    kept = await storage(browser);
    assert.deepEqual(Object.keys(kept.resume), [ELSEWHERE]);
  });
});

// The fake provider on loopback with one account and a few items of each kind.
async function startProvider(user, password) {
  const child = spawn('python3', [join(here, '../fake_provider/provider.py'), '--mode', 'plain', '--host', '127.0.0.1',
    '--user', user, '--password', password, '--live', '3', '--vod', '4', '--series', '2', '--exit-with-stdin'],
  { stdio: ['pipe', 'pipe', 'inherit'] });
  const line = await new Promise((resolve) => createInterface({ input: child.stdout }).once('line', resolve));
  const base = `http://127.0.0.1:${JSON.parse(line).port}`;
  const control = async (path, body) => (await fetch(base + path, { method: 'POST', body: JSON.stringify(body) })).json();
  return { base, control, stop: () => child.kill() };
}

// The watchdog stores a movie's position every 5,000 ms and the map is written 1,000 ms later:
// after this long a play still going would have stored it again.
const SAVE_AND_WRITE_MS = 5_000 + 1_000 + 2_000;

describe('removing a playlist whose movie played, and an edited password', () => {
  const OLD = 'old pw';
  const NEW = 'n€w/pw';
  let clips;
  let media;
  let pulse;
  let provider;
  let dataHome;
  let run;
  const accounts = [
    { id: 1, name: 'Cuenta Uno', user: 'uno', movie: 'Película Uno', file: '9001.ts', pip: false },
    { id: 2, name: 'Cuenta Dos', user: 'dos', movie: 'Película Dos', file: '9002.ts', pip: true },
  ];
  const movieOf = (account) => `${media.base}/movie/${account.user}/${SEGMENT}/${account.file}`;
  const providerAddress = (kind, password, file) =>
    `${provider.base}/${kind}/demo/${encodeURIComponent(password).replace(/[!'()*]/g, (c) => `%${c.charCodeAt(0).toString(16).toUpperCase()}`)}/${file}`;

  before(async () => {
    clips = makeClips();
    // The server's path of each account's movie, its password decoded as the server reads it.
    for (const account of accounts) {
      const folder = join(clips, 'movie', account.user, ...PASSWORD.split('/'));
      mkdirSync(folder, { recursive: true });
      copyFileSync(join(clips, 'movie.ts'), join(folder, account.file));
    }
    media = await startMediaServer(clips);
    pulse = await startPulse();
    provider = await startProvider('demo', OLD);
    dataHome = newDataHome();
    const xtream = (account) => ({
      id: account.id, name: account.name, kind: 'xtream', url: media.base, username: account.user,
      created_at: 1_700_000_000 + account.id,
      channels: [{ name: account.movie, url: movieOf(account), logo: null, group_title: 'Cine', content_type: 'movie' }],
    });
    seedCatalogue(dataHome, {
      catalogue: {
        playlists: [...accounts.map(xtream), {
          id: 3, name: 'Cuenta Proveedor', kind: 'xtream', url: provider.base, username: 'demo', created_at: 1_700_000_003,
          channels: [{ name: 'Película del proveedor', url: providerAddress('movie', OLD, '5000001.mp4'), logo: null,
            group_title: 'Cine', content_type: 'movie' }],
        }],
      },
    });
    storePasswords(dataHome, { 1: PASSWORD, 2: PASSWORD, 3: OLD });
    run = await startProgram({ dataHome, env: pulse.env });
    await waitForText(run.browser, 'Bienvenido');
  });

  after(async () => {
    await run?.stop();
    for (const server of [provider, media, pulse]) server?.stop();
    for (const folder of [clips, dataHome]) if (folder) rmSync(folder, { recursive: true, force: true });
  });

  for (const account of accounts) {
    test(`removed after its movie played in ${account.pip ? '"pip"' : 'the window "main"'}, it leaves no address in storage`, async () => {
      const { browser } = run;
      await browser.execute((id) => localStorage.setItem('iptv.selectedPlaylistId', String(id)), account.id);
      await browser.refresh();
      await waitForText(browser, 'Bienvenido');
      await clickButton(browser, 'Películas');
      const poster = await browser.$(`//div[@role="grid"]//button[contains(normalize-space(.), "${account.movie}")]`);
      await poster.waitForExist({ timeout: 15000 });
      await poster.click();
      await clickButton(browser, 'Ver ahora');
      await (await browser.$('[data-testid="fullscreen-controls"]')).waitForExist({ timeout: 30000 });
      // The play stored its position, as it does every few seconds.
      await waitFor(async () => (await storage(browser)).resume[movieOf(account)], 'the stored position', 30000);

      if (account.pip) {
        await wakeBar(browser);
        await clickButton(browser, 'Picture in picture', '//div[@data-testid="fullscreen-controls"]');
        await waitForText(browser, 'En ventana flotante', 30000);
      }
      // The chooser opens at home only, and arriving there ends the play, its position stored.
      // In "main" the movie plays in fullscreen over the page, whose controls keyboard focus still
      // reaches, as WebDriver's clicks do.
      await clickButton(browser, 'Volver');
      await clickButton(browser, 'Inicio', '//nav');
      await waitForText(browser, 'Bienvenido');
      await clickButton(browser, 'Listas');
      await waitForText(browser, 'Choose your playlist');
      await removePlaylist(browser, account.name);

      await waitFor(async () => !(await status(browser)).active, 'the player to stop');
      assert.equal((await bridgeCall(browser, 'shell', 'window.exists', { label: 'pip' })).log[0].value, false);
      await sleep(SAVE_AND_WRITE_MS);
      const kept = await storage(browser);
      assert.ok(!kept.all.includes(SEGMENT) && !kept.all.includes(PASSWORD), `no trace of the password in\n${kept.all}`);
      assert.ok(!kept.all.includes(`/movie/${account.user}/`), 'no address of the account');
      await saveScreenshot(browser, `playlist-delete-playing-${account.pip ? 'pip' : 'main'}.png`);
    });
  }

  test("an account's new password takes what the page kept to the new addresses and leaves none under the old", async () => {
    const { browser } = run;
    const oldMovie = providerAddress('movie', OLD, '5000001.mp4');
    const oldEpisode = providerAddress('series', OLD, '77.mkv');
    const oldLive = providerAddress('live', OLD, '1.ts');
    await browser.execute((entries) => {
      localStorage.setItem('iptv.resume', JSON.stringify({ [entries.movie]: { pos: 50, dur: 100, at: 1 } }));
      localStorage.setItem('iptv.watched', JSON.stringify({ [entries.episode]: 1 }));
      localStorage.setItem('iptv.lastLive', JSON.stringify({ id: 9, playlistId: 3, url: entries.live, name: 'Uno',
        logo: null, groupTitle: null }));
      localStorage.setItem('iptv.homePreview', '0');
    }, { movie: oldMovie, episode: oldEpisode, live: oldLive });
    await browser.refresh();
    await waitForText(browser, 'Bienvenido');
    await provider.control('/__fake/credentials', { user: 'demo', password: NEW });

    await clickButton(browser, 'Listas');
    const card = await browser.$('//div[button[contains(normalize-space(.), "Cuenta Proveedor")]]');
    await card.moveTo();
    await (await card.$('.//button[@aria-label="Editar lista"]')).click();
    const secret = await field(browser, 'Contraseña');
    await waitFor(async () => (await secret.getValue()) === OLD, 'the stored password in the dialog');
    await secret.setValue(NEW);
    await clickButton(browser, 'Guardar', '//div[@role="dialog"]');
    await waitFor(async () => !(await dialogOpen(browser)), 'the dialog to close', 90000);

    const kept = await storage(browser);
    const oldSegment = encodeURIComponent(OLD);
    assert.ok(!kept.all.includes(oldSegment) && !kept.all.includes(OLD), `no trace of the old password in\n${kept.all}`);
    assert.deepEqual(kept.resume[providerAddress('movie', NEW, '5000001.mp4')]?.pos, 50);
    assert.deepEqual(Object.keys(kept.watched), [providerAddress('series', NEW, '77.mkv')]);
    assert.equal(JSON.parse(kept.lastLive).url, providerAddress('live', NEW, '1.ts'));
    // The address it moved to is the same movie's in the catalogue fetched with the new password.
    const { log } = await bridgeCall(browser, 'invoke', 'list_channels', {
      playlistId: 3, group: null, search: null, contentType: 'movie', limit: 50, offset: 0,
    });
    assert.ok(log.at(-1).value.some((row) => row.url === providerAddress('movie', NEW, '5000001.mp4')), JSON.stringify(log.at(-1)));
  });
});
