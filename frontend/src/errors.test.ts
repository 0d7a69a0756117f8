import { describe, expect, it } from 'vitest';
import { errorKey } from './errors';

describe('errorKey', () => {
  it.each([
    ['__error_connection__', 'error.connection'],
    ['__error_account__', 'error.account'],
    ['__error_provider__', 'error.provider'],
    ['__error_empty__', 'error.empty'],
    ['__error_url__', 'error.url'],
    ['__error_internal__', 'error.general'],
    ['__add_cancelled__', 'error.general'],
    ['Query returned no rows', 'error.general'],
    ['', 'error.general'],
    // The table's order decides, not the position in the text.
    ['__error_url__ then __error_connection__', 'error.connection'],
    ['__error_empty__: __error_account__', 'error.account'],
    ['prefix __error_provider__ suffix', 'error.provider'],
    [new Error('failed: __error_url__'), 'error.url'],
    [null, 'error.general'],
    [undefined, 'error.general'],
    [{ code: '__error_url__' }, 'error.general'],
    [42, 'error.general'],
  ])('%o gives %s', (error, key) => {
    expect(errorKey(error)).toBe(key);
  });
});
