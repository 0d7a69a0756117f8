// The settings screen in the real window, in both languages: its tiles, a proxy saved through the
// real back end and read back, the update check's failure line with the built-in settings, and
// every panel's choices stored by the real program and read back after a restart.
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';
import { seedCatalogue } from './catalogue.js';
import { bridgeCall, newDataHome, saveScreenshot, startProgram, waitFor } from './support.js';
import { button, clickButton, dialogOpen, field, pageText, waitForNoText, waitForText } from './ui.js';

const dialog = '//div[@role="dialog"]';

// A screenshot once the page has painted what it shows.
async function screenshot(browser, name) {
  await browser.execute(() => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve))));
  await saveScreenshot(browser, name);
}

async function closeDialog(browser) {
  await browser.keys('Escape');
  await waitFor(async () => !(await dialogOpen(browser)), 'the dialog to close');
}

describe('the settings screen', () => {
  let run;
  before(async () => {
    run = await startProgram();
    await waitForText(run.browser, 'Bienvenido');
  });
  after(async () => run?.stop());

  test('opens from the home screen with its tiles in Spanish and the version', async () => {
    const { browser } = run;
    await clickButton(browser, 'Ajustes');
    await waitForText(browser, 'Version 1.0.1');
    const text = await pageText(browser);
    for (const tile of ['Categorías Live', 'Categorías Películas', 'Categorías Series', 'Formato de stream',
      'Formato de hora', 'Actualización auto.', 'Preview en Home', 'Proxy / SOCKS5', 'Control parental', 'Idioma']) {
      assert.ok(text.includes(tile), `the tile "${tile}" shows`);
    }
    await screenshot(browser, 'settings-es.png');
  });

  test('a proxy saved in the form is stored by the program and read back on the next opening', async () => {
    const { browser } = run;
    await clickButton(browser, 'Proxy / SOCKS5');
    await clickButton(browser, 'Proxy activado', dialog);
    await clickButton(browser, 'SOCKS5 (DNS por el proxy)', dialog);
    await (await field(browser, 'Host / IP')).setValue('  127.0.0.1 ');
    const port = await field(browser, 'Puerto');
    await port.clearValue();
    await port.setValue('9o050');
    assert.equal(await port.getValue(), '9050');
    await (await field(browser, 'Usuario (opcional)')).setValue('ana');
    await (await field(browser, 'Contraseña (opcional)')).setValue('clave');
    await screenshot(browser, 'settings-proxy-es.png');
    await clickButton(browser, 'Guardar', dialog);
    await button(browser, 'Guardado ✓', dialog);
    assert.equal(await (await field(browser, 'Host / IP')).getValue(), '127.0.0.1');

    const { log } = await bridgeCall(browser, 'invoke', 'get_proxy');
    const reply = log.at(-1);
    assert.equal(reply.ok, true);
    assert.deepEqual(reply.value, {
      enabled: true, scheme: 'socks5h', host: '127.0.0.1', port: 9050, username: 'ana', password: 'clave',
    });

    await closeDialog(browser);
    await clickButton(browser, 'Proxy / SOCKS5');
    await waitFor(async () => (await (await field(browser, 'Host / IP')).getValue()) === '127.0.0.1', 'the stored host');
    assert.equal(await (await field(browser, 'Puerto')).getValue(), '9050');
    assert.equal(await (await field(browser, 'Usuario (opcional)')).getValue(), 'ana');
    // Switched off again, so the rest of the run connects directly.
    await clickButton(browser, 'Desactivado (conexión directa)', dialog);
    await clickButton(browser, 'Guardar', dialog);
    await button(browser, 'Guardado ✓', dialog);
    await closeDialog(browser);
  });

  test('the update check says it failed when the update server cannot be reached', async () => {
    const { browser } = run;
    await clickButton(browser, 'Actualización auto.');
    await clickButton(browser, 'Buscar actualizaciones de la app', dialog);
    await waitForText(browser, 'No se pudo buscar actualizaciones. Inténtalo más tarde.', 60000);
    await (await browser.$('[role="status"]')).waitForDisplayed();
    await screenshot(browser, 'settings-auto-update-es.png');
    await closeDialog(browser);
  });

  test('in English after choosing the language in its tile', async () => {
    const { browser } = run;
    await clickButton(browser, 'Idioma');
    await clickButton(browser, 'English', dialog);
    await waitForText(browser, 'Live Categories');
    assert.equal(await browser.execute(() => localStorage.getItem('iptv.language')), 'en');
    await closeDialog(browser);
    const text = await pageText(browser);
    for (const tile of ['Live Categories', 'Movie Categories', 'Series Categories', 'Stream Format', 'Time Format',
      'Auto-update', 'Home Preview', 'Proxy / SOCKS5', 'Parental Control', 'Language']) {
      assert.ok(text.includes(tile), `the tile "${tile}" shows`);
    }
    assert.equal(await browser.execute(() => document.documentElement.lang), 'en');
    await screenshot(browser, 'settings-en.png');
    await clickButton(browser, 'Parental Control');
    await waitForText(browser, 'Create a PIN to lock categories (e.g. adult content).');
    await screenshot(browser, 'settings-parental-en.png');
    await closeDialog(browser);
    await clickButton(browser, 'Cerrar');
    await waitForText(browser, 'Welcome Back');
  });
});

