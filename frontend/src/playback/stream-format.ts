// The stream-format rewrite of live Xtream URLs: the path's ".ts" or ".m3u8" ending becomes the chosen one.

const REWRITTEN_ENDING = /\.(ts|m3u8)$/i;

// The URL with its path ending replaced by "." and format, the query kept; any other URL unchanged.
export function applyStreamFormat(url: string, format: string): string {
  const cut = url.indexOf('?');
  const path = cut < 0 ? url : url.slice(0, cut);
  const query = cut < 0 ? '' : url.slice(cut);
  if (!REWRITTEN_ENDING.test(path)) return url;
  return path.replace(REWRITTEN_ENDING, `.${format}`) + query;
}
