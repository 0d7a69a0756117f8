// Browsing a catalogue in the real window: written into the data folder before the start (1,250
// live channels, an account with movies and series), logos through the img scheme from a loopback
// server behind tinyproxy. Pages of 200 rows, searches of two and three characters, a favourite,
// a hidden and a locked category, both languages.
import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';
import { CATALOGUE, liveOf, seedCatalogue, sortedNames, startLogoServer, startTinyproxy } from './catalogue.js';
import { bridgeCall, newDataHome, saveScreenshot, sleep, startProgram, waitFor } from './support.js';
import {
  button,
  channelRows,
  clickButton,
  dialogOpen,
  focusOutline,
  listLength,
  loadedImages,
  pageText,
  scrollListToEnd,
  waitForNoText,
  waitForText,
} from './ui.js';

const PAGE = 200;
// The page's focus ring (violet 400, 2 px), as a focused list or grid draws it.
const VIOLET_RING = { focused: true, visible: true, outline: 'solid 2px rgb(167, 139, 250)' };
const live = liveOf(1);
const allNames = sortedNames(live);
const fold = (text) => text.replace(/[A-Z]/g, (c) => c.toLowerCase());
const matching = (text) => sortedNames(live.filter((c) => fold(c.name).includes(fold(text))));
const lists = (liveTitles) => JSON.stringify({ live: liveTitles, movie: [], series: [] });

async function firstRowName(browser) {
  return waitFor(async () => (await channelRows(browser))[0]?.[1], 'the first row');
}

// From a fresh page: home, then the live channels, all categories.
async function openGuide(browser, { live: liveLabel = 'TV en Vivo', all = 'Todas' } = {}) {
  await clickButton(browser, liveLabel);
  await (await browser.$('[role="listbox"]')).waitForExist({ timeout: 15000 });
  await clickButton(browser, all, '//aside');
  await waitFor(async () => (await listLength(browser)) > 0, 'the channel rows');
}

// Reloads the page with these stored values; the last live channel is forgotten, so that the live
// tile opens the whole list rather than the last channel's category.
async function reload(browser, values) {
  const storage = { 'iptv.lastLive': null, ...values };
  await browser.execute((storage) => {
    for (const [key, value] of Object.entries(storage)) {
      if (value === null) localStorage.removeItem(key);
      else localStorage.setItem(key, value);
    }
  }, storage);
  await browser.refresh();
  await waitForText(browser, storage['iptv.language'] === 'en' ? 'Welcome Back' : 'Bienvenido');
}

async function search(browser, text) {
  const field = await browser.$('header input');
  await field.click();
  await browser.keys(['Control', 'a']);
  await browser.keys('Backspace');
  if (text) await browser.keys(text.split(''));
}

