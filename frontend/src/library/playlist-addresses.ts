// Which of the stream addresses the page keeps progress under belong to a playlist (asked before
// the playlist is deleted, as afterwards the back end knows none of its addresses), and where an
// edit of an Xtream account takes them.
import { api } from '../api';
import type { PlaylistSource } from '../api-types';

// Movies of an M3U playlist read per request while looking for stored addresses.
export const ADDRESS_SCAN_PAGE = 5_000;

const STREAM_KINDS = new Set(['live', 'movie', 'series']);

function decoded(segment: string): string {
  try {
    return decodeURIComponent(segment);
  } catch {
    return segment;
  }
}

// Unicode white space, as the back end trims a typed server.
const SPACE = '[\\t-\\r \\u0085\\u00A0\\u1680\\u2000-\\u200A\\u2028\\u2029\\u202F\\u205F\\u3000]';
const EDGE_SPACE = new RegExp(`^${SPACE}+|${SPACE}+$`, 'g');

// The base the back end builds an account's stream addresses on from its stored server: without
// white space around it or "/" after it, an http or https scheme in lower case, else "http://" in
// front. The host stays as written, so an address with another letter case is another playlist's.
export function streamBase(server: string): string {
  const text = server.replace(EDGE_SPACE, '').replace(/\/+$/, '');
  const scheme = /^https?:\/\//i.exec(text)?.[0];
  return scheme ? scheme.toLowerCase() + text.slice(scheme.length) : `http://${text}`;
}

// An Xtream account's streams lie under <base>/<kind>/<username>/<password>/: the same user and
// password on another server are another account. The path is cut out by hand: a URL parser would
// resolve "." and ".." segments.
export function isAccountStream(url: string, account: PlaylistSource): boolean {
  const base = `${streamBase(account.url)}/`;
  if (!url.startsWith(base)) return false;
  const [kind = '', user, password, ...rest] = url.slice(base.length).split(/[?#]/, 1)[0]!.split('/');
  return (
    STREAM_KINDS.has(kind) &&
    rest.length > 0 &&
    decoded(user!) === account.username &&
    decoded(password!) === account.password
  );
}

// A credential as the back end writes it into a stream address: each UTF-8 byte but letters,
// digits and "-._~" as %XX.
export function encodePathSegment(text: string): string {
  let out = '';
  for (const byte of new TextEncoder().encode(text)) {
    const c = String.fromCharCode(byte);
    out += /[A-Za-z0-9._~-]/.test(c) ? c : `%${byte.toString(16).toUpperCase().padStart(2, '0')}`;
  }
  return out;
}

// The account's address of the stream this address names, after an edit of the account, or null
// when the stream has none. Only a new password keeps the streams: the same account on the same
// server lists the same items under the same ids, so the address changes in its password segment
// alone. On another server or for another user an id may name another item, so nothing is carried
// over. Addresses of other accounts stay as they are.
export function accountAddressAfterEdit(
  url: string,
  before: PlaylistSource,
  after: PlaylistSource | null,
): string | null {
  if (!isAccountStream(url, before)) return url;
  const base = streamBase(before.url);
  if (after === null || streamBase(after.url) !== base || after.username !== before.username) return null;
  if (after.password === before.password) return url;
  const [kind, user, , ...rest] = url.slice(base.length + 1).split('/');
  return `${base}/${kind}/${user}/${encodePathSegment(after.password)}/${rest.join('/')}`;
}

// An M3U playlist's addresses are its rows; only movies keep progress (episodes are Xtream's).
async function listedMovies(playlistId: number, stored: Set<string>): Promise<string[]> {
  const found = new Set<string>();
  for (let offset = 0; found.size < stored.size; offset += ADDRESS_SCAN_PAGE) {
    const rows = await api.listChannels({ playlistId, contentType: 'movie', limit: ADDRESS_SCAN_PAGE, offset });
    for (const row of rows) if (stored.has(row.url)) found.add(row.url);
    if (rows.length < ADDRESS_SCAN_PAGE) break;
  }
  return [...found];
}

// The stored addresses that belong to the playlist; none when the back end cannot say.
export async function playlistAddressesAmong(playlistId: number, stored: string[]): Promise<string[]> {
  if (stored.length === 0) return [];
  try {
    const source = await api.getPlaylistSource(playlistId);
    if (source.kind === 'xtream') {
      return stored.filter((url) => isAccountStream(url, source));
    }
    return await listedMovies(playlistId, new Set(stored));
  } catch {
    return [];
  }
}
