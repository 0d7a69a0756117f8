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

// An Xtream account's streams lie under /<kind>/<username>/<password>/ after the server's own
// path. The path is cut out by hand: a URL parser would resolve "." and ".." segments.
export function isAccountStream(url: string, username: string, password: string): boolean {
  const path = /^[a-z][a-z0-9+.-]*:\/\/[^/?#]*([^?#]*)/i.exec(url)?.[1];
  if (path === undefined) return false;
  const segments = path.split('/');
  return segments.some(
    (kind, i) =>
      STREAM_KINDS.has(kind) &&
      i + 3 < segments.length &&
      decoded(segments[i + 1]!) === username &&
      decoded(segments[i + 2]!) === password,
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
  if (!isAccountStream(url, before.username, before.password)) return url;
  if (after === null || after.url !== before.url || after.username !== before.username) return null;
  if (after.password === before.password) return url;
  const base = `${before.url}/`;
  if (!url.startsWith(base)) return null;
  const [kind = '', user = '', password, ...rest] = url.slice(base.length).split('/');
  if (!STREAM_KINDS.has(kind) || decoded(user) !== before.username || password === undefined) return null;
  if (decoded(password) !== before.password) return null;
  return `${base}${kind}/${user}/${encodePathSegment(after.password)}/${rest.join('/')}`;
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
      return stored.filter((url) => isAccountStream(url, source.username, source.password));
    }
    return await listedMovies(playlistId, new Set(stored));
  } catch {
    return [];
  }
}
