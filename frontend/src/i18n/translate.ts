// Text look-up with placeholders and plural forms, in the language the store holds.
import { useAppStore } from '../store';
import { TEXTS_EN, TEXTS_ES } from './texts';

export type TextParams = Record<string, number | string>;

// The key's text in that language ("en" selects English, anything else Spanish), else the key.
export function lookupText(key: string, language: string): string {
  const table = language === 'en' ? TEXTS_EN : TEXTS_ES;
  return table.get(key) ?? key;
}

export function translate(key: string, language: string, params?: TextParams): string {
  let text = lookupText(key, language);
  if (!params) return text;
  const count = params.count;
  if (typeof count === 'number') {
    const plural = key + (count === 1 ? '.one' : '.other');
    const found = lookupText(plural, language);
    if (found !== plural) text = found;
  }
  // In the caller's order, each on the text as the ones before left it.
  for (const [name, value] of Object.entries(params)) {
    text = text.split(`{${name}}`).join(String(value));
  }
  return text;
}

// For code outside a render: the language at the moment of the call, without subscribing.
export function translateCurrent(key: string, params?: TextParams): string {
  return translate(key, useAppStore.getState().language, params);
}

// Renders again whenever the language changes.
export function useTranslate(): (key: string, params?: TextParams) => string {
  const language = useAppStore((state) => state.language);
  return (key, params) => translate(key, language, params);
}

export function setDocumentLanguage(language: string): void {
  document.documentElement.lang = language;
}
