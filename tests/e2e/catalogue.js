// A catalogue for the browsing tests, written into the data folder before the program starts:
// an M3U playlist of 1,250 live channels and an Xtream account with live channels, movies and
// series, their logos and posters served by a loopback server through tinyproxy (the proxy in use;
// the image proxy refuses loopback addresses themselves).
import { spawn, spawnSync } from 'node:child_process';
import { writeFileSync } from 'node:fs';
import { connect, createServer } from 'node:net';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { program, scratchFolder, waitFor } from './support.js';

const here = dirname(fileURLToPath(import.meta.url));
export const LOGO_HOST = 'logos.lumoracast.invalid';

const GROUPS = ['Noticias', 'Deportes', 'Cine', 'Música', 'Infantil', 'Documentales', 'Internacional',
  'Cultura', 'Regional', 'Adultos'];
const WORDS = ['Canal', 'Tele', 'Visión', 'Estrella', 'Onda', 'Luz', 'Norte', 'Sur', 'Mar', 'Sol',
  'Plus', 'Prime', 'Andina', 'Capital', 'Zeta', 'Metro', 'Nova', 'Atlas', 'Delta', 'Faro', 'Río',
  'Sierra', 'Costa', 'Aurora', 'Brisa'];
const TOPICS = { Noticias: 'Noticias 24', Deportes: 'Deportes', Cine: 'Cine Clásico', Música: 'Música Hits',
  Infantil: 'Kids', Documentales: 'Docu', Internacional: 'World', Cultura: 'Cultura', Regional: 'Regional',
  Adultos: 'Nocturno' };
const COLOURS = ['7c3aed', '2563eb', '059669', 'dc2626', 'd97706', 'db2777', '0891b2', '4f46e5', '65a30d', '9333ea'];

const logoUrl = (i) => `http://${LOGO_HOST}/logo/${COLOURS[i % COLOURS.length]}.png?n=${i}`;
const posterUrl = (i) => `http://${LOGO_HOST}/poster/${COLOURS[(i * 3) % COLOURS.length]}.png?n=${i}`;

function liveChannels(count, { prefix = 'http://streams.lumoracast.invalid/live', logos = true } = {}) {
  return Array.from({ length: count }, (_, i) => {
    const group = GROUPS[i % GROUPS.length];
    const word = WORDS[Math.floor(i / GROUPS.length) % WORDS.length];
    const round = Math.floor(i / (GROUPS.length * WORDS.length)) + 1;
    return {
      name: `${word} ${TOPICS[group]} ${round}`,
      url: `${prefix}/${i}.m3u8`,
      // Every fifth channel has no logo and shows its initials.
      logo: logos && i % 5 !== 4 ? logoUrl(i) : null,
      group_title: group,
      content_type: 'live',
    };
  });
}

const MOVIE_GROUPS = ['Acción', 'Comedia', 'Drama', 'Ciencia ficción'];
const MOVIE_WORDS = ['El regreso', 'La noche', 'Un verano', 'Camino', 'El último viaje', 'Sombras', 'Horizonte', 'La isla'];

function movies(count) {
  return Array.from({ length: count }, (_, i) => ({
    name: `${MOVIE_WORDS[i % MOVIE_WORDS.length]} ${Math.floor(i / MOVIE_WORDS.length) + 1}`,
    url: `http://xtream.lumoracast.invalid/movie/demo/secret/${9000 + i}.mp4`,
    logo: i % 7 === 6 ? null : posterUrl(i),
    group_title: i % 11 === 10 ? null : MOVIE_GROUPS[i % MOVIE_GROUPS.length],
    content_type: 'movie',
  }));
}

function series(count) {
  return Array.from({ length: count }, (_, i) => ({
    series_id: 500 + i,
    name: `Serie ${['Alfa', 'Bravo', 'Cosmos', 'Dunas', 'Eco', 'Fénix'][i % 6]} ${Math.floor(i / 6) + 1}`,
    cover: i % 5 === 4 ? null : posterUrl(i + 3),
    group_title: ['Drama', 'Comedia', 'Animación'][i % 3],
  }));
}

export const CATALOGUE = {
  playlists: [
    { id: 1, name: 'Demo TV', kind: 'm3u_url', url: 'http://lists.lumoracast.invalid/demo.m3u',
      username: null, created_at: 1_700_000_000, channels: liveChannels(1250) },
    { id: 2, name: 'Cuenta Xtream', kind: 'xtream', url: 'http://xtream.lumoracast.invalid', username: 'demo',
      created_at: 1_700_000_100,
      channels: [...liveChannels(40, { prefix: 'http://xtream.lumoracast.invalid/live/demo/secret' }), ...movies(90)],
      series: series(30) },
  ],
};