describe('browsing a catalogue', () => {
  let logos;
  let proxy;
  let run;
  before(async () => {
    logos = await startLogoServer();
    proxy = await startTinyproxy(logos.port);
    const dataHome = newDataHome();
    seedCatalogue(dataHome, { proxyPort: proxy.port });
    run = await startProgram({ dataHome });
    await waitForText(run.browser, 'Bienvenido');
  });
  after(async () => {
    await run?.stop();
    proxy?.child.kill();
    logos?.child.kill();
  });

  test('the home screen shows the first playlist and its counts', async () => {
    const { browser } = run;
    await waitForText(browser, 'Expira: Ilimitada');
    assert.match(await pageText(browser), /Accede a 1.?250\+ canales premium de todo el mundo/);
    assert.equal(await browser.execute(() => localStorage.getItem('iptv.selectedPlaylistId')), '1');
    await saveScreenshot(browser, 'browse-home-es.png');
  });

  test('the first page of 200 rows with their logos, and the next page at the end', async () => {
    const { browser } = run;
    await openGuide(browser);
    assert.equal(await listLength(browser), PAGE);
    assert.equal(await firstRowName(browser), allNames[0]);
    const rows = await channelRows(browser);
    assert.ok(rows.length < 60, `only the rows in view are in the document (${rows.length})`);
    await waitFor(async () => (await loadedImages(browser, 'listbox')) >= 5, 'the logos to load');
    await saveScreenshot(browser, 'browse-live-es.png');

    await scrollListToEnd(browser);
    await waitFor(async () => (await listLength(browser)) === 2 * PAGE, 'the second page');
    await scrollListToEnd(browser);
    await waitFor(async () => (await channelRows(browser)).some(([pos]) => pos === '400'), 'the end of the second page');
    assert.equal(new Map(await channelRows(browser)).get('400'), allNames[399]);
    await browser.execute(() => {
      document.querySelector('[role="listbox"]').scrollTop = 200 * 52;
    });
    await waitFor(async () => (await channelRows(browser)).some(([pos]) => pos === '201'), 'row 201');
    assert.equal(new Map(await channelRows(browser)).get('201'), allNames[200]);
    assert.ok((await channelRows(browser)).length < 60);
  });

  test('a search of two characters and one of three', async () => {
    const { browser } = run;
    const two = matching('24');
    const three = matching('nov');
    assert.ok(two.length > 0 && two.length < PAGE && three.length > 0 && three.length < two.length);
    await search(browser, '24');
    await waitFor(async () => (await listLength(browser)) === two.length, `the ${two.length} rows of "24"`);
    assert.equal(await firstRowName(browser), two[0]);
    await saveScreenshot(browser, 'browse-search-es.png');
    await search(browser, 'NoV');
    await waitFor(async () => (await listLength(browser)) === three.length, `the ${three.length} rows of "nov"`);
    assert.equal(await firstRowName(browser), three[0]);
    await search(browser, '');
    await waitFor(async () => (await listLength(browser)) === PAGE, 'the whole list again');
  });

  test('the keyboard cursor selects a channel, which the detail column shows', async () => {
    const { browser } = run;
    await browser.execute(() => document.querySelector('[role="listbox"]').focus());
    // One call per key: keys() given a list presses them all at once.
    for (const key of ['ArrowDown', 'ArrowDown', 'ArrowDown', 'Enter']) await browser.keys(key);
    // The list marked "outline-none" still shows the violet ring while it has keyboard focus.
    assert.deepEqual(await focusOutline(browser, 'listbox'), VIOLET_RING);
    const heading = await waitFor(
      () => browser.execute(() => document.querySelector('section h2.truncate')?.textContent),
      'the detail column',
    );
    assert.equal(heading, allNames[2]);
    assert.ok((await pageText(browser)).includes('Sin información de programa para este canal.'));
    await button(browser, 'Ver ahora');
    // Let the logos arrive before the picture is taken.
    await waitFor(async () => (await loadedImages(browser, 'listbox')) >= 5, 'the logos');
    await sleep(500);
    await saveScreenshot(browser, 'browse-detail-es.png');
  });

  test('a favourite toggled from its row shows in the favourites', async () => {
    const { browser } = run;
    const name = await firstRowName(browser);
    await clickButton(browser, 'Añadir a favoritos', '(//div[@role="option"])[1]');
    await button(browser, 'Quitar de favoritos', '(//div[@role="option"])[1]');
    const keys = await bridgeCall(browser, 'invoke', 'favorite_keys', { playlistId: 1 });
    const url = live.find((c) => c.name === name).url;
    assert.deepEqual(keys.log, [{ ok: true, value: [`live:${url}`] }]);
    await clickButton(browser, 'Favoritos', '//aside');
    await waitFor(async () => (await listLength(browser)) === 1, 'the one favourite');
    assert.equal(await firstRowName(browser), name);
    assert.equal(await (await browser.$('section h2')).getText(), 'FAVORITOS');
    await clickButton(browser, 'Quitar de favoritos', '(//div[@role="option"])[1]');
    await waitForText(browser, 'No tienes favoritos aquí.');
  });

  test('a hidden category leaves the column and the list', async () => {
    const { browser } = run;
    await reload(browser, {
      'iptv.hiddenCategoriesByList': JSON.stringify({ 1: JSON.parse(lists(['Deportes'])) }),
      'iptv.lockedCategories': null,
    });
    await openGuide(browser);
    const shown = allNames.slice(0, PAGE).filter((n) => !n.includes('Deportes'));
    assert.equal(await listLength(browser), shown.length);
    assert.equal(await firstRowName(browser), shown[0]);
    const column = await browser.execute(() => document.querySelector('aside').textContent);
    assert.ok(!column.includes('Deportes') && column.includes('Noticias'), column);
    await saveScreenshot(browser, 'browse-hidden-es.png');
  });

  test('a locked category asks for the PIN and opens with the right one', async () => {
    const { browser } = run;
    await reload(browser, {
      'iptv.hiddenCategoriesByList': null,
      'iptv.lockedCategories': lists(['Adultos']),
      'iptv.parentalPin': btoa('1234'),
    });
    await openGuide(browser);
    const adults = sortedNames(live.filter((c) => c.group_title === 'Adultos'));
    assert.equal(await listLength(browser), allNames.slice(0, PAGE).filter((n) => !adults.includes(n)).length);
    await clickButton(browser, 'Adultos', '//aside');
    await waitForText(browser, 'Categoría bloqueada');
    const pin = await browser.$('[role="dialog"] input');
    await pin.setValue('0000');
    await browser.keys('Enter');
    await waitForText(browser, 'PIN incorrecto.');
    await saveScreenshot(browser, 'browse-pin-es.png');
    await pin.setValue('1234');
    await clickButton(browser, 'Desbloquear');
    await waitFor(async () => !(await dialogOpen(browser)), 'the prompt to close');
    await waitFor(async () => (await listLength(browser)) === adults.length, 'the locked category’s rows');
    assert.equal(await firstRowName(browser), adults[0]);
    assert.match(await browser.execute(() => localStorage.getItem('iptv.parentalPin')), /^\$pbkdf2-sha256\$/);
  });

  test('in English: the live list, then the account’s movies and series as posters', async () => {
    const { browser } = run;
    await reload(browser, { 'iptv.language': 'en', 'iptv.lockedCategories': null, 'iptv.parentalPin': null });
    await openGuide(browser, { live: 'Live TV', all: 'All' });
    assert.equal(await (await browser.$('section h2')).getText(), 'CHANNELS');
    assert.ok((await pageText(browser)).includes('Select a channel or series to see details'));
    await clickButton(browser, 'Home', '//nav');
    await clickButton(browser, 'Playlists');
    await clickButton(browser, 'Cuenta Xtream');
    await waitForNoText(browser, 'Choose your playlist');
    await waitFor(async () => (await pageText(browser)).includes('90 titles'), 'the account’s counts');
    await clickButton(browser, 'Movies');
    const movies = CATALOGUE.playlists[1].channels.filter((c) => c.content_type === 'movie');
    await waitForText(browser, `${movies.length} resultados`);
    await waitFor(async () => (await loadedImages(browser, 'grid')) >= 3, 'the posters to load');
    await browser.execute(() => document.querySelector('[role="grid"]').focus());
    await browser.keys('ArrowRight');
    assert.deepEqual(await focusOutline(browser, 'grid'), VIOLET_RING);
    assert.ok((await pageText(browser)).includes('All movies'));
    await saveScreenshot(browser, 'browse-movies-en.png');
    await clickButton(browser, 'Series', '//nav');
    await waitForText(browser, `${CATALOGUE.playlists[1].series.length} resultados`);
    await sleep(300);
    await saveScreenshot(browser, 'browse-series-en.png');
  });
});