// A small catalogue whose M3U list is served on loopback, so a refresh really fetches it.
const GROUPS = { live: ['Noticias', 'Deportes', 'Cine'], movie: ['Acción', 'Drama'] };
const channelsOf = (type, prefix) =>
  GROUPS[type].flatMap((group) =>
    [1, 2].map((n) => ({ name: `${group} ${n}`, url: `${prefix}/${type}/${group}${n}.ts`, logo: null,
      group_title: group, content_type: type })));

// The M3U list on a loopback HTTP server; requests() counts the list's downloads.
async function startListServer() {
  const folder = mkdtempSync(join(tmpdir(), 'lumora-e2e-list-'));
  const entries = [...channelsOf('live', 'http://streams.lumoracast.invalid')];
  writeFileSync(join(folder, 'list.m3u'), ['#EXTM3U', ...entries.flatMap((c) =>
    [`#EXTINF:-1 group-title="${c.group_title}",${c.name}`, c.url])].join('\n') + '\n');
  const server = spawn('python3', ['-u', '-m', 'http.server', '--bind', '127.0.0.1', '0'], {
    cwd: folder, stdio: ['ignore', 'pipe', 'pipe'],
  });
  let log = '';
  server.stderr.on('data', (chunk) => {
    log += chunk;
  });
  const port = await new Promise((resolve, reject) => {
    let out = '';
    server.stdout.on('data', (chunk) => {
      out += chunk;
      const match = / port (\d+)/.exec(out);
      if (match) resolve(Number(match[1]));
    });
    server.once('exit', () => reject(new Error('the list server ended')));
  });
  return {
    url: `http://127.0.0.1:${port}/list.m3u`,
    requests: () => (log.match(/"GET \/list\.m3u /g) ?? []).length,
    stop: () => {
      server.kill();
      rmSync(folder, { recursive: true, force: true });
    },
  };
}

const stored = (browser, key) => browser.execute((key) => localStorage.getItem(key), key);
// The labels of the chosen options in the open dialog.
const chosen = (browser) =>
  browser.execute(() => [...document.querySelectorAll('[role="dialog"] [role="option"][aria-selected="true"]')]
    .map((option) => option.textContent.trim()));
const clockText = (browser) =>
  browser.execute(() => [...document.querySelectorAll('.app-bg span')].find((s) => s.textContent.includes('—'))?.textContent ?? '');
const TWELVE_HOUR = /\b(AM|PM)\b|[ap]\.\s?m\./i;

async function openTile(browser, tile) {
  if (await dialogOpen(browser)) await closeDialog(browser);
  await clickButton(browser, tile);
  await (await browser.$(dialog)).waitForExist();
}

async function typeInto(browser, placeholder, text) {
  const input = await browser.$(`//input[@placeholder=${JSON.stringify(placeholder)}]`);
  await input.waitForExist();
  await input.setValue(text);
}

describe('every settings panel in the real program, kept across a restart', () => {
  const dataHome = newDataHome();
  let list;
  let run;
  before(async () => {
    list = await startListServer();
    seedCatalogue(dataHome, {
      catalogue: {
        playlists: [{ id: 1, name: 'Lista Ajustes', kind: 'm3u_url', url: list.url, username: null,
          created_at: 1_700_000_000,
          channels: [...channelsOf('live', 'http://streams.lumoracast.invalid'),
            ...channelsOf('movie', 'http://streams.lumoracast.invalid')] }],
      },
    });
    run = await startProgram({ dataHome });
    await waitForText(run.browser, 'Bienvenido');
    await waitFor(async () => (await stored(run.browser, 'iptv.selectedPlaylistId')) === '1', 'the playlist chosen');
    await clickButton(run.browser, 'Ajustes');
    await waitForText(run.browser, 'Version 1.0.1');
  });
  after(async () => {
    await run?.stop();
    list?.stop();
  });

  test('clock, stream format and home preview: each choice shows and is stored', async () => {
    const { browser } = run;
    await openTile(browser, 'Formato de hora');
    await clickButton(browser, 'Formato 24 horas', dialog);
    await waitFor(async () => !TWELVE_HOUR.test(await clockText(browser)), 'a 24-hour clock');
    await clickButton(browser, 'Formato 12 horas', dialog);
    await waitFor(async () => TWELVE_HOUR.test(await clockText(browser)), 'a 12-hour clock');
    assert.deepEqual(await chosen(browser), ['Formato 12 horas']);
    assert.equal(await stored(browser, 'iptv.timeFormat'), '12h');
    await screenshot(browser, 'settings-time-es.png');

    await openTile(browser, 'Formato de stream');
    assert.deepEqual(await chosen(browser), ['Default']);
    await clickButton(browser, 'HLS (.m3u8)', dialog);
    assert.deepEqual(await chosen(browser), ['HLS (.m3u8)']);
    assert.equal(await stored(browser, 'iptv.streamFormat'), 'm3u8');
    await waitForText(browser, 'Aplica a canales en vivo de listas Xtream. Se usa al iniciar la reproducción.');
    await screenshot(browser, 'settings-stream-es.png');

    await openTile(browser, 'Preview en Home');
    assert.deepEqual(await chosen(browser), ['Activado']);
    await clickButton(browser, 'Desactivado', dialog);
    assert.deepEqual(await chosen(browser), ['Desactivado']);
    assert.equal(await stored(browser, 'iptv.homePreview'), '0');
    // The shell stands for the Windows platform: the notice shows.
    await waitForText(browser, 'Solo disponible en macOS. En Windows la tarjeta "Live TV" muestra su diseño estático.');
    await screenshot(browser, 'settings-home-preview-es.png');
    await closeDialog(browser);
  });

  test('hidden categories of one type: one, all, none, then one again', async () => {
    const { browser } = run;
    await openTile(browser, 'Categorías Live');
    await clickButton(browser, 'Deportes', dialog);
    await waitForText(browser, '1 oculta.');
    await clickButton(browser, 'Ocultar todas', dialog);
    await waitForText(browser, '3 ocultas.');
    await clickButton(browser, 'Mostrar todas', dialog);
    await waitForNoText(browser, 'ocultas.');
    await clickButton(browser, 'Cine', dialog);
    await waitForText(browser, '1 oculta.');
    assert.deepEqual(JSON.parse(await stored(browser, 'iptv.hiddenCategoriesByList'))['1'].live, ['Cine']);
    await screenshot(browser, 'settings-hidden-live-es.png');
    // The other types keep their own lists.
    await openTile(browser, 'Categorías Películas');
    await waitForText(browser, 'Acción');
    assert.ok(!(await pageText(browser)).includes('oculta.'));
  });

  test('the refresh interval: a choice refreshes the active playlist from its provider at once', async () => {
    const { browser } = run;
    assert.equal(list.requests(), 0, 'switched off, nothing refreshes at start');
    await openTile(browser, 'Actualización auto.');
    assert.deepEqual(await chosen(browser), ['Desactivada']);
    await clickButton(browser, 'Cada 6 horas', dialog);
    assert.deepEqual(await chosen(browser), ['Cada 6 horas']);
    assert.equal(await stored(browser, 'iptv.autoUpdateHours'), '6');
    await waitFor(() => list.requests() === 1, 'the list to be downloaded');
    await waitFor(async () => JSON.parse((await stored(browser, 'iptv.lastRefresh')) ?? '{}')['1'], 'the refresh to end');
    // Just refreshed: another choice that is due later fetches nothing more.
    await clickButton(browser, 'Cada 24 horas', dialog);
    assert.equal(await stored(browser, 'iptv.autoUpdateHours'), '24');
    await screenshot(browser, 'settings-auto-refresh-es.png');
    await closeDialog(browser);
    assert.equal(list.requests(), 1);
  });

  test('the parental PIN: set, a wrong confirmation refused, changed, categories locked', async () => {
    const { browser } = run;
    await openTile(browser, 'Control parental');
    await typeInto(browser, 'Nuevo PIN', '12a34');
    await typeInto(browser, 'Repite el PIN', '1243');
    await clickButton(browser, 'Crear PIN', dialog);
    await waitForText(browser, 'Los PIN no coinciden.');
    const repeat = await browser.$('//input[@placeholder="Repite el PIN"]');
    await repeat.clearValue();
    await repeat.setValue('1234');
    await clickButton(browser, 'Crear PIN', dialog);
    await waitForText(browser, 'PIN activo');
    const firstHash = await stored(browser, 'iptv.parentalPin');
    assert.match(firstHash, /^\$pbkdf2-sha256\$/);

    // Just set, the lock is open: a category locks at once.
    await clickButton(browser, 'Noticias', dialog);
    await waitFor(async () => (await (await button(browser, 'Noticias', dialog)).getAttribute('aria-pressed')) === 'true', 'Noticias locked');
    await clickButton(browser, 'Bloquear ahora', dialog);
    await clickButton(browser, 'Deportes', dialog);
    await waitForText(browser, 'Introduce el PIN');
    await clickButton(browser, 'Cancelar', '//div[@role="dialog"][.//*[contains(., "Introduce el PIN")]]');
    await waitForNoText(browser, 'Introduce el PIN');
    assert.equal(await (await button(browser, 'Deportes', dialog)).getAttribute('aria-pressed'), 'false');

    // Changing it: removed after the right PIN, then a new one.
    await clickButton(browser, 'Quitar PIN', dialog);
    await waitForText(browser, 'Confirma tu PIN');
    await typeInto(browser, '••••', '9999');
    await clickButton(browser, 'Desbloquear');
    await waitForText(browser, 'PIN incorrecto.');
    assert.equal(await stored(browser, 'iptv.parentalPin'), firstHash);
    await screenshot(browser, 'settings-parental-wrong-es.png');
    await typeInto(browser, '••••', '1234');
    await clickButton(browser, 'Desbloquear');
    await waitForText(browser, 'Crea un PIN para bloquear categorías (p. ej. contenido para adultos).');
    assert.equal(await stored(browser, 'iptv.parentalPin'), null);
    await typeInto(browser, 'Nuevo PIN', '5678');
    await typeInto(browser, 'Repite el PIN', '5678');
    await clickButton(browser, 'Crear PIN', dialog);
    await waitForText(browser, 'PIN activo');
    const hash = await stored(browser, 'iptv.parentalPin');
    assert.match(hash, /^\$pbkdf2-sha256\$/);
    assert.notEqual(hash, firstHash);
    assert.ok(!hash.includes('5678'));
    assert.equal(await (await button(browser, 'Noticias', dialog)).getAttribute('aria-pressed'), 'true');
    await screenshot(browser, 'settings-parental-es.png');
    await closeDialog(browser);
  });

  test('a proxy with a password saved in the form', async () => {
    const { browser } = run;
    await openTile(browser, 'Proxy / SOCKS5');
    await clickButton(browser, 'Proxy activado', dialog);
    await clickButton(browser, 'HTTP', dialog);
    await (await field(browser, 'Host / IP')).setValue('127.0.0.1');
    const port = await field(browser, 'Puerto');
    await port.clearValue();
    await port.setValue('3128');
    await (await field(browser, 'Usuario (opcional)')).setValue('ana');
    await (await field(browser, 'Contraseña (opcional)')).setValue('secreto-9');
    await clickButton(browser, 'Guardar', dialog);
    await button(browser, 'Guardado ✓', dialog);
    await closeDialog(browser);
  });

  test('diagnostics export writes the report and says where', async () => {
    const { browser } = run;
    await clickButton(browser, 'Exportar diagnóstico');
    await waitForText(browser, 'Diagnóstico guardado en ');
    const line = await browser.execute(() =>
      [...document.querySelectorAll('[role="status"]')].map((s) => s.textContent).find((t) => t.startsWith('Diagnóstico')));
    const path = line.slice('Diagnóstico guardado en '.length);
    const report = readFileSync(path, 'utf8');
    for (const text of ['page version: 1.0.1', 'time format: 12h', 'stream format: m3u8', 'auto refresh hours: 24',
      'selected playlist: 1']) {
      assert.ok(report.includes(text), `the report holds "${text}"`);
    }
    assert.ok(!report.includes(await stored(browser, 'iptv.parentalPin')), 'no PIN hash in the report');
    assert.ok(!report.includes('secreto-9'), 'no proxy password in the report');
    await screenshot(browser, 'settings-diagnostics-es.png');
  });

  test('after a restart every choice reads back, and the stored PIN clears the lock', async () => {
    await run.stop();
    run = await startProgram({ dataHome });
    const { browser } = run;
    await waitForText(browser, 'Bienvenido');
    await clickButton(browser, 'Ajustes');
    await waitForText(browser, 'Version 1.0.1');
    assert.match(await clockText(browser), TWELVE_HOUR);
    for (const [tile, option] of [['Formato de hora', 'Formato 12 horas'], ['Formato de stream', 'HLS (.m3u8)'],
      ['Preview en Home', 'Desactivado'], ['Actualización auto.', 'Cada 24 horas'], ['Idioma', 'Español']]) {
      await openTile(browser, tile);
      assert.deepEqual(await chosen(browser), [option], tile);
    }
    await openTile(browser, 'Categorías Live');
    await waitForText(browser, '1 oculta.');
    // The proxy comes back from the program's store.
    await openTile(browser, 'Proxy / SOCKS5');
    await waitFor(async () => (await (await field(browser, 'Host / IP')).getValue()) === '127.0.0.1', 'the stored host');
    assert.deepEqual(await chosen(browser), ['Proxy activado', 'HTTP']);
    assert.equal(await (await field(browser, 'Puerto')).getValue(), '3128');
    assert.equal(await (await field(browser, 'Usuario (opcional)')).getValue(), 'ana');
    assert.equal(await (await field(browser, 'Contraseña (opcional)')).getValue(), 'secreto-9');

    await openTile(browser, 'Control parental');
    await waitForText(browser, 'PIN activo');
    // A new run starts locked.
    assert.ok(!(await pageText(browser)).includes('Bloquear ahora'));
    await clickButton(browser, 'Quitar PIN', dialog);
    await typeInto(browser, '••••', '5678');
    await clickButton(browser, 'Desbloquear');
    await waitForText(browser, 'Crea un PIN para bloquear categorías (p. ej. contenido para adultos).');
    assert.equal(await stored(browser, 'iptv.parentalPin'), null);

    // The same screen in English.
    await openTile(browser, 'Idioma');
    await clickButton(browser, 'English', dialog);
    await waitForText(browser, 'Live Categories');
    await openTile(browser, 'Live Categories');
    await waitForText(browser, '1 hidden.');
    await screenshot(browser, 'settings-hidden-live-en.png');
    await openTile(browser, 'Time Format');
    assert.deepEqual(await chosen(browser), ['12 hour format']);
    await openTile(browser, 'Auto-update');
    assert.deepEqual(await chosen(browser), ['Every 24 hours']);
    await screenshot(browser, 'settings-auto-update-en.png');
    await openTile(browser, 'Proxy / SOCKS5');
    await screenshot(browser, 'settings-proxy-en.png');
    await closeDialog(browser);
    await screenshot(browser, 'settings-grid-en.png');
  });
});
