// Texts of playback: a failed play's, the time display's and the track buttons'.
import type { TrackInfo } from '../api-types';

// A failed play's texts, shown as they stand in both languages (no translation keys).
export const LOST_CONNECTION_TEXT = 'Se perdió la conexión con el canal. Revisa tu red o el proveedor.';
export const INTERRUPTED_TEXT = 'La reproducción se interrumpió. Pulsa Reintentar para continuar.';
export const NOT_PLAYABLE_TEXT = 'No se pudo reproducir. El contenido puede estar fuera de línea o no disponible.';
export const TOO_SLOW_TEXT = 'Está tardando demasiado en cargar. Revisa tu conexión o el estado del proveedor.';

// "h:mm:ss" from an hour on, else "m:ss"; a value that is not finite or is negative counts as 0.
export function formatPlaybackTime(seconds: number): string {
  const total = Number.isFinite(seconds) && seconds > 0 ? Math.floor(seconds) : 0;
  const s = total % 60;
  const m = Math.floor(total / 60) % 60;
  const h = Math.floor(total / 3600);
  const ss = String(s).padStart(2, '0');
  return h > 0 ? `${h}:${String(m).padStart(2, '0')}:${ss}` : `${m}:${ss}`;
}

// The title, else the language in capitals, else "Pista " and the id.
export function trackLabel(track: TrackInfo): string {
  if (track.title) return track.title;
  if (track.lang) return track.lang.toUpperCase();
  return `Pista ${track.id}`;
}

// The tracks panel's label: title and language together when both are known; else "Pista " and
// the position counted from 1.
export function trackOptionLabel(track: TrackInfo, index: number): string {
  const title = track.title ?? '';
  const lang = track.lang ? track.lang.toUpperCase() : '';
  if (title && lang) return `${title} · ${lang}`;
  if (title) return title;
  if (lang) return lang;
  return `Pista ${index + 1}`;
}
