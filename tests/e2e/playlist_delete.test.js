// A playlist removed from the chooser in the real program takes along what the page kept in the
// web view's storage under its stream addresses (an Xtream address holds the account's password)
// and its last live channel; what belongs to other playlists stays.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { rmSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';
import { seedCatalogue } from './catalogue.js';
import { newDataHome, startProgram, waitFor } from './support.js';
import { clickButton, waitForText } from './ui.js';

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

// From the open chooser: the card's remove button, shown on hover, and its confirmation.
async function removePlaylist(browser, name) {
  const cardPath = `//div[button[contains(normalize-space(.), "${name}")]]`;
  const card = await browser.$(cardPath);
  await card.moveTo();
  await (await card.$('.//button[@aria-label="Quitar lista"]')).click();
  await (await card.$('.//button[normalize-space(.)="Eliminar"]')).click();
  await waitFor(async () => !(await browser.$(cardPath).isExisting()), `${name} to go`);
}

describe('removing a playlist', () => {
  let dataHome;
  let run;

  before(async () => {
    dataHome = newDataHome();
    seedCatalogue(dataHome, { catalogue });
    // The account's password as a store without a credential vault keeps it.
    execFileSync('python3', ['-c', 'import sqlite3, sys\ndb = sqlite3.connect(sys.argv[1])\n' +
      'db.execute("UPDATE playlists SET password = ? WHERE id = 1", (sys.argv[2],))\ndb.commit()',
    join(dataHome, 'com.lumoracast.app', 'iptv.db'), PASSWORD]);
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
