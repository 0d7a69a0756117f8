// Turns a failed command's error text into the translation key the page shows.

// Walked in this order: the first code the text contains wins, wherever it stands in the text.
const ERROR_KEYS: ReadonlyArray<readonly [code: string, key: string]> = [
  ['__error_connection__', 'error.connection'],
  ['__error_account__', 'error.account'],
  ['__error_provider__', 'error.provider'],
  ['__error_empty__', 'error.empty'],
  ['__error_url__', 'error.url'],
  ['__error_internal__', 'error.general'],
];

// The code of an import that the user cancelled; callers test for it before errorKey.
export const ADD_CANCELLED = '__add_cancelled__';

function textOf(error: unknown): string {
  if (typeof error === 'string') return error;
  try {
    return String(error);
  } catch {
    return '';
  }
}

export function errorKey(error: unknown): string {
  const text = textOf(error);
  for (const [code, key] of ERROR_KEYS) {
    if (text.includes(code)) return key;
  }
  return 'error.general';
}
