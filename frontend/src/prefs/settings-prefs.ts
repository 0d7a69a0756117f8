// The interface settings, each one plain text under its own key.
import { KEYS } from './keys';
import { readText, writeText } from './storage';

function textOr(key: string, fallback: string): string {
  const text = readText(key);
  return text === null || text === '' ? fallback : text;
}

// On unless it holds "0".
export function readHomePreview(): boolean {
  return readText(KEYS.homePreview) !== '0';
}

export function storeHomePreview(enabled: boolean): void {
  writeText(KEYS.homePreview, enabled ? '1' : '0');
}

export function readLanguage(): string {
  return textOr(KEYS.language, 'es');
}

export function storeLanguage(language: string): void {
  writeText(KEYS.language, language);
}

export function readTimeFormat(): string {
  return textOr(KEYS.timeFormat, '24h');
}

export function storeTimeFormat(format: string): void {
  writeText(KEYS.timeFormat, format);
}

export function readStreamFormat(): string {
  return textOr(KEYS.streamFormat, 'default');
}

export function storeStreamFormat(format: string): void {
  writeText(KEYS.streamFormat, format);
}

// 0 (off) for an absent, empty or non-numeric text.
export function readAutoUpdateHours(): number {
  const text = readText(KEYS.autoUpdateHours);
  if (text === null || text.trim() === '') return 0;
  const hours = Number(text);
  return Number.isFinite(hours) ? hours : 0;
}

export function storeAutoUpdateHours(hours: number): void {
  writeText(KEYS.autoUpdateHours, String(hours));
}