// The rows of a list as the back end orders them: by name, letter case of A to Z folded.
const fold = (text) => text.replace(/[A-Z]/g, (c) => c.toLowerCase());
export function sortedNames(rows) {
  return rows.map((r) => r.name).sort((a, b) => Buffer.compare(Buffer.from(fold(a)), Buffer.from(fold(b))));
}

export function liveOf(playlistId) {
  return CATALOGUE.playlists.find((p) => p.id === playlistId).channels.filter((c) => c.content_type === 'live');
}

// Runs calls through the headless driver beside binary on dataHome's data folder (set-up creates
// its database); the replies, each checked.
export function runHeadless(dataHome, calls, binary = program) {
  const headless = join(dirname(binary), 'lumoracast-headless');
  const input = calls.map((c, i) => JSON.stringify({ id: i + 1, ...c })).join('\n') + '\n';
  const run = spawnSync(headless, [], {
    input,
    env: { ...process.env, XDG_DATA_HOME: dataHome, ASAN_OPTIONS: 'detect_leaks=0' },
    encoding: 'utf8',
    timeout: 60_000,
  });
  if (run.status !== 0) throw new Error(`the headless driver failed: ${run.stderr}`);
  const replies = run.stdout.trim().split('\n').map((line) => JSON.parse(line));
  for (const reply of replies) {
    if (reply.err !== undefined) throw new Error(`headless call failed: ${JSON.stringify(reply)}`);
  }
  return replies;
}

// Creates the data folder's database through the real set-up and stores the proxy in use (none
// without proxyPort).
export function storeProxy(dataHome, proxyPort, binary = program) {
  const config = { enabled: proxyPort !== undefined, scheme: 'http', host: '127.0.0.1', port: proxyPort ?? 8080,
    username: null, password: null };
  runHeadless(dataHome, [{ cmd: 'set_proxy', args: { config } }], binary);
}

// storeProxy, then the catalogue written into the database.
export function seedCatalogue(dataHome, { proxyPort, catalogue = CATALOGUE, binary = program } = {}) {
  storeProxy(dataHome, proxyPort, binary);
  const seeded = spawnSync('python3', [join(here, 'seed_catalogue.py'), join(dataHome, 'com.lumoracast.app', 'iptv.db')], {
    input: JSON.stringify(catalogue),
    encoding: 'utf8',
  });
  if (seeded.status !== 0) throw new Error(`seeding failed: ${seeded.stderr}`);
}

export function startLogoServer() {
  const child = spawn('python3', [join(here, 'logo_server.py'), '--host', '127.0.0.1'], {
    stdio: ['ignore', 'pipe', 'inherit'],
  });
  return new Promise((resolve, reject) => {
    let text = '';
    child.stdout.on('data', (chunk) => {
      text += chunk;
      const match = /PORT (\d+)/.exec(text);
      if (match) resolve({ child, port: Number(match[1]) });
    });
    child.on('exit', () => reject(new Error('the logo server ended')));
  });
}

function freePort() {
  return new Promise((resolve) => {
    const server = createServer();
    server.listen(0, '127.0.0.1', () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
  });
}

// tinyproxy forwarding every request to the loopback server as its upstream proxy, except those
// for the hosts in direct, which it reaches itself.
export async function startTinyproxy(upstreamPort, { direct = [] } = {}) {
  const port = await freePort();
  const dir = scratchFolder('lumora-e2e-tinyproxy-');
  const conf = join(dir, 'tinyproxy.conf');
  writeFileSync(
    conf,
    `Port ${port}\nListen 127.0.0.1\nAllow 127.0.0.1\nLogLevel Critical\nMaxClients 200\n` +
      `LogFile "${join(dir, 'log')}"\nUpstream http 127.0.0.1:${upstreamPort}\n` +
      direct.map((host) => `Upstream none "${host}"\n`).join(''),
  );
  const child = spawn('tinyproxy', ['-d', '-c', conf], { stdio: 'ignore' });
  await waitFor(
    () =>
      new Promise((resolve) => {
        const socket = connect(port, '127.0.0.1', () => {
          socket.end();
          resolve(true);
        });
        socket.on('error', () => resolve(false));
      }),
    'tinyproxy to listen',
  );
  return { child, port };
}
