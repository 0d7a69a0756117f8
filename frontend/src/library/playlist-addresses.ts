// Which of the stream addresses the page keeps progress under belong to a playlist: asked before
// the playlist is deleted, as afterwards the back end knows none of its addresses.
import { api } from '../api';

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
