import { beforeEach, describe, expect, it } from 'vitest';
import { KEYS } from './keys';
import { checkParentalPin, createPinRecord, parsePinRecord, readParentalPin, storeParentalPin } from './parental-pin';

beforeEach(() => localStorage.clear());

// A hashed record whose salt and hash are well formed, with the iteration count given.
const withIterations = (iterations: string) =>
  `$pbkdf2-sha256$${iterations}$${btoa('s'.repeat(16))}$${btoa('x'.repeat(32))}`;

describe('parental PIN', () => {
  it('stores a salted hash, never the PIN, with a fresh salt each time', async () => {
    const a = await createPinRecord('1234');
    const b = await createPinRecord('1234');
    expect(a.text.startsWith('$pbkdf2-sha256$')).toBe(true);
    expect(a.text).not.toBe(b.text);
    expect(a.text).not.toContain('1234');
    expect(a.text).not.toContain(btoa('1234'));
    storeParentalPin(a);
    expect(readParentalPin()).toEqual(a);
    expect(await checkParentalPin(a, '1234')).toEqual(a);
    expect(await checkParentalPin(a, '1235')).toBeNull();
    storeParentalPin(null);
    expect(localStorage.getItem(KEYS.parentalPin)).toBeNull();
  });

  it('accepts the older form and replaces it with the hashed form', async () => {
    localStorage.setItem(KEYS.parentalPin, btoa('4821'));
    const older = readParentalPin();
    expect(older?.form).toBe('older');
    expect(await checkParentalPin(older!, '0000')).toBeNull();
    expect(localStorage.getItem(KEYS.parentalPin)).toBe(btoa('4821'));

    const upgraded = await checkParentalPin(older!, '4821');
    expect(upgraded?.form).toBe('hashed');
    expect(localStorage.getItem(KEYS.parentalPin)).toBe(upgraded!.text);
    expect(await checkParentalPin(readParentalPin()!, '4821')).not.toBeNull();
  });

  it.each([
    [''],
    ['not base64!'],
    [btoa('12ab')],
    ['$pbkdf2-sha256$'],
    ['$pbkdf2-sha256$0$AAAA$AAAA'],
    ['$pbkdf2-sha256$1000$AAAA$AAAA'],
    ['$pbkdf2-sha256$1000$$' + btoa('x'.repeat(32))],
    ['$other$1000$AAAA$' + btoa('x'.repeat(32))],
    [withIterations('0')],
  ])('reads %o as no PIN', (text) => {
    expect(parsePinRecord(text)).toBeNull();
  });

  it('checks a stored record with the iteration count it holds, not the one new records get', async () => {
    // Built here with WebCrypto, as a record of another release would have been written.
    const salt = new Uint8Array(16).fill(7);
    const key = await crypto.subtle.importKey('raw', new TextEncoder().encode('2580'), 'PBKDF2', false, ['deriveBits']);
    const bits = await crypto.subtle.deriveBits({ name: 'PBKDF2', hash: 'SHA-256', salt, iterations: 1_000 }, key, 256);
    const text = `$pbkdf2-sha256$1000$${btoa(String.fromCharCode(...salt))}$${btoa(String.fromCharCode(...new Uint8Array(bits)))}`;
    const record = parsePinRecord(text)!;
    expect(await checkParentalPin(record, '2580')).toEqual(record);
    expect(await checkParentalPin(record, '2581')).toBeNull();
  });

  it('reads the refused iterations-"0" record with 1000 iterations as a PIN', () => {
    expect(parsePinRecord(withIterations('1000'))).toMatchObject({ form: 'hashed', iterations: 1000 });
  });
});
